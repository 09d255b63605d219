// Runs every row of tests/data/oleaut-windows.tsv (vectors from the platform's conformance
// tests) through the function its first column names and compares HRESULT and value.
// Published API only: the same runner checks the system library on Windows.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::Ole;
using wexl_test::Show;
using wexl_test::Text;

// Rows that cannot apply here, by line number, each with its reason. Empty: every row runs.
const std::map<int, const char*> kSkipped = {};

// Rows where Wine 8.0's oleaut32 differs from Windows, by line number. Under Wine they run
// as known differences: they must still differ, and the reason is reported.
const std::map<int, const char*> kWineDiffers = {
    {54, "Wine 8.0 writes small doubles in exponent form"},
    {65, "Wine 8.0 writes the exponent form with \".\" in es-ES"},
    {69, "Wine 8.0 writes small floats in exponent form"},
    {79, "Wine 8.0 writes the exponent form with \".\" in es-ES"},
};

// One data row, kept as raw text; the route that handles the function parses the columns it needs.
// line is the row's place in the data file, the key that kSkipped and kWineDiffers use. LoadRows
// fills the struct by position, so the member order must stay the column order.
struct Row {
  int line = 0;
  std::string function, input, locale, hresult, value;
};

// Splits at sep and keeps empty parts in the middle ("a||b" gives "a", "", "b"), but an empty part
// at the end is dropped and an empty text gives no parts. So an absent flag list makes no loop
// turns in Flags, and a row whose last column is empty comes out one column short.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// compare clamps the count to the length of s, so a text shorter than the prefix is just unequal
// and needs no check of its own.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Text after "key=" up to the next blank, ')' or ','; "" when the key is absent.
std::string Field(const std::string& s, const std::string& key) {
  size_t at = 0;
  // A hit counts only when no letter or digit stands before it, so a key that is the tail of a
  // longer name is passed over and the search goes on one character later.
  while ((at = s.find(key + "=", at)) != std::string::npos) {
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(s[at - 1]))) break;
    ++at;
  }
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 1;
  // The stop at ')' also cuts inside a note: "flags=VAR_LOCALBOOL(0x10)" gives
  // "VAR_LOCALBOOL(0x10". Flags drops everything from the '(' on, so the name still resolves.
  const size_t end = s.find_first_of(" ),", start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Base 0 takes decimal, 0x hex and leading-zero octal. Reading stops at the first character that
// does not fit, and a text with no digits gives 0, which is how an absent Field becomes zero.
long long Number(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

// A JSON string literal at the start of s ("\u00a02"); *rest gets what follows it.
std::u16string JsonString(const std::string& s, std::string* rest = nullptr) {
  std::u16string out;
  // Without a quote, find gives npos and the + 1 wraps to 0, so the text is then read from its
  // start.
  size_t i = s.find('"') + 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
      continue;
    }
    const char e = s[++i];
    if (e == 'u') {
      out += static_cast<char16_t>(std::strtol(s.substr(i + 1, 4).c_str(), nullptr, 16));
      i += 4;
    } else {
      out += static_cast<char16_t>(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
    }
  }
  // i stands on the closing quote here, so the rest starts one past it; for '"a" or "b"' it is '
  // or "b"', the form ExpectValue looks for.
  if (rest != nullptr) *rest = i + 1 < s.size() ? s.substr(i + 1) : "";
  return out;
}

// Named flags joined by '|': "LEADING_WHITE|USE_ALL", "VAR_LOCALBOOL(0x10)", "0".
ULONG Flags(const std::string& text) {
  static const std::map<std::string, ULONG> kNames = {
      {"LEADING_WHITE", NUMPRS_LEADING_WHITE},
      {"TRAILING_WHITE", NUMPRS_TRAILING_WHITE},
      {"LEADING_PLUS", NUMPRS_LEADING_PLUS},
      {"TRAILING_PLUS", NUMPRS_TRAILING_PLUS},
      {"LEADING_MINUS", NUMPRS_LEADING_MINUS},
      {"TRAILING_MINUS", NUMPRS_TRAILING_MINUS},
      {"HEX_OCT", NUMPRS_HEX_OCT},
      {"PARENS", NUMPRS_PARENS},
      {"DECIMAL", NUMPRS_DECIMAL},
      {"THOUSANDS", NUMPRS_THOUSANDS},
      {"CURRENCY", NUMPRS_CURRENCY},
      {"EXPONENT", NUMPRS_EXPONENT},
      {"USE_ALL", NUMPRS_USE_ALL},
      {"STD", NUMPRS_STD},
      {"NEG", NUMPRS_NEG},
      {"INEXACT", NUMPRS_INEXACT},
      {"LOCALE_NOUSEROVERRIDE", LOCALE_NOUSEROVERRIDE},
      {"VAR_LOCALBOOL", VAR_LOCALBOOL},
      {"VARIANT_NOUSEROVERRIDE", VARIANT_NOUSEROVERRIDE},
      {"VARIANT_ALPHABOOL", VARIANT_ALPHABOOL},
      {"VARIANT_LOCALBOOL", VARIANT_LOCALBOOL},
  };
  ULONG flags = 0;
  for (std::string name : Split(text, '|')) {
    name = name.substr(0, name.find('('));
    auto it = kNames.find(name);
    // A name outside the table is read as a number, which lets a row give raw bits such as "0x10"
    // or a plain "0".
    flags |= it != kNames.end() ? it->second : static_cast<ULONG>(Number(name));
  }
  return flags;
}

// Combines type names joined by '|': "VT_I4|VT_BYREF" is 3 | 0x4000 = 0x4003. A part that is not
// in the table is read as a number.
VARTYPE TypeCode(const std::string& text) {
  static const std::map<std::string, VARTYPE> kTypes = {
      {"VT_EMPTY", VT_EMPTY},     {"VT_NULL", VT_NULL},   {"VT_I2", VT_I2},
      {"VT_I4", VT_I4},           {"VT_R4", VT_R4},       {"VT_R8", VT_R8},
      {"VT_CY", VT_CY},           {"VT_DATE", VT_DATE},   {"VT_BSTR", VT_BSTR},
      {"VT_ERROR", VT_ERROR},     {"VT_BOOL", VT_BOOL},   {"VT_VARIANT", VT_VARIANT},
      {"VT_DECIMAL", VT_DECIMAL}, {"VT_I1", VT_I1},       {"VT_UI1", VT_UI1},
      {"VT_UI2", VT_UI2},         {"VT_UI4", VT_UI4},     {"VT_I8", VT_I8},
      {"VT_UI8", VT_UI8},         {"VT_INT", VT_INT},     {"VT_UINT", VT_UINT},
      {"VT_VOID", VT_VOID},       {"VT_BYREF", VT_BYREF},
  };
  VARTYPE vt = 0;
  for (const std::string& name : Split(text, '|')) {
    auto it = kTypes.find(name);
    vt |= it != kTypes.end() ? it->second : static_cast<VARTYPE>(Number(name));
  }
  return vt;
}

// Builds a DECIMAL from "scale=1 sign=0 hi=0 mid=0 lo=15", which is 1.5. A part the text leaves
// out is zero, and the memset also defines the reserved word, which shares its bytes with the type
// field once the value is stored in a VARIANT.
DECIMAL Decimal(const std::string& s) {
  DECIMAL d;
  std::memset(&d, 0, sizeof(d));
  d.scale = static_cast<BYTE>(Number(Field(s, "scale")));
  d.sign = static_cast<BYTE>(Number(Field(s, "sign")));
  d.Hi32 = static_cast<ULONG>(Number(Field(s, "hi")));
  d.Mid32 = static_cast<ULONG>(Number(Field(s, "mid")));
  d.Lo32 = static_cast<ULONG>(Number(Field(s, "lo")));
  return d;
}

// A typed literal: "R8 5.6789e-2", "R4 (float)1.0e8", "R4 654322.23456f", "CY int64=15000",
// "DEC scale=1 ...", "BOOL -2", "I4 0x80000000", "DATE 0.0", "VT_BOOL 1", "VT_CY 1" (units),
// "VT_BSTR \"test\"", "VT_EMPTY". Returns false for a form it does not know.
bool Typed(const std::string& text, VARIANT* v) {
  // The whole VARIANT is zeroed, not just the type, because RunChangeType compares variants byte
  // by byte. It also leaves VT_EMPTY behind when the form turns out to be unknown.
  std::memset(static_cast<void*>(v), 0, sizeof(*v));
  std::string kind = text.substr(0, text.find(' '));
  std::string arg = text.size() > kind.size() ? text.substr(kind.size() + 1) : "";
  const bool bVtForm = StartsWith(kind, "VT_");
  if (bVtForm) kind = kind.substr(3);
  if (kind == "DEC" || kind == "DECIMAL") {
    v->decVal = Decimal(arg);
    // The type must be written after decVal: a DECIMAL covers the whole VARIANT and its reserved
    // word lies over vt, so the other order would reset vt to 0, which is VT_EMPTY.
    v->vt = VT_DECIMAL;
    return true;
  }
  static const std::map<std::string, VARTYPE> kKinds = {
      {"I2", VT_I2},       {"I4", VT_I4},     {"UI1", VT_UI1},     {"UI4", VT_UI4},
      {"UI8", VT_UI8},     {"R4", VT_R4},     {"R8", VT_R8},       {"CY", VT_CY},
      {"BOOL", VT_BOOL},   {"DATE", VT_DATE}, {"EMPTY", VT_EMPTY}, {"NULL", VT_NULL},
      {"ERROR", VT_ERROR}, {"UINT", VT_UINT}, {"BSTR", VT_BSTR},
  };
  auto it = kKinds.find(kind);
  if (it == kKinds.end()) return false;
  v->vt = it->second;
  switch (v->vt) {
    case VT_R8:
    case VT_DATE:
      v->dblVal = std::strtod(arg.c_str(), nullptr);
      break;
    case VT_R4:
      if (StartsWith(arg, "(float)")) {
        // The cast form is parsed as a double and then narrowed, as a C compiler treats
        // (float)1.0e8, while the form with an f suffix is rounded once by strtof, which stops at
        // the f. The two ways can differ in the last bit. 7 is the length of "(float)".
        v->fltVal = static_cast<float>(std::strtod(arg.c_str() + 7, nullptr));
      } else {
        v->fltVal = std::strtof(arg.c_str(), nullptr);
      }
      break;
    case VT_CY:
      // Currency is stored in units of 1/10000. "int64=15000" is the stored integer itself, worth
      // 1.5, while "VT_CY 1" is a whole amount and is stored as 10000.
      v->cyVal.int64 = StartsWith(arg, "int64=") ? Number(arg.substr(6)) : Number(arg) * 10000;
      break;
    case VT_BOOL:
      // A number is stored as given, so "BOOL -2" stays -2 rather than becoming VARIANT_TRUE (-1);
      // conversions from a non-standard true value can be tested this way.
      v->boolVal = StartsWith(arg, "VARIANT_TRUE")    ? VARIANT_TRUE
                   : StartsWith(arg, "VARIANT_FALSE") ? VARIANT_FALSE
                                                      : static_cast<VARIANT_BOOL>(Number(arg));
      break;
    case VT_UI8:
      // Number would stop at the signed maximum, 2^63 - 1, so the upper half of the unsigned range
      // needs strtoull.
      v->ullVal = std::strtoull(arg.c_str(), nullptr, 0);
      break;
    case VT_BSTR: {
      const std::u16string s = JsonString(arg);
      // Allocated with a length, so embedded zeros survive. The variant owns the string and the
      // caller has to clear it.
      v->bstrVal = SysAllocStringLen(Ole(s), static_cast<UINT>(s.size()));
      break;
    }
    case VT_EMPTY:
    case VT_NULL:
      break;
    default:  // integers, bit patterns allowed: "I4 0x80000000"
      // The full 64 bits are written and the narrower members share the low bytes on a
      // little-endian machine: 0x80000000 read back through lVal is -2147483648.
      v->llVal = Number(arg);
      break;
  }
  return true;
}

// Compares a result with the expected literal; alternatives are written 'X or Y'.
void ExpectValue(const VARIANT& got, const std::string& expected) {
  if (StartsWith(expected, "BSTR ")) {
    // A failed ASSERT leaves just this function, so the callers still reach their VariantClear.
    ASSERT_EQ(VT_BSTR, got.vt);
    const std::string body = expected.substr(5);
    std::string rest;
    const std::u16string first = JsonString(body, &rest);
    const std::u16string actual = Text(got.bstrVal);
    if (actual == first) return;
    if (StartsWith(rest, " or ")) {
      // Both sides go through Show so that a failure prints blanks such as U+00A0 as visible
      // escapes. With two alternatives the message names the second one.
      EXPECT_EQ(Show(JsonString(rest.substr(4))), Show(actual));
    } else {
      EXPECT_EQ(Show(first), Show(actual));
    }
    return;
  }
  if (StartsWith(expected, "vt=")) {
    // For this form the type alone is compared; the payload is left unchecked.
    EXPECT_EQ(TypeCode(expected.substr(3, expected.find(' ') - 3)), got.vt);
    return;
  }
  VARIANT want;
  // A remark in brackets after the literal is cut off first: "I4 5 (note)" is parsed as "I4 5".
  ASSERT_TRUE(Typed(expected.substr(0, expected.find(" (")), &want)) << expected;
  const VARTYPE vt = want.vt;
  ASSERT_EQ(vt, got.vt);
  switch (vt) {
    case VT_R8:
      // Floating results are compared exactly, without a tolerance, because the rows are meant to
      // pin down the conversion to the last bit.
      EXPECT_EQ(want.dblVal, got.dblVal);
      break;
    case VT_R4:
      EXPECT_EQ(want.fltVal, got.fltVal);
      break;
    case VT_CY:
      EXPECT_EQ(want.cyVal.int64, got.cyVal.int64);
      break;
    case VT_BOOL:
      EXPECT_EQ(want.boolVal, got.boolVal);
      break;
    case VT_I2:
      EXPECT_EQ(want.iVal, got.iVal);
      break;
    case VT_I4:
      EXPECT_EQ(static_cast<LONG>(want.lVal), got.lVal);
      break;
    case VT_UI1:
      EXPECT_EQ(want.bVal, got.bVal);
      break;
    case VT_UI4:
      EXPECT_EQ(want.ulVal, got.ulVal);
      break;
    case VT_UI8:
      EXPECT_EQ(want.ullVal, got.ullVal);
      break;
    case VT_DECIMAL:
      // The parts are compared one by one, not the numeric value: 1.0 (scale 1, lo 10) and 1
      // (scale 0, lo 1) are different results here.
      EXPECT_EQ(want.decVal.scale, got.decVal.scale);
      EXPECT_EQ(want.decVal.sign, got.decVal.sign);
      EXPECT_EQ(want.decVal.Hi32, got.decVal.Hi32);
      EXPECT_EQ(want.decVal.Mid32, got.decVal.Mid32);
      EXPECT_EQ(want.decVal.Lo32, got.decVal.Lo32);
      break;
    default:
      // A type without a case fails the row, so a new kind of expected value cannot pass
      // unchecked.
      ADD_FAILURE() << "no comparison for " << expected;
  }
}

// Accepts "S_OK" or a name with its code, "NAME (0x80020005)", and two of these joined by " or ".
// The hex code decides; the name in front of it is not looked at.
bool HresultMatches(HRESULT hr, const std::string& expected) {
  // Without " or " find gives npos, and npos + 4 wraps to 3, so the second entry is a meaningless
  // tail ("K" for "S_OK"). The break below leaves the loop before that tail is tried. The text
  // must have at least three characters, or substr throws.
  for (const std::string& alt : {expected, expected.substr(expected.find(" or ") + 4)}) {
    if (StartsWith(alt, "S_OK")
            ? hr == S_OK
            : static_cast<ULONG>(hr) ==
                  std::strtoul(alt.c_str() + alt.find("(0x") + 1, nullptr, 16)) {
      return true;
    }
    if (expected.find(" or ") == std::string::npos) break;
  }
  return false;
}

// Applies "KEY=value ... then KEY=value" to the user default locale for the life of the
// object and restores the previous entries afterwards.
class CustomisedLocale {
 public:
  explicit CustomisedLocale(const std::string& strLocaleColumn) {
    // Splitting at blanks gives the KEY=value items in order, and "then" is skipped. The settings
    // are thus applied one after another, and a later one for the same key wins.
    std::istringstream in(strLocaleColumn.substr(strLocaleColumn.find(':') + 1));
    std::string item;
    while (in >> item) {
      if (item == "then") continue;
      const size_t eq = item.find('=');
      std::string value = item.substr(eq + 1);
      char16_t c = value.empty() ? 0 : static_cast<char16_t>(value[0]);
      if (value == "'") {  // "' '" was split at its blank
        // The stream stopped at the blank between the quotes; the two reads take that blank and
        // the closing quote, so that the next item starts cleanly.
        in.get();
        in.get();
        c = u' ';
      } else if (StartsWith(value, "U+")) {
        c = static_cast<char16_t>(std::strtol(value.c_str() + 2, nullptr, 16));
      }
      // An empty value leaves c at 0, which makes text an empty string and so sets the entry to
      // nothing.
      const char16_t text[2] = {c, 0};  // every customised entry is one character
      Set(Type(item.substr(0, eq)), text);
    }
  }
  CustomisedLocale(const CustomisedLocale&) = delete;
  CustomisedLocale& operator=(const CustomisedLocale&) = delete;
  ~CustomisedLocale() {
    // Restoring runs backwards because a key may have been set twice: "KEY=a then KEY=b" saves the
    // original first and "a" second, so the original has to be written last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      SetLocaleInfoW(LOCALE_USER_DEFAULT, it->first, Ole(it->second));
    }
  }

 private:
  static LCTYPE Type(const std::string& name) {
    static const std::map<std::string, LCTYPE> kTypes = {
        {"SCURRENCY", LOCALE_SCURRENCY},
        {"STHOUSAND", LOCALE_STHOUSAND},
        {"SMONTHOUSANDSEP", LOCALE_SMONTHOUSANDSEP},
        {"SDECIMAL", LOCALE_SDECIMAL},
        {"SMONDECIMALSEP", LOCALE_SMONDECIMALSEP},
    };
    // An unknown key throws std::out_of_range instead of being skipped, so a misspelt name cannot
    // run the row without its setting.
    return kTypes.at(name);
  }
  void Set(LCTYPE type, const std::u16string& text) {
    OLECHAR buf[32] = {0};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 32);
    // The count from GetLocaleInfoW includes the terminating zero, hence n - 1. The old entry is
    // saved before the new one is written, so the destructor can put it back whatever the write
    // returns.
    m_saved.emplace_back(type, n > 0 ? Text(buf, static_cast<size_t>(n - 1)) : u"");
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, type, Ole(text)));
  }
  std::vector<std::pair<LCTYPE, std::u16string>> m_saved;
};

// ---- Routes ----------------------------------------------------------------------------

// "VarI4FromStr(flags=...)": text in, typed value out.
HRESULT RunFromStr(const Row& row, LCID lcid, ULONG flags, VARIANT* out) {
  const std::string name = row.function.substr(0, row.function.find('('));
  std::u16string text;
  // The bare word null means a null pointer; the same word in quotes would be a text of four
  // letters.
  const bool null = row.input == "null";
  if (!null) text = JsonString(row.input);
  // s points into text, so text has to live until the call has returned.
  OLECHAR* s = null ? nullptr : Ole(text);  // mingw-w64 declares the texts non-const
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  // The comma sets the result type before the conversion runs, here and in the lines below, so out
  // is typed even when the call fails. These types own no memory, so clearing out later is
  // harmless.
  if (name == "VarI2FromStr") return out->vt = VT_I2, VarI2FromStr(s, lcid, flags, &out->iVal);
  if (name == "VarI4FromStr") return out->vt = VT_I4, VarI4FromStr(s, lcid, flags, &out->lVal);
  if (name == "VarUI1FromStr") return out->vt = VT_UI1, VarUI1FromStr(s, lcid, flags, &out->bVal);
  if (name == "VarUI4FromStr") return out->vt = VT_UI4, VarUI4FromStr(s, lcid, flags, &out->ulVal);
  if (name == "VarUI8FromStr") {
    return out->vt = VT_UI8, VarUI8FromStr(s, lcid, flags, &out->ullVal);
  }
  if (name == "VarR4FromStr") return out->vt = VT_R4, VarR4FromStr(s, lcid, flags, &out->fltVal);
  if (name == "VarR8FromStr") return out->vt = VT_R8, VarR8FromStr(s, lcid, flags, &out->dblVal);
  if (name == "VarCyFromStr") return out->vt = VT_CY, VarCyFromStr(s, lcid, flags, &out->cyVal);
  if (name == "VarBoolFromStr") {
    return out->vt = VT_BOOL, VarBoolFromStr(s, lcid, flags, &out->boolVal);
  }
  if (name == "VarDecFromStr") {
    // A local DECIMAL takes the result because decVal overlaps vt; the type goes in last, as in
    // Typed.
    DECIMAL d;
    const HRESULT hr = VarDecFromStr(s, lcid, flags, &d);
    out->decVal = d;
    out->vt = VT_DECIMAL;
    return hr;
  }
  ADD_FAILURE() << "unknown function " << name;
  return E_FAIL;
}

// Typed number in, text out; the type of the input picks the VarBstrFrom function, not the name in
// the first column. The input goes to Typed whole, since cutting it at " (" would reduce "R4
// (float)1.0e8" to a bare "R4".
HRESULT RunBstrFrom(const Row& row, LCID lcid, ULONG flags, VARIANT* out) {
  VARIANT in;
  if (!Typed(row.input, &in)) {
    ADD_FAILURE() << "unknown input " << row.input;
    return E_FAIL;
  }
  BSTR b = nullptr;
  HRESULT hr = E_FAIL;
  switch (in.vt) {
    case VT_I4:
      hr = VarBstrFromI4(in.lVal, lcid, flags, &b);
      break;
    case VT_R8:
      hr = VarBstrFromR8(in.dblVal, lcid, flags, &b);
      break;
    case VT_R4:
      hr = VarBstrFromR4(in.fltVal, lcid, flags, &b);
      break;
    case VT_CY:
      hr = VarBstrFromCy(in.cyVal, lcid, flags, &b);
      break;
    case VT_DECIMAL:
      hr = VarBstrFromDec(&in.decVal, lcid, flags, &b);
      break;
    case VT_DATE:
      hr = VarBstrFromDate(in.date, lcid, flags, &b);
      break;
    default:
      ADD_FAILURE() << "unknown input " << row.input;
  }
  // out takes over the string and RunRow frees it. After a failed call b may still be null, which
  // is a valid empty BSTR for both Text and VariantClear.
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return hr;
}

// "VarBoolFromR8", "VarI4FromBool" ...: typed value in, typed value out.
HRESULT RunNumeric(const Row& row, VARIANT* out) {
  VARIANT in;
  if (!Typed(row.input.substr(0, row.input.find(" (")), &in)) {
    ADD_FAILURE() << "unknown input " << row.input;
    return E_FAIL;
  }
  const std::string& f = row.function;
  std::memset(static_cast<void*>(out), 0, sizeof(*out));
  if (f == "VarBoolFromR8") return out->vt = VT_BOOL, VarBoolFromR8(in.dblVal, &out->boolVal);
  if (f == "VarBoolFromI4") return out->vt = VT_BOOL, VarBoolFromI4(in.lVal, &out->boolVal);
  if (f == "VarBoolFromCy") return out->vt = VT_BOOL, VarBoolFromCy(in.cyVal, &out->boolVal);
  if (f == "VarBoolFromDec") return out->vt = VT_BOOL, VarBoolFromDec(&in.decVal, &out->boolVal);
  if (f == "VarI4FromBool") return out->vt = VT_I4, VarI4FromBool(in.boolVal, &out->lVal);
  if (f == "VarI4FromR8") return out->vt = VT_I4, VarI4FromR8(in.dblVal, &out->lVal);
  if (f == "VarDecFromBool") {
    DECIMAL d;
    const HRESULT hr = VarDecFromBool(in.boolVal, &d);
    out->decVal = d;
    out->vt = VT_DECIMAL;
    return hr;
  }
  ADD_FAILURE() << "unknown function " << f;
  return E_FAIL;
}

// "digits=[1,2,9] nPwr10=0 NEG nBaseShift=4" with "bits=..." from the function column.
HRESULT RunNumFromParseNum(const Row& row, VARIANT* out) {
  std::vector<BYTE> digits;
  const size_t open = row.input.find('[');
  for (const std::string& d :
       Split(row.input.substr(open + 1, row.input.find(']') - open - 1), ',')) {
    // One digit value per byte, not characters: "[1,2,9]" becomes the bytes 1, 2, 9. With
    // nBaseShift=4 they are hex digits, 0x129 = 297; with nBaseShift=0 and nPwr10=0 they make 129.
    digits.push_back(static_cast<BYTE>(Number(d)));
  }
  NUMPARSE np;
  np.cDig = static_cast<INT>(digits.size());
  np.dwInFlags = 0;
  np.dwOutFlags = row.input.find(" NEG") != std::string::npos ? NUMPRS_NEG : 0;
  np.cchUsed = 0;
  np.nBaseShift = static_cast<INT>(Number(Field(row.input, "nBaseShift")));
  np.nPwr10 = static_cast<INT>(Number(Field(row.input, "nPwr10")));
  ULONG bits = 0;
  for (const std::string& b : Split(Field(row.function, "bits"), '|')) {
    if (b == "INTEGER_VTBITS") {
      bits |=
          VTBIT_I1 | VTBIT_UI1 | VTBIT_I2 | VTBIT_UI2 | VTBIT_I4 | VTBIT_UI4 | VTBIT_I8 | VTBIT_UI8;
    } else {
      // A VTBIT flag is 1 shifted by the type's number, so "R8" becomes VT_R8 = 5 and bit 0x20.
      bits |= 1u << TypeCode("VT_" + b);
    }
  }
  VariantInit(out);
  return VarNumFromParseNum(&np, digits.data(), bits, out);
}

// "VarParseNumFromStr(dwInFlags=..., cDig=1)": compares the NUMPARSE fields itself.
HRESULT RunParseNum(const Row& row, LCID lcid, ULONG flags) {
  const std::u16string text = JsonString(row.input);
  NUMPARSE np;
  std::memset(&np, 0, sizeof(np));
  const std::string cdig = Field(row.function, "cDig");
  // A row that does not state cDig gets the full 128 bytes. A stated one must not exceed that, or
  // the guard bytes behind the room would shrink.
  np.cDig = cdig.empty() ? 128 : static_cast<INT>(Number(cdig));
  np.dwInFlags = Flags(Field(row.function, "dwInFlags"));
  // The input cDig is the room the caller gives; bytes past it must stay untouched (within
  // it the library may use the whole buffer, the output cDig counts the digits returned).
  BYTE digits[128 + 8];
  // 0xEE cannot be a digit value (those end at 15), so any byte written past the room shows up.
  std::memset(digits, 0xEE, sizeof(digits));
  // The call overwrites cDig with the number of digits found, so the room is remembered first.
  const INT room = np.cDig;
  const HRESULT hr = VarParseNumFromStr(Ole(text), lcid, flags, &np, digits);
  if (hr != S_OK || row.value == "-") return hr;
  const std::string& v = row.value;
  EXPECT_EQ(Number(Field(v, "cDig")), np.cDig);
  EXPECT_EQ(Flags(Field(v, "out")), np.dwOutFlags);
  EXPECT_EQ(Number(Field(v, "cchUsed")), np.cchUsed);
  EXPECT_EQ(Number(Field(v, "nBaseShift")), np.nBaseShift);
  EXPECT_EQ(Number(Field(v, "nPwr10")), np.nPwr10);
  const size_t open = v.find('[');
  const std::vector<std::string> want = Split(v.substr(open + 1, v.find(']') - open - 1), ',');
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Number(want[i]), digits[i]) << "digit " << i;
  // With cDig=1 this checks bytes 1 to 135, the rest of the buffer and the 8 guard bytes.
  for (size_t i = static_cast<size_t>(room); i < sizeof(digits); ++i) {
    EXPECT_EQ(0xEE, digits[i]) << "byte " << i << " written beyond the room of " << room;
  }
  return hr;
}

// "VariantChangeTypeEx(->VT_BSTR, wFlags=...)" with "SOURCE; dest DEST" as input; a failure
// must leave the destination as it was.
HRESULT RunChangeType(const Row& row, LCID lcid) {
  const std::string& f = row.function;
  const size_t arrow = f.find("->") + 2;
  const VARTYPE vt = TypeCode(f.substr(arrow, f.find(',', arrow) - arrow));
  const USHORT wflags = static_cast<USHORT>(Flags(Field(f, "wFlags")));
  const bool bInPlace = f.find("in place") != std::string::npos;

  const std::string strSrcText = row.input.substr(0, row.input.find(';'));
  VARIANT src;
  // Typed has no by-reference kinds, so this source is built by hand. The null pointer is the
  // point of the case.
  if (StartsWith(strSrcText, "VT_VARIANT|VT_BYREF with NULL pointer")) {
    std::memset(static_cast<void*>(&src), 0, sizeof(src));
    src.vt = VT_VARIANT | VT_BYREF;
    src.pvarVal = nullptr;
  } else if (!Typed(strSrcText, &src)) {
    ADD_FAILURE() << "unknown input " << row.input;
    return E_FAIL;
  }
  // VariantInit sets only the type: the payload is zeroed too, so that the byte comparison
  // below reads defined bytes and sees any write into an empty destination.
  VARIANT dst;
  std::memset(static_cast<void*>(&dst), 0, sizeof(dst));
  VariantInit(&dst);
  const size_t nDestAt = row.input.find("; dest ");
  if (nDestAt != std::string::npos) {
    const std::string d = row.input.substr(nDestAt + 7);
    if (StartsWith(d, "vt=")) {
      // Sets a bare type code over a zero payload, which need not be a real type; it stands for a
      // destination with unusual contents.
      dst.vt = static_cast<VARTYPE>(Number(d.substr(3)));
    } else {
      Typed(d, &dst);
    }
  }
  VARIANT* target = bInPlace ? &src : &dst;
  // A plain byte copy that owns nothing. If the destination holds a BSTR, the comparison after a
  // failure also demands the same pointer, not just equal text.
  const VARIANT before = *target;
  const HRESULT hr = VariantChangeTypeEx(target, &src, lcid, wflags, vt);
  if (FAILED(hr)) {
    EXPECT_EQ(0, std::memcmp(&before, target, sizeof(VARIANT))) << "destination changed";
  } else if (row.value != "-") {
    ExpectValue(*target, row.value);
  }
  // In place, target is src itself, and clearing both would free its string twice.
  if (!bInPlace) VariantClear(&src);
  // A destination still marked 0xff after a failure is not a real variant and owns nothing, so it
  // is not handed to VariantClear.
  if (!FAILED(hr) || target->vt != 0xff) VariantClear(target);
  return hr;
}

// Checks that copying a by-reference variant copies the pointer and not the number behind it. The
// case is fixed in the code and the row's input serves as a label, so a second VariantCopy row
// would repeat the same check. Neither variant owns memory, so nothing is cleared.
HRESULT RunCopy(const Row& row) {
  LONG x = 7;
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_I4 | VT_BYREF;
  src.plVal = &x;
  VARIANT dst;
  VariantInit(&dst);
  const HRESULT hr = VariantCopy(&dst, &src);
  EXPECT_EQ(VT_I4 | VT_BYREF, dst.vt) << row.input;
  EXPECT_EQ(&x, dst.plVal);
  return hr;
}

// The row's LCID: a number, "0 (passed as lcid)", "n/a", or the customised user default.
LCID RowLocale(const Row& row) {
  if (StartsWith(row.locale, "user-default")) return LOCALE_USER_DEFAULT;
  // Reading stops at the first non-digit, so "0 (passed as lcid)" and "n/a" both give 0.
  return static_cast<LCID>(std::strtoul(row.locale.c_str(), nullptr, 10));
}

void RunRow(const Row& row) {
  const LCID lcid = RowLocale(row);
  // Stays null for ordinary rows. It lives until the end of the function, so the conversion runs
  // under the customised entries and the previous ones are back before the next row starts.
  std::unique_ptr<CustomisedLocale> custom;
  if (StartsWith(row.locale, "user-default")) custom.reset(new CustomisedLocale(row.locale));
  const std::string& f = row.function;
  const std::string strFlagText = Field(f, "flags");
  // Locale-taking rows state their locale flags; the customised ones use the user's values.
  ULONG flags = strFlagText.empty() ? 0 : Flags(strFlagText);
  if (StartsWith(f, "VarParseNumFromStr")) {
    // What counts is whether the row states dwFlags, not its value: stated means 0, so the user's
    // entries apply, and absent means the locale's built-in values.
    flags = Field(f, "dwFlags").empty() ? LOCALE_NOUSEROVERRIDE : 0;
  }

  VARIANT result;
  VariantInit(&result);
  HRESULT hr;
  // This test has to come before the "FromStr(" one below, which the name would match too. A
  // function that no branch knows ends in RunNumeric, which reports a failure.
  if (StartsWith(f, "VarParseNumFromStr")) {
    hr = RunParseNum(row, lcid, flags);
  } else if (StartsWith(f, "VarNumFromParseNum")) {
    hr = RunNumFromParseNum(row, &result);
  } else if (StartsWith(f, "VariantChangeTypeEx")) {
    hr = RunChangeType(row, lcid);
  } else if (f == "VariantCopy") {
    hr = RunCopy(row);
  } else if (StartsWith(f, "VarBstrFrom")) {
    hr = RunBstrFrom(row, lcid, flags, &result);
  } else if (f.find("FromStr(") != std::string::npos) {
    hr = RunFromStr(row, lcid, flags, &result);
  } else {
    hr = RunNumeric(row, &result);
  }
  EXPECT_TRUE(HresultMatches(hr, row.hresult)) << "HRESULT 0x" << std::hex << hr;
  // These routes compare their own outcome and leave result empty, so checking it again below
  // would fail.
  const bool bValueCheckedByRoute = StartsWith(f, "VarParseNumFromStr") ||
                                    StartsWith(f, "VariantChangeTypeEx") || f == "VariantCopy";
  if (hr == S_OK && !bValueCheckedByRoute && row.value != "-") {
    ExpectValue(result, row.value.substr(0, row.value.find(" (")));
  }
  VariantClear(&result);
}

// Reads the data file; a file that cannot be opened gives no rows, and the test's check for
// emptiness turns that into a failure.
std::vector<Row> LoadRows() {
  std::ifstream in(std::string(WEXLCALC_TESTDATA_DIR) + "/oleaut-windows.tsv");
  std::vector<Row> rows;
  std::string line;
  // n counts the header and blank lines too, so it matches what an editor shows. Inserting a line
  // in the data moves the rows after it, and the keys in kSkipped and kWineDiffers have to move
  // along.
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 1 || line.empty()) continue;
    const std::vector<std::string> cols = Split(line, '\t');
    // Split drops an empty last column, so a row without a value has to write "-" there. Columns
    // after the fifth are ignored.
    if (cols.size() < 5) {
      ADD_FAILURE() << "line " << n << " has " << cols.size() << " columns";
      continue;
    }
    rows.push_back({n, cols[0], cols[1], cols[2], cols[3], cols[4]});
  }
  return rows;
}

TEST(OleAutVectors, EveryRowMatchesThePlatform) {
  const std::vector<Row> rows = LoadRows();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    if (kSkipped.count(row.line) != 0) continue;
    // The trace lasts for one turn of the loop, so a failure deep in a route names its row, and
    // the remaining rows still run.
    SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.function + " | " + row.input +
                 " | " + row.locale + " | " + row.value);
    const auto wine = kWineDiffers.find(row.line);
    const bool differs = wexl_test::OnWine() && wine != kWineDiffers.end();
    // The reason is read only when differs is true, because wine may be end(). Away from Wine the
    // marked rows are checked like the others.
    wexl_test::ExpectKnownDifference(differs, differs ? wine->second : "", [&] { RunRow(row); });
  }
}

}  // namespace
