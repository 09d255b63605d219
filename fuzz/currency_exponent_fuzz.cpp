// Any text through the currency reader's exponent expansion: the work area is written only for
// a rewrite, never past its NUL, and a plain exponent form ("-12.5E-3") is rewritten to a plain
// decimal of the same value. Where that decimal needs more than 255 characters the rewrite is
// shorter: the same value, or the value cut after its last fraction digit but one with that
// digit standing as 1 for what was cut; it is refused as too long only for a value of more
// than 200 integer digits.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "util/ln_string_internal.h"

namespace {

// A value as digits without leading or trailing zeros and the power of ten of the last one;
// zero is "" (its sign is not compared).
struct Value {
  bool negative = false;
  std::string digits;
  long long power = 0;
};

Value Canonical(bool negative, std::string digits, long long power) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return Value();
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  return Value{negative, digits, power};
}

bool operator==(const Value& a, const Value& b) {
  return a.negative == b.negative && a.digits == b.digits && a.power == b.power;
}

// The exact form [sign] digits* "." digits+ (e|E) [sign] digits+ with a sign or an integer
// digit, split into its runs.
struct Form {
  bool negative = false, bExponentNegative = false;
  std::string integer, fraction, exponent;
};

bool ParseForm(const std::string& t, Form* f) {
  size_t i = 0;
  auto run = [&](std::string* out) {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') *out += t[i++];
  };
  const bool sign = i < t.size() && (t[i] == '+' || t[i] == '-');
  if (sign) f->negative = t[i++] == '-';
  run(&f->integer);
  // Without a sign or an integer digit the scan skips the point: no fraction, no rewrite.
  if ((!sign && f->integer.empty()) || i >= t.size() || t[i++] != '.') return false;
  run(&f->fraction);
  if (f->fraction.empty() || i >= t.size() || (t[i] != 'e' && t[i] != 'E')) return false;
  ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) f->bExponentNegative = t[i++] == '-';
  run(&f->exponent);
  return !f->exponent.empty() && i == t.size();
}

// The rewrite's value: [-] digits with at most one point.
bool ParsePlain(const char* psz, Value* v) {
  bool negative = *psz == '-';
  if (negative) ++psz;
  std::string digits;
  long long fraction = -1;
  for (; *psz; ++psz) {
    if (*psz == '.' && fraction < 0) {
      fraction = 0;
    } else if (*psz >= '0' && *psz <= '9') {
      digits += *psz;
      if (fraction >= 0) ++fraction;
    } else {
      return false;
    }
  }
  if (digits.empty()) return false;
  *v = Canonical(negative, digits, fraction < 0 ? 0 : -fraction);
  return true;
}

// Whether the text at psz, [-] digits "." digits, is v cut after the last fraction digit but
// one, that digit being 1 for the non-zero digits cut (v canonical, so a cut always drops some).
bool IsStickyCut(const Value& v, const char* psz) {
  const char* pPoint = std::strchr(psz, '.');
  const size_t n = std::strlen(psz);
  if (pPoint == nullptr || psz[n - 1] != '1') return false;
  const long long nKept = static_cast<long long>(psz + n - 1 - pPoint) - 1;  // fraction digits
  Value kept;
  if (!ParsePlain(std::string(psz, n - 1).c_str(), &kept)) return false;
  if (v.power >= -nKept) return false;  // nothing of v would be cut
  const long long nCut = -nKept - v.power;
  if (nCut >= static_cast<long long>(v.digits.size())) return kept == Value();
  return kept == Canonical(v.negative, v.digits.substr(0, v.digits.size() - nCut), v.power + nCut);
}

// Integer digits of the form's value, leading zeros not counted (0 for a value below 1); only
// for an exponent that fits.
long long IntegerDigits(const Form& f, long long e) {
  const std::string digits = f.integer + f.fraction;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const long long nPoint =
      static_cast<long long>(f.integer.size()) + (f.bExponentNegative ? -e : e);
  return nPoint - static_cast<long long>(first);
}

// Characters of the plain decimal that the rewrite writes for this form.
long long PlainLength(const Form& f, long long e) {
  const long long j = static_cast<long long>(f.integer.size());
  const long long n = static_cast<long long>(f.fraction.size());
  long long len;
  if (!f.bExponentNegative) {
    len = e > n ? j + e : e < n ? j + n + 1 : j + n + 2;
  } else {
    len = e > j ? 2 + e + n : e == j ? 2 + j + n : j + n + 1;
  }
  return len + (f.negative ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  char area[kExpansionAreaSize + 16];
  std::memset(area, 0x5A, sizeof(area));
  const ZExpansion result = ZExpandExponent(text.c_str(), area);

  for (size_t i = kExpansionAreaSize; i < sizeof(area); ++i) {
    if (area[i] != 0x5A) fuzz::Fail("the expansion wrote beyond its work area");
  }
  if (result != ZExpansion::kRewritten) {
    for (size_t i = 0; i < kExpansionAreaSize; ++i) {
      if (area[i] != 0x5A) fuzz::Fail("the work area was written without a rewrite");
    }
  } else if (std::memchr(area, 0, kExpansionAreaSize) == nullptr) {
    fuzz::Fail("a rewrite is not terminated inside the work area");
  }

  Form f;
  if (text.find('\0') != std::string::npos || !ParseForm(text, &f)) return 0;
  if (result == ZExpansion::kUnchanged) fuzz::Fail("a plain exponent form was not rewritten");
  const bool bHugeExponent = f.exponent.find_first_not_of('0') != std::string::npos &&
                             f.exponent.size() - f.exponent.find_first_not_of('0') > 9;
  const long long e = bHugeExponent ? 0 : std::stoll(f.exponent);
  const bool bZero = (f.integer + f.fraction).find_first_not_of('0') == std::string::npos;
  const bool bFits = !bHugeExponent && PlainLength(f, e) <= kExpansionAreaSize - 1;
  if (result == ZExpansion::kTooLong) {
    if (bFits) fuzz::Fail("a rewrite that fits was refused as too long");
    if (bZero) fuzz::Fail("zero was refused as too long");
    if (bHugeExponent ? f.bExponentNegative : IntegerDigits(f, e) <= 200) {
      fuzz::Fail("a value of at most 200 integer digits was refused as too long");
    }
    return 0;
  }
  if (bHugeExponent) {
    // Zero, or a value below any fraction digit the area can hold.
    if (bZero ? std::strcmp(area, "0") != 0
              : !f.bExponentNegative || !IsStickyCut(Value{f.negative, "1", -100000}, area)) {
      fuzz::Fail("an exponent of ten digits was rewritten to another value");
    }
    return 0;
  }
  Value got;
  if (!ParsePlain(area, &got)) fuzz::Fail("a rewrite is not a plain decimal");
  const long long power =
      (f.bExponentNegative ? -e : e) - static_cast<long long>(f.fraction.size());
  const Value exact = Canonical(f.negative, f.integer + f.fraction, power);
  if (bFits) {
    if (!(got == exact)) fuzz::Fail("a rewrite has another value than the exponent form");
    if (static_cast<long long>(std::strlen(area)) != PlainLength(f, e)) {
      fuzz::Fail("a rewrite has another length than its form gives");
    }
  } else if (!(got == exact) && !IsStickyCut(exact, area)) {
    fuzz::Fail("a shortened rewrite is neither the value nor its cut");
  }
  return 0;
}
