// variant_table: prints what the platform's VariantChangeTypeEx makes of a fixed, generated
// set of inputs: texts into every numeric type and into VT_BOOL and VT_DATE, and numeric
// values into text and into each other, in en-US (1033) and de-DE (1031).
//
// The same source builds against our own OLE Automation layer (Linux) and against the system's
// oleaut32 (Windows, run under Wine); scripts/compare-conversions diffs the two tables. The
// inputs come from a fixed-seed generator of our own, so both builds see the same inputs.
//
// Output, one conversion a line, tab-separated:
//   FROM  INPUT  LCID  TO  HRESULT  VALUE
// e.g. "BSTR  \"1,5\"  1031  R8  0x00000000  1.5". VALUE is "-" when the conversion failed;
// doubles print with 17 significant digits, CY as its 64-bit count of 1/10,000, DECIMAL as
// its mantissa and scale, texts as JSON strings.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wexlcalc/platform.h"
#include "wexlcalc/zbytestring.h"

namespace {

// Pushes each input through one funnel: a source VARIANT is built, TextToEverything or
// ValueToEverything walks the type table and leaves out the source's own type, and Convert prints
// one row for each locale. So every input gives 16 target types times 2 locales, 32 rows. The rows
// are meant to be compared as text, so the formatting helpers keep differences visible and escape
// whatever could break a row. A single generator in main feeds the random inputs one after the
// other; adding, removing or moving a draw changes every random input after it.
typedef std::basic_string<OLECHAR> OleText;

// Takes the length from the BSTR itself, so the copy does not depend on a terminating zero. The
// BSTR is freed here once its text has been copied.
OleText FromUtf8(const std::string& s) {
  BSTR b = ZGetWBstrFromZBstr(s.data(), static_cast<int>(s.size()));
  OleText out(b, SysStringLen(b));
  SysFreeString(b);
  return out;
}

// A JSON string literal of UTF-16 text; anything outside printable ASCII as \uXXXX.
std::string Quote(const OLECHAR* s, size_t n) {
  std::string out = "\"";
  // An escape is six characters and the terminating zero, seven bytes in all, so it fits.
  char buf[8];
  for (size_t i = 0; i < n; ++i) {
    unsigned c = static_cast<unsigned>(s[i]) & 0xFFFF;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string Quote(const std::string& utf8) {
  OleText t = FromUtf8(utf8);
  return Quote(t.data(), t.size());
}

struct TypeName {
  VARTYPE vt;
  const char* name;
};
// Serves twice: the order here is the order of the target rows under each input, and NameOf looks
// names up in it. A type added here becomes a target for every input and needs a case in ValueText
// too.
const TypeName kTypes[] = {
    {VT_I1, "I1"},     {VT_I2, "I2"},     {VT_I4, "I4"},   {VT_I8, "I8"},       {VT_UI1, "UI1"},
    {VT_UI2, "UI2"},   {VT_UI4, "UI4"},   {VT_UI8, "UI8"}, {VT_INT, "INT"},     {VT_UINT, "UINT"},
    {VT_R4, "R4"},     {VT_R8, "R8"},     {VT_CY, "CY"},   {VT_DECIMAL, "DEC"}, {VT_BOOL, "BOOL"},
    {VT_DATE, "DATE"}, {VT_BSTR, "BSTR"},
};

// The question mark stands for a type that is absent from kTypes; the types main builds are all
// present.
const char* NameOf(VARTYPE vt) {
  for (const TypeName& t : kTypes) {
    if (t.vt == vt) return t.name;
  }
  return "?";
}

// Cuts off anything past 127 characters. The longest value sent through it is a DECIMAL: a sign,
// 29 digits, "/10^" and the scale, well under that. Texts have no such bound and go through Quote
// instead.
std::string Format(const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The 96-bit mantissa of a DECIMAL in decimal digits.
std::string MantissaText(const DECIMAL& d) {
  // Lowest word first, so the division below runs from index 2 down to 0.
  uint32_t w[3] = {static_cast<uint32_t>(d.Lo32), static_cast<uint32_t>(d.Mid32),
                   static_cast<uint32_t>(d.Hi32)};
  std::string digits;
  // Each pass divides the whole 96-bit number by ten and yields its last digit, which goes in
  // front of those already found. For Mid32 = 1 and Lo32 = 0, which is 4294967296, the middle word
  // leaves remainder 1, the low word becomes 429496729, and the first digit found is 6.
  while (w[0] != 0 || w[1] != 0 || w[2] != 0) {
    uint64_t rem = 0;
    for (int k = 2; k >= 0; --k) {
      // The remainder is at most 9, so cur stays below 10 times 2^32 and its quotient fits back
      // into 32 bits.
      uint64_t cur = (rem << 32) | w[k];
      w[k] = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rem));
  }
  // A zero mantissa never enters the loop and would otherwise print as nothing.
  return digits.empty() ? "0" : digits;
}

// The casts make each argument match its format on both platforms, where types such as LONG need
// not be the same C++ type. Nothing is normalized on the way, so two results that are equal in
// value but stored differently give different rows.
std::string ValueText(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return Format("%d", static_cast<int>(v.cVal));
    case VT_I2:
      return Format("%d", static_cast<int>(v.iVal));
    case VT_I4:
      return Format("%ld", static_cast<long>(v.lVal));
    case VT_INT:
      return Format("%d", static_cast<int>(v.intVal));
    case VT_I8:
      return Format("%" PRId64, static_cast<int64_t>(v.llVal));
    case VT_UI1:
      return Format("%u", static_cast<unsigned>(v.bVal));
    case VT_UI2:
      return Format("%u", static_cast<unsigned>(v.uiVal));
    case VT_UI4:
      return Format("%lu", static_cast<unsigned long>(v.ulVal));
    case VT_UINT:
      return Format("%u", static_cast<unsigned>(v.uintVal));
    case VT_UI8:
      return Format("%" PRIu64, static_cast<uint64_t>(v.ullVal));
    case VT_R4:
      // Nine significant digits are enough to tell any two floats apart, as 17 are for doubles.
      return Format("%.9g", static_cast<double>(v.fltVal));
    case VT_R8:
      return Format("%.17g", v.dblVal);
    case VT_DATE:
      return Format("%.17g", v.date);
    case VT_CY:
      return Format("%" PRId64, static_cast<int64_t>(v.cyVal.int64));
    case VT_BOOL:
      // Prints the stored number, so VARIANT_TRUE shows as -1 and a result that stored 1 instead
      // would stand out.
      return Format("%d", static_cast<int>(v.boolVal));
    case VT_DECIMAL: {
      // The scale is printed as stored: 1.5 held as 15 with scale 1 gives 15/10^1, while 150 with
      // scale 2 gives 150/10^2.
      const DECIMAL& d = v.decVal;
      return Format("%s%s/10^%u", d.sign & DECIMAL_NEG ? "-" : "", MantissaText(d).c_str(),
                    static_cast<unsigned>(d.scale));
    }
    case VT_BSTR:
      // The length comes from the BSTR's prefix, and SysStringLen gives 0 for a null pointer, so a
      // null and an empty BSTR both print as "".
      return Quote(v.bstrVal, SysStringLen(v.bstrVal));
    default:
      return Format("vt=%u", static_cast<unsigned>(v.vt));
  }
}

const LCID kLocales[] = {1033, 1031};

// The result goes into a separate dst, so src keeps its value for the second locale and for the
// caller's next target type. Converting in place would feed the de-DE row with the en-US result.
void Convert(VARIANT& src, const std::string& from, const std::string& input, VARTYPE to) {
  for (LCID lcid : kLocales) {
    VARIANT dst;
    VariantInit(&dst);
    // Flags of 0 ask for no special treatment, such as VARIANT_ALPHABOOL's words for a boolean.
    HRESULT hr = VariantChangeTypeEx(&dst, &src, lcid, 0, to);
    // The HRESULT passes through ULONG first: where long has 64 bits, a direct cast would extend
    // the sign and print a failure with sixteen digits instead of eight.
    std::printf("%s\t%s\t%lu\t%s\t0x%08lX\t%s\n", from.c_str(), input.c_str(),
                static_cast<unsigned long>(lcid), NameOf(to),
                static_cast<unsigned long>(static_cast<ULONG>(hr)),
                SUCCEEDED(hr) ? ValueText(dst).c_str() : "-");
    // Needed when the target is VT_BSTR, because dst then owns the new string.
    VariantClear(&dst);
  }
}

// ---- Inputs -----------------------------------------------------------------------------

// xorshift64*: the same sequence wherever it runs.
struct Rng {
  // The state must never be 0, since the shifts would keep it at 0 and each number drawn would be
  // 0.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    // The product wraps modulo 2^64 and is only handed out; the state itself keeps the value from
    // before the multiplication.
    return s * 2685821657736338717ull;
  }
  // Gives 0 to n - 1. n must be at least 1, as 0 would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// Texts chosen for the rules of the shared number parser: limits of each type, rounding,
// separators of both locales, signs, white space, exponents, hex and octal, words.
const char* const kTexts[] = {
    "",
    " ",
    "0",
    "-0",
    "+0",
    "1",
    "-1",
    "+1",
    "00012",
    "1 ",
    " 1",
    "\t1",
    "1\t",
    " 1 ",
    "127",
    "128",
    "-128",
    "-129",
    "255",
    "256",
    "32767",
    "32768",
    "-32768",
    "-32769",
    "65535",
    "65536",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "79228162514264337593543950335",
    "79228162514264337593543950336",
    "0.5",
    "1.5",
    "2.5",
    "3.5",
    "-0.5",
    "-1.5",
    "-2.5",
    "0.49999",
    "127.5",
    "128.5",
    "255.5",
    "-128.5",
    "0,5",
    "1,5",
    "2,5",
    "-2,5",
    "1.25",
    "1,25",
    ".5",
    ",5",
    "5.",
    "5,",
    ".",
    ",",
    "-.5",
    "-,5",
    "1.5.5",
    "1,5,5",
    "1,000",
    "1.000",
    "1,000.5",
    "1.000,5",
    "1,000,000",
    "1.000.000",
    "12,34,56",
    "1 000",
    "1\xC2\xA0"
    "000",
    "1'000",
    "1e5",
    "1E5",
    "1e+5",
    "1e-5",
    "1.5e3",
    "1,5e3",
    "1e",
    "1e+",
    "e5",
    "1e308",
    "1e309",
    "1e-320",
    "1e-400",
    "-1e308",
    "2e9",
    "5e-1",
    "15e-1",
    "25e-1",
    "1-",
    "1+",
    "(1)",
    "(1",
    "1)",
    "--1",
    "+-1",
    "-+1",
    "- 1",
    "+ 1",
    "1 -",
    "$1",
    "1$",
    "$-1",
    "-$1",
    "($1)",
    "\xE2\x82\xAC"
    "1",
    "1 \xE2\x82\xAC",
    "1\xE2\x82\xAC",
    "&H10",
    "&h10",
    "&HFF",
    "&HFFFF",
    "&HFFFFFFFF",
    "&H7FFFFFFF",
    "&H80000000",
    "&HFFFFFFFFFFFFFFFF",
    "&O17",
    "&o17",
    "&O777",
    "&H",
    "&HG",
    "&12",
    "0.0001",
    "0.00005",
    "0.00015",
    "0.00025",
    "0.000051",
    "0.00004999",
    "1.23456",
    "922337203685477.5807",
    "-922337203685477.5808",
    "922337203685477.5808",
    "922337203685477",
    "922337203685478",
    "0.1234567890123456789012345678",
    "0.12345678901234567890123456789",
    "1.2345678901234567890123456789",
    "7922816251426433759354395033.5",
    "3.40282346638528859e38",
    "3.5e38",
    "1.17549435e-38",
    "1e-46",
    "0.1",
    "0.2",
    "0.3",
    "1.7976931348623157e308",
    "4.9e-324",
    "True",
    "False",
    "true",
    "false",
    "TRUE",
    "Wahr",
    "Falsch",
    "wahr",
    "yes",
    "#TRUE#",
    "On",
    "abc",
    "1a",
    "a1",
    "1 2",
    "--",
    "-",
    "+",
    "0x10",
    "1\xEF\xBC\x91",
    "12/31/2005",
    "31.12.2005",
    "2005-11-30",
    "2005-11-30 12:00:00",
    "12:00:00",
    "11/30/2005 12:00:00 PM",
    "30.11.2005 12:00:00",
    "2005-11-30T12:00:00",
};

// Random numeric texts: sign, digits, a separator, fraction digits, an exponent.
std::string RandomNumberText(Rng& rng) {
  std::string s;
  // A sixth of the texts get a minus, a sixth a plus, and the rest no sign.
  switch (rng.Below(6)) {
    case 0:
      s += '-';
      break;
    case 1:
      s += '+';
      break;
    default:
      break;
  }
  // The inner draw picks the limit and the outer one the length: a quarter of the texts have 1 to
  // 30 digits, the others 1 to 10. Thirty digits exceed the 29 that a DECIMAL can hold.
  int digits = 1 + rng.Below(rng.Below(4) == 0 ? 30 : 10);
  for (int i = 0; i < digits; ++i) s += static_cast<char>('0' + rng.Below(10));
  // 0 gives a comma, 1 and 2 a point, 3 and 4 no separator. The fraction may have no digits, so a
  // text such as "12," can come out.
  int sep = rng.Below(5);
  if (sep < 3) {
    s += sep == 0 ? ',' : '.';
    int frac = rng.Below(rng.Below(3) == 0 ? 25 : 6);
    for (int i = 0; i < frac; ++i) s += static_cast<char>('0' + rng.Below(10));
  }
  if (rng.Below(5) == 0) {
    s += rng.Below(2) ? 'e' : 'E';
    int e = rng.Below(3);
    if (e == 0) s += '-';
    if (e == 1) s += '+';
    // A quarter of the exponents go up to 399, past the range of a double in both directions; the
    // rest stay below 30.
    s += std::to_string(rng.Below(rng.Below(4) == 0 ? 400 : 30));
  }
  return s;
}

// Random doubles over many magnitudes, halves and exact fractions included. Built from
// integers and powers of two only, so that every build makes the same bits (the x87 unit of
// a 32-bit build would round a chain of multiplications differently).
double RandomDouble(Rng& rng) {
  int kind = rng.Below(4);
  // Multiples of one half from -500 to 499.5, so ties between two integers are frequent.
  if (kind == 0) return (rng.Below(2000) - 1000) / 2.0;
  // Values from -100 to 99.9999 in steps of 1/10,000, the resolution of VT_CY.
  if (kind == 1) return (static_cast<double>(rng.Below(2000000)) - 1000000.0) / 10000.0;
  double v = std::ldexp(static_cast<double>(rng.Next() >> 11), rng.Below(160) - 133);
  return rng.Below(2) ? -v : v;
}

void TextToEverything(const std::string& text) {
  OleText t = FromUtf8(text);
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  // An empty text becomes an allocated BSTR of length 0, not a null pointer. The one string serves
  // all the conversions and is freed only after the last.
  src.bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
  for (const TypeName& to : kTypes) {
    if (to.vt != VT_BSTR) Convert(src, "BSTR", Quote(text), to.vt);
  }
  VariantClear(&src);
}

// Does not clear src. Callers pass numbers, dates and booleans, which own no memory; a BSTR passed
// here would stay the caller's to free.
void ValueToEverything(VARIANT& src) {
  std::string input = ValueText(src);
  for (const TypeName& to : kTypes) {
    if (to.vt != src.vt) Convert(src, NameOf(src.vt), input, to.vt);
  }
}

// Sets only the type. The caller must fill the matching value field before using the VARIANT.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

}  // namespace

int main() {
  Rng rng;
  for (const char* text : kTexts) TextToEverything(text);
  for (int i = 0; i < 120; ++i) TextToEverything(RandomNumberText(rng));

  // Zeros of both signs, ties, tiny values and values around type limits. Doubles near
  // 922337203685477.5807 are 0.125 apart, so that literal is stored as 922337203685477.625, just
  // above the largest currency. The last two lie half a unit above the largest signed and unsigned
  // 32-bit integers.
  const double kDoubles[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             127.5,
                             -128.5,
                             255.5,
                             0.1,
                             1e-5,
                             5.6789e-5,
                             1e-7,
                             1e15,
                             1e16,
                             123456789012345.0,
                             1e300,
                             -1e-300,
                             922337203685477.5807,
                             2147483647.5,
                             4294967295.5};
  for (double d : kDoubles) {
    VARIANT v = Make(VT_R8);
    v.dblVal = d;
    ValueToEverything(v);
  }
  for (int i = 0; i < 80; ++i) {
    VARIANT v = Make(VT_R8);
    v.dblVal = RandomDouble(rng);
    ValueToEverything(v);
  }
  for (int i = 0; i < 30; ++i) {
    VARIANT v = Make(VT_R4);
    // The cast rounds to float precision but cannot overflow: RandomDouble stays below 2^79, and a
    // float reaches almost 2^128.
    v.fltVal = static_cast<float>(RandomDouble(rng));
    ValueToEverything(v);
  }
  // In units of 1/10,000: 5000, 15000 and 25000 are the ties 0.5, 1.5 and 2.5. The smallest value
  // is written as a subtraction because its digits alone do not fit a signed 64-bit literal.
  const LONGLONG kCurrencies[] = {0,
                                  1,
                                  -1,
                                  5000,
                                  15000,
                                  25000,
                                  -25000,
                                  12345678,
                                  9223372036854775807LL,
                                  -9223372036854775807LL - 1};
  for (LONGLONG c : kCurrencies) {
    VARIANT v = Make(VT_CY);
    v.cyVal.int64 = c;
    ValueToEverything(v);
  }
  for (int i = 0; i < 20; ++i) {
    VARIANT v = Make(VT_DECIMAL);
    // The fields are set one by one because decVal overlaps the whole VARIANT, vt included;
    // assigning a complete DECIMAL would overwrite the type that Make set. The scale runs from 0
    // to 28, the largest a DECIMAL allows.
    v.decVal.scale = static_cast<BYTE>(rng.Below(29));
    v.decVal.sign = rng.Below(2) ? DECIMAL_NEG : 0;
    // The high word is filled in a third of the cases and the middle one in half, so mantissas of
    // 32, 64 and 96 bits all have a chance. The second draw is made only when the word is filled.
    v.decVal.Hi32 = rng.Below(3) == 0 ? static_cast<ULONG>(rng.Next()) : 0;
    v.decVal.Mid32 = rng.Below(2) ? static_cast<ULONG>(rng.Next()) : 0;
    v.decVal.Lo32 = static_cast<ULONG>(rng.Next());
    ValueToEverything(v);
  }
  const LONGLONG kIntegers[] = {0,
                                1,
                                -1,
                                127,
                                -128,
                                255,
                                32767,
                                -32768,
                                65535,
                                2147483647,
                                -2147483647LL - 1,
                                4294967295LL,
                                9223372036854775807LL};
  for (LONGLONG n : kIntegers) {
    VARIANT v = Make(VT_I8);
    v.llVal = n;
    ValueToEverything(v);
    // Values that fit a LONG run a second time as VT_I4: 255 appears under both types, 4294967295
    // only under I8. Overwriting v needs no VariantClear, since an integer owns nothing.
    if (n >= -2147483647LL - 1 && n <= 2147483647) {
      v = Make(VT_I4);
      v.lVal = static_cast<LONG>(n);
      ValueToEverything(v);
    }
  }
  for (VARIANT_BOOL b : {VARIANT_TRUE, VARIANT_FALSE}) {
    VARIANT v = Make(VT_BOOL);
    v.boolVal = b;
    ValueToEverything(v);
  }
  // Days since 1899-12-30, with the time as the fraction: 38686.5 is noon on 2005-11-30, and the
  // last value is 23:59:59 on day 0. In a negative date the fraction still counts forward, so
  // -1.25 is 06:00 on 1899-12-29.
  const double kDates[] = {0.0, 38686.5, 38686.0, -1.25, 2.75, 0.999988425925926};
  for (double d : kDates) {
    VARIANT v = Make(VT_DATE);
    v.date = d;
    ValueToEverything(v);
  }
  return 0;
}
