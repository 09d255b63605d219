// Exact conversions of decimal digit strings to the numeric VARIANT types, and the exact
// decimal digits of doubles. Every rounding here works on decimal digits, never on a double
// made from them.
#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/posix/convert_internal.h"

namespace wexl {
namespace posix {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr u128 kDecimalMax = (u128(1) << 96) - 1;
constexpr u128 kFirstDigitsMax = 999999999999999999u;  // 18 nines

// Rounds |digits x 10^pwr| half to even to an integer.
// Invariant: the accumulator never exceeds limit, so acc * 10 + 9 fits 128 bits for any limit
// below 2^124. Returns false when the rounded result exceeds limit.
bool RoundToInteger(const BYTE* d, size_t n, int64_t pwr, u128 limit, u128* out) {
  while (n > 1 && d[0] == 0) {  // callers of VarNumFromParseNum may pass leading zeros
    ++d;
    --n;
  }
  if (n == 1 && d[0] == 0) {
    *out = 0;
    return true;
  }
  const int64_t whole = static_cast<int64_t>(n) + pwr;  // digits before the point
  if (whole > 40) return false;
  u128 acc = 0;
  const size_t take = whole <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(whole, n));
  size_t i = 0;
  if (limit >= kFirstDigitsMax) {  // the first 18 digits stay below the limit: 64-bit steps
    uint64_t first = 0;
    for (; i < take && i < 18; ++i) first = first * 10 + d[i];
    acc = first;
  }
  for (; i < take; ++i) {
    acc = acc * 10 + d[i];
    if (acc > limit) return false;
  }
  for (int64_t k = static_cast<int64_t>(n); k < whole; ++k) {
    acc *= 10;
    if (acc > limit) return false;
  }
  if (whole >= 0 && static_cast<size_t>(whole) < n) {
    const BYTE first = d[whole];
    bool bAboveHalf = first > 5;
    if (first == 5) {
      for (size_t i = static_cast<size_t>(whole) + 1; i < n && !bAboveHalf; ++i) {
        bAboveHalf = d[i] != 0;
      }
    }
    if (bAboveHalf || (first == 5 && (acc & 1) != 0)) {
      if (++acc > limit) return false;
    }
  }
  *out = acc;
  return true;
}

// The unsigned value of hex or octal digits; false beyond 64 bits.
bool PatternValue(const NumberDigits& n, u128* value) {
  u128 acc = 0;
  for (size_t i = 0; i < n.count; ++i) {
    acc = (acc << n.nBaseShift) | n.digits[i];
    if (acc >> 64) return false;
  }
  *value = acc;
  return true;
}

struct IntegerType {
  i128 min;
  i128 max;
  int bits;
  bool bSigned;
};

bool IntegerTypeOf(VARTYPE vt, IntegerType* t) {
  switch (vt) {
    case VT_I1:
      *t = {-128, 127, 8, true};
      return true;
    case VT_UI1:
      *t = {0, 255, 8, false};
      return true;
    case VT_I2:
      *t = {-32768, 32767, 16, true};
      return true;
    case VT_UI2:
      *t = {0, 65535, 16, false};
      return true;
    case VT_I4:
    case VT_INT:
      *t = {-(i128(1) << 31), (i128(1) << 31) - 1, 32, true};
      return true;
    case VT_UI4:
    case VT_UINT:
      *t = {0, (i128(1) << 32) - 1, 32, false};
      return true;
    case VT_I8:
      *t = {-(i128(1) << 63), (i128(1) << 63) - 1, 64, true};
      return true;
    case VT_UI8:
      *t = {0, (i128(1) << 64) - 1, 64, false};
      return true;
    default:
      return false;
  }
}

void StoreInteger(i128 v, VARTYPE vt, VARIANT* out) {
  out->vt = vt;
  out->ullVal = static_cast<ULONGLONG>(v);  // clears the unused bytes
  switch (vt) {
    case VT_I1:
      out->cVal = static_cast<CHAR>(v);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(v);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(v);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(v);
      break;
    case VT_I4:
    case VT_INT:
      out->lVal = static_cast<LONG>(v);
      break;
    case VT_UI4:
    case VT_UINT:
      out->ulVal = static_cast<ULONG>(v);
      break;
    default:
      break;
  }
}

// A hex or octal pattern read as a signed number of its width, 32 bits when it fits.
i128 PatternAsSigned(u128 pattern) {
  if (pattern <= 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(pattern));
  return static_cast<int64_t>(static_cast<uint64_t>(pattern));
}

HRESULT ToInteger(const NumberDigits& n, const IntegerType& t, VARTYPE vt, VARIANT* out) {
  i128 v;
  if (n.nBaseShift != 0) {
    u128 pattern;
    if (!PatternValue(n, &pattern) || (t.bits < 128 && (pattern >> t.bits) != 0)) {
      return DISP_E_OVERFLOW;
    }
    v = static_cast<i128>(pattern);
    if (t.bSigned && (pattern >> (t.bits - 1)) != 0) v -= i128(1) << t.bits;
    if (n.negative) v = -v;
  } else {
    const u128 limit = static_cast<u128>(n.negative ? -t.min : t.max);
    u128 mag;
    if (!RoundToInteger(n.digits, n.count, n.pwr10, limit, &mag)) return DISP_E_OVERFLOW;
    v = n.negative ? -static_cast<i128>(mag) : static_cast<i128>(mag);
  }
  if (v < t.min || v > t.max) return DISP_E_OVERFLOW;
  StoreInteger(v, vt, out);
  return S_OK;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// "-123E-4": the digits as text that strtod reads in any process locale.
std::string DigitsText(const NumberDigits& n) {
  std::string text;
  text.reserve(n.count + 16);
  if (n.negative) text += '-';
  for (size_t i = 0; i < n.count; ++i) text += static_cast<char>('0' + n.digits[i]);
  text += 'E';
  text += std::to_string(n.pwr10);
  return text;
}

// The nearest double (float) to a short decimal without a text: an integer of at most 15 (7)
// digits is exact, so is a power of ten up to 10^22 (10^10), and one multiplication or
// division of exact operands rounds correctly, as strtod does. Needs arithmetic in the type's
// own precision; false where the number is outside these bounds.
//   digits 12345, pwr10 -2 -> 123.45
template <typename Real, size_t kMaxDigits, int kMaxPower>
bool ExactShortReal(const NumberDigits& n, Real* out) {
#if FLT_EVAL_METHOD == 0
  static const Real kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n.count > kMaxDigits || n.pwr10 < -kMaxPower || n.pwr10 > kMaxPower) return false;
  uint64_t mantissa = 0;
  for (size_t i = 0; i < n.count; ++i) mantissa = mantissa * 10 + n.digits[i];
  Real r = static_cast<Real>(mantissa);
  r = n.pwr10 < 0 ? r / kPowers[-n.pwr10] : r * kPowers[n.pwr10];
  *out = n.negative ? -r : r;
  return true;
#else
  (void)n;
  (void)out;
  return false;
#endif
}

HRESULT ToReal(const NumberDigits& n, VARTYPE vt, VARIANT* out) {
  double d;
  if (n.nBaseShift == 0 && vt == VT_R8 && ExactShortReal<double, 15, 22>(n, &d)) {
    out->vt = VT_R8;
    out->dblVal = d;
    return S_OK;
  }
  float f;
  if (n.nBaseShift == 0 && vt == VT_R4 && ExactShortReal<float, 7, 10>(n, &f)) {
    out->vt = VT_R4;
    out->fltVal = f;
    return S_OK;
  }
  if (n.nBaseShift != 0) {
    u128 pattern;
    if (!PatternValue(n, &pattern)) return DISP_E_OVERFLOW;
    const i128 v = PatternAsSigned(pattern);
    d = static_cast<double>(n.negative ? -v : v);
    if (vt == VT_R4) {
      out->vt = VT_R4;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
  } else {
    const std::string text = DigitsText(n);
    if (vt == VT_R4) {
      const float f = strtof_l(text.c_str(), nullptr, CLocale());
      if (std::isinf(f)) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = f;
      return S_OK;
    }
    d = strtod_l(text.c_str(), nullptr, CLocale());
    if (std::isinf(d)) return DISP_E_OVERFLOW;
  }
  out->vt = VT_R8;
  out->dblVal = d;
  return S_OK;
}

HRESULT ToCurrency(const NumberDigits& n, VARIANT* out) {
  i128 v;
  if (n.nBaseShift != 0) {
    u128 pattern;
    if (!PatternValue(n, &pattern)) return DISP_E_OVERFLOW;
    v = PatternAsSigned(pattern) * 10000;
    if (n.negative) v = -v;
  } else {
    const u128 limit = (u128(1) << 63) - (n.negative ? 0 : 1);
    u128 mag;
    if (!RoundToInteger(n.digits, n.count, n.pwr10 + 4, limit, &mag)) return DISP_E_OVERFLOW;
    v = n.negative ? -static_cast<i128>(mag) : static_cast<i128>(mag);
  }
  if (v < -(i128(1) << 63) || v >= (i128(1) << 63)) return DISP_E_OVERFLOW;
  out->vt = VT_CY;
  out->cyVal.int64 = static_cast<LONGLONG>(v);
  return S_OK;
}

void StoreDecimal(u128 mag, int scale, bool negative, VARIANT* out) {
  DECIMAL dec = {};
  dec.scale = static_cast<BYTE>(scale);
  dec.sign = negative && mag != 0 ? DECIMAL_NEG : 0;
  dec.Hi32 = static_cast<ULONG>(mag >> 64);
  dec.Lo64 = static_cast<ULONGLONG>(mag);
  out->decVal = dec;
  out->vt = VT_DECIMAL;
}

// The largest scale (at most 28) at which the rounded mantissa fits 96 bits; trailing zeros
// that rounding leaves are dropped again.
HRESULT ToDecimal(const NumberDigits& n, VARIANT* out) {
  if (n.nBaseShift != 0) {
    u128 pattern;
    if (!PatternValue(n, &pattern)) return DISP_E_OVERFLOW;
    const i128 v = PatternAsSigned(pattern);
    const bool negative = (v < 0) != n.negative;
    StoreDecimal(static_cast<u128>(v < 0 ? -v : v), 0, negative, out);
    return S_OK;
  }
  u128 mag = 0;
  int scale = static_cast<int>(std::min<int64_t>(28, std::max<int64_t>(0, -n.pwr10)));
  while (!RoundToInteger(n.digits, n.count, n.pwr10 + scale, kDecimalMax, &mag)) {
    if (scale == 0) return DISP_E_OVERFLOW;
    --scale;
  }
  while (scale > 0 && mag % 10 == 0) {
    mag /= 10;
    --scale;
  }
  StoreDecimal(mag, scale, n.negative, out);
  return S_OK;
}

}  // namespace

HRESULT DigitsToVariant(const NumberDigits& number, VARTYPE vt, VARIANT* out) {
  IntegerType t;
  if (IntegerTypeOf(vt, &t)) return ToInteger(number, t, vt, out);
  switch (vt) {
    case VT_R4:
    case VT_R8:
      return ToReal(number, vt, out);
    case VT_CY:
      return ToCurrency(number, out);
    case VT_DECIMAL:
      return ToDecimal(number, out);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Scientific digits from to_chars ("d.ddde+XX"), which is exact and ignores the C locale.
// When the requested precision is short, a tie at the last digit is checked on the exact
// expansion (767 digits cover every double).
std::string DoubleDigits(double value, int precision, int* exponent) {
  value = std::fabs(value);
  if (value == 0.0) {
    *exponent = 0;
    return "0";
  }
  // The shortest digits that read back as the double lie within half a unit in the last
  // place of it, which for a normal double is less than half a step of 15 digits: when
  // they are no more than `precision` digits, they are the rounded digits, and no tie.
  if (precision > 0 && value >= DBL_MIN) {
    char shortest[32];
    const auto res =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    // "d.ddde+XX" or "de+XX"; the shortest digits end in no zero but for "0" itself.
    const char* e = std::find(shortest, res.ptr, 'e');
    const bool point = e - shortest > 1;
    const int k = point ? static_cast<int>(e - shortest) - 1 : 1;
    if (k <= precision && e < res.ptr) {
      std::string digits;
      digits.reserve(static_cast<size_t>(k));
      digits += shortest[0];
      if (point) digits.append(shortest + 2, static_cast<size_t>(e - shortest - 2));
      const char* x = e + 1;
      if (x < res.ptr && *x == '+') ++x;
      std::from_chars(x, res.ptr, *exponent);
      const size_t last = digits.find_last_not_of('0');
      digits.resize(last == std::string::npos ? 1 : last + 1);
      return digits;
    }
  }
  const int kExact = 770;
  const int wanted = precision == 0 ? kExact : precision + 24;
  char buf[kExact + 32];
  auto scan = [&](int nDigitsAfterPoint, std::string* digits) {
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific,
                             nDigitsAfterPoint);
    digits->clear();
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
      if (*p != '.') *digits += *p;
    }
    const char* e = p + 1;  // to_chars writes no NUL: read the exponent within its output
    if (e < res.ptr && *e == '+') ++e;
    std::from_chars(e, res.ptr, *exponent);
  };
  std::string digits;
  scan(wanted - 1, &digits);
  if (precision > 0 && static_cast<int>(digits.size()) > precision) {
    const bool bTieShown = digits[precision] == '5' &&
                           digits.find_first_not_of('0', precision + 1) == std::string::npos;
    if (bTieShown && wanted < kExact) scan(kExact - 1, &digits);
    const bool up = digits[precision] >= '5';
    digits.resize(precision);
    if (up) {
      int i = precision - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++*exponent;
      } else {
        ++digits[i];
      }
    }
  }
  const size_t last = digits.find_last_not_of('0');
  digits.resize(last == std::string::npos ? 1 : last + 1);
  return digits;
}

HRESULT MakeBstr(std::u16string_view text, BSTR* out) {
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (b == nullptr) return E_OUTOFMEMORY;
  *out = b;
  return S_OK;
}

}  // namespace posix
}  // namespace wexl
