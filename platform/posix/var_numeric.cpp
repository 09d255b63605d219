// Conversions between the numeric VARIANT types, BOOL and DATE (Var<To>From<From>).
#include <cmath>
#include <vector>

#include "platform/ole_calendar.h"
#include "platform/posix/convert_internal.h"

namespace wexl {
namespace posix {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// Converts a number held in one VARIANT type into another. NumericToVariant first tries direct
// routes for the pairs that need their own rounding, range or bit rules; the rest go through
// SourceDigits, which writes the value as decimal digits with a power of ten, and DigitsToVariant,
// which builds the target from them. The macros at the end define the exported functions: each
// wraps its argument in a VARIANT, calls NumericToVariant and copies the result out only on
// success.
bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsRealType(VARTYPE vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

// 128 bits hold the whole range of both VT_I8 and VT_UI8, so callers can also negate the lowest
// VT_I8 value without overflow.
i128 IntegerValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      // Plain char may be unsigned on some platforms; the cast keeps -1 from reading as 255.
      return static_cast<signed char>(v.cVal);
    case VT_UI1:
      return v.bVal;
    case VT_I2:
      return v.iVal;
    case VT_BOOL:
      return v.boolVal;
    case VT_UI2:
      return v.uiVal;
    case VT_I4:
    case VT_INT:
      return v.lVal;
    case VT_UI4:
    case VT_UINT:
      return v.ulVal;
    case VT_I8:
      return v.llVal;
    default:
      // Any type not listed above lands here, so callers must check the type first.
      return static_cast<i128>(v.ullVal);  // VT_UI8
  }
}

double RealValue(const VARIANT& v) {
  // REQUIRES: IsRealType(v.vt); whatever is neither VT_R4 nor VT_R8 is read as a date.
  return v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.vt == VT_R8 ? v.dblVal : v.date;
}

// Holds the digits a NumberDigits view points at.
struct Digits {
  // view points into this vector, so a copied Digits would still view the original's bytes. Set
  // appends to what is there: call it once per object.
  std::vector<BYTE> bytes;
  NumberDigits view;

  void Set(u128 mag, int64_t pwr10, bool negative) {
    // Runs at least once, so zero still gets one digit. Digits come out lowest first and go in at
    // the front: 120 is stored as 1, 2, 0.
    do {
      bytes.insert(bytes.begin(), static_cast<BYTE>(mag % 10));
      mag /= 10;
    } while (mag != 0);
    Finish(pwr10, negative);
  }
  void Set(const std::string& ascii, int64_t pwr10, bool negative) {
    for (char c : ascii) bytes.push_back(static_cast<BYTE>(c - '0'));
    Finish(pwr10, negative);
  }
  void Finish(int64_t pwr10, bool negative) {
    view.digits = bytes.data();
    view.count = bytes.size();
    view.pwr10 = pwr10;
    view.negative = negative;
  }
};

// The exact decimal value of src (doubles: `precision` significant digits, 0 = all).
HRESULT SourceDigits(const VARIANT& src, int precision, Digits* d) {
  if (IsIntegerType(src.vt) || src.vt == VT_BOOL) {
    const i128 v = IntegerValue(src);
    d->Set(static_cast<u128>(v < 0 ? -v : v), 0, v < 0);
  } else if (src.vt == VT_CY) {
    const i128 v = src.cyVal.int64;
    // A currency counts ten-thousandths: 12345 with power -4 is 1.2345.
    d->Set(static_cast<u128>(v < 0 ? -v : v), -4, v < 0);
  } else if (src.vt == VT_DECIMAL) {
    const DECIMAL& dec = src.decVal;
    if (dec.scale > 28 || (dec.sign != 0 && dec.sign != DECIMAL_NEG)) return E_INVALIDARG;
    d->Set((static_cast<u128>(dec.Hi32) << 64) | dec.Lo64, -static_cast<int64_t>(dec.scale),
           dec.sign != 0);
  } else {
    const double r = RealValue(src);
    // NaN and the infinities have no digits.
    if (!std::isfinite(r)) return DISP_E_OVERFLOW;
    int e = 0;
    const std::string ascii = DoubleDigits(r, precision, &e);
    // e is the power of the first digit, while the view wants that of the last. For 12.5 the
    // digits are "125" and e is 1, giving 1 - 3 + 1 = -1.
    d->Set(ascii, e - static_cast<int64_t>(ascii.size()) + 1, std::signbit(r));
  }
  return S_OK;
}

// v converted to the integer type vt as C converts: truncated to its width.
void StoreRaw(SHORT v, VARTYPE vt, VARIANT* out) {
  out->vt = vt;
  // A BOOL of -1 thus becomes 255 in VT_UI1 and 4294967295 in VT_UI4. This relies on a
  // little-endian layout of the union.
  out->llVal = v;  // sign-extended to 64 bits; narrower fields read their low bytes
}

bool IsZero(const VARIANT& v) {
  // -0.0 counts as zero; NaN does not, so it converts to VARIANT_TRUE.
  if (IsRealType(v.vt)) return RealValue(v) == 0.0;
  if (v.vt == VT_CY) return v.cyVal.int64 == 0;
  if (v.vt == VT_DECIMAL) return v.decVal.Hi32 == 0 && v.decVal.Lo64 == 0;
  return IntegerValue(v) == 0;
}

// Doubles to integers round half to even on the binary value (the default rounding mode).
HRESULT RealToInteger(double r, VARTYPE vt, VARIANT* out) {
  if (std::isnan(r)) return DISP_E_OVERFLOW;
  // 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(r);
  Digits d;
  // 2^64 is the first magnitude the uint64_t cast below cannot hold; infinity stops here too. The
  // target's own range is left to DigitsToVariant.
  if (std::fabs(rounded) >= 18446744073709551616.0) return DISP_E_OVERFLOW;
  const u128 mag = static_cast<u128>(static_cast<uint64_t>(std::fabs(rounded)));
  // -0.4 rounds to -0.0, which is not below zero and so carries no sign.
  d.Set(mag, 0, rounded < 0);
  return DigitsToVariant(d.view, vt, out);
}

HRESULT ToDate(const VARIANT& src, VARIANT* out) {
  VARIANT r8;
  HRESULT hr =
      src.vt == VT_BOOL ? (r8.dblVal = src.boolVal, S_OK) : NumericToVariant(src, VT_R8, &r8);
  if (FAILED(hr)) return hr;
  // Negated so that NaN, which fails every comparison, is refused. A negative DATE counts its time
  // of day away from zero (-1.25 is 06:00 on 1899-12-29), so the first day reaches down to just
  // above kOleDateMin - 1.
  if (!(r8.dblVal > kOleDateMin - 1.0 && r8.dblVal < kOleDateMax)) return DISP_E_OVERFLOW;
  out->vt = VT_DATE;
  out->date = r8.dblVal;
  return S_OK;
}

}  // namespace

bool IsNumericType(VARTYPE vt) {
  return IsIntegerType(vt) || IsRealType(vt) || vt == VT_CY || vt == VT_DECIMAL || vt == VT_BOOL;
}

HRESULT NumericToVariant(const VARIANT& src, VARTYPE vt, VARIANT* out) {
  if (!IsNumericType(src.vt) || !IsNumericType(vt)) return DISP_E_TYPEMISMATCH;
  // Checked ahead of all routes, since the one to BOOL never reaches the same check in
  // SourceDigits.
  if (src.vt == VT_DECIMAL &&
      (src.decVal.scale > 28 || (src.decVal.sign != 0 && src.decVal.sign != DECIMAL_NEG))) {
    return E_INVALIDARG;
  }
  if (vt == VT_BOOL) {
    // A BOOL source keeps its raw value, even one that is neither VARIANT_TRUE nor VARIANT_FALSE.
    const VARIANT_BOOL b = src.vt == VT_BOOL ? src.boolVal
                           : IsZero(src)     ? VARIANT_FALSE
                                             : VARIANT_TRUE;
    out->vt = VT_BOOL;
    out->boolVal = b;
    return S_OK;
  }
  if (vt == VT_DATE) return ToDate(src, out);
  if (src.vt == VT_BOOL && vt == VT_DECIMAL) {
    VARIANT varMinusOne;
    varMinusOne.vt = VT_I2;
    // Here any nonzero BOOL becomes -1, unlike the integer targets below.
    varMinusOne.iVal = src.boolVal != 0 ? -1 : 0;
    return NumericToVariant(varMinusOne, vt, out);
  }
  if (src.vt == VT_BOOL && IsIntegerType(vt)) {  // the raw 16 bits, as the C cast keeps them
    StoreRaw(src.boolVal, vt, out);
    return S_OK;
  }
  if (src.vt == VT_CY && vt == VT_DECIMAL) {  // exact, with the currency's four decimals
    const i128 v = src.cyVal.int64;
    DECIMAL dec = {};
    dec.scale = 4;
    dec.sign = v < 0 ? DECIMAL_NEG : 0;
    dec.Lo64 = static_cast<ULONGLONG>(v < 0 ? -v : v);
    out->decVal = dec;
    // Must follow decVal: a DECIMAL covers the whole VARIANT, so assigning it overwrites vt.
    out->vt = VT_DECIMAL;
    return S_OK;
  }
  if (IsRealType(src.vt)) {
    const double r = RealValue(src);
    if (vt == VT_R8) {
      out->vt = VT_R8;
      out->dblVal = r;
      return S_OK;
    }
    if (vt == VT_R4) {
      const float f = static_cast<float>(r);
      // Only a finite double too large for a float is an overflow; infinity and NaN pass through.
      if (std::isinf(f) && std::isfinite(r)) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = f;
      return S_OK;
    }
    if (IsIntegerType(vt)) return RealToInteger(r, vt, out);
  }
  if (IsIntegerType(src.vt) && (vt == VT_R8 || vt == VT_R4)) {
    const i128 v = IntegerValue(src);
    out->vt = vt;
    if (vt == VT_R8) out->dblVal = static_cast<double>(v);
    // Straight from the integer, so the value is rounded once and not first to a double.
    if (vt == VT_R4) out->fltVal = static_cast<float>(v);
    return S_OK;
  }
  // Limits binary noise in decimals: 0.1f gives 0.1 at 7 digits, but 0.100000001490116 at 15.
  // Sources that are not real ignore it.
  const int precision = vt != VT_DECIMAL ? 0 : src.vt == VT_R4 ? 7 : 15;
  Digits d;
  HRESULT hr = SourceDigits(src, precision, &d);
  if (FAILED(hr)) return hr;
  return DigitsToVariant(d.view, vt, out);
}

}  // namespace posix
}  // namespace wexl

// Var<To>From<From> for every pair of the list in platform.h, through NumericToVariant.
#define WEXL_IN_FIELD_I2(v, in) ((v).vt = VT_I2, (v).iVal = (in))
#define WEXL_IN_FIELD_I4(v, in) ((v).vt = VT_I4, (v).lVal = (in))
#define WEXL_IN_FIELD_I8(v, in) ((v).vt = VT_I8, (v).llVal = (in))
#define WEXL_IN_FIELD_UI1(v, in) ((v).vt = VT_UI1, (v).bVal = (in))
#define WEXL_IN_FIELD_R4(v, in) ((v).vt = VT_R4, (v).fltVal = (in))
#define WEXL_IN_FIELD_R8(v, in) ((v).vt = VT_R8, (v).dblVal = (in))
#define WEXL_IN_FIELD_Cy(v, in) ((v).vt = VT_CY, (v).cyVal = (in))
#define WEXL_IN_FIELD_Bool(v, in) ((v).vt = VT_BOOL, (v).boolVal = (in))
#define WEXL_IN_FIELD_Date(v, in) ((v).vt = VT_DATE, (v).date = (in))
// The one input passed by pointer; vt again comes after decVal.
#define WEXL_IN_FIELD_Dec(v, in) ((v).decVal = *(in), (v).vt = VT_DECIMAL)

// Each of these expands to two macro arguments, the type tag and the field that holds its value.
#define WEXL_OUT_I2 VT_I2, iVal
#define WEXL_OUT_I4 VT_I4, lVal
#define WEXL_OUT_I8 VT_I8, llVal
#define WEXL_OUT_UI1 VT_UI1, bVal
#define WEXL_OUT_R4 VT_R4, fltVal
#define WEXL_OUT_R8 VT_R8, dblVal
#define WEXL_OUT_Cy VT_CY, cyVal
#define WEXL_OUT_Bool VT_BOOL, boolVal
#define WEXL_OUT_Date VT_DATE, date
#define WEXL_OUT_Dec VT_DECIMAL, decVal

#define WEXL_CONVERT_BODY(vt, field, in, out)                     \
  {                                                               \
    VARIANT result;                                               \
    HRESULT hr = wexl::posix::NumericToVariant(src, vt, &result); \
    if (SUCCEEDED(hr)) *(out) = result.field;                     \
    return hr;                                                    \
  }
// The extra step expands WEXL_OUT_ names first, so that WEXL_CONVERT_BODY sees four arguments and
// not three.
#define WEXL_CONVERT_EXPAND(args) WEXL_CONVERT_BODY args

// To = I2 and Src = R8 define VarI2FromR8. The validity test must precede the field macro, which
// dereferences a DECIMAL pointer.
#define WEXL_DEFINE_NUMERIC(To, ToType, Src, SrcType)   \
  HRESULT Var##To##From##Src(SrcType in, ToType* out) { \
    if (out == nullptr) return E_INVALIDARG;            \
    if (!WEXL_IN_VALID_##Src(in)) return E_INVALIDARG;  \
    VARIANT src;                                        \
    WEXL_IN_FIELD_##Src(src, in);                       \
    WEXL_CONVERT_EXPAND((WEXL_OUT_##To, in, out))       \
  }

#define WEXL_IN_VALID_I2(in) true
#define WEXL_IN_VALID_I4(in) true
#define WEXL_IN_VALID_I8(in) true
#define WEXL_IN_VALID_UI1(in) true
#define WEXL_IN_VALID_R4(in) true
#define WEXL_IN_VALID_R8(in) true
#define WEXL_IN_VALID_Cy(in) true
#define WEXL_IN_VALID_Bool(in) true
#define WEXL_IN_VALID_Date(in) true
#define WEXL_IN_VALID_Dec(in) ((in) != nullptr)

extern "C" {
// A type name in this list needs its WEXL_IN_FIELD_ and WEXL_IN_VALID_ macros as a source and its
// WEXL_OUT_ macro as a target.
WEXL_NUMERIC_CONVERSIONS(WEXL_DEFINE_NUMERIC)
}  // extern "C"
