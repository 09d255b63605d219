// VarNumFromParseNum and the text readers' last step: a parsed digit string to a VARIANT.
#include "platform/posix/convert_internal.h"

namespace wexl {
namespace posix {

HRESULT NumberFromText(const OLECHAR* text, LCID lcid, ULONG flags, VARTYPE vt, VARIANT* out) {
  if (text == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&] {
    ParsedNumber number;
    HRESULT hr = ParseNumber(text, lcid, flags, NUMPRS_STD, &number);
    if (FAILED(hr)) return hr;
    return DigitsToVariant(number.View(), vt, out);
  });
}

}  // namespace posix
}  // namespace wexl

using wexl::posix::DigitsToVariant;
using wexl::posix::NumberDigits;

namespace {

// Bit-set order in which VarNumFromParseNum tries the types: the narrowest integer that
// holds the value, then double, float, currency and decimal.
const VARTYPE kIntegerOrder[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8};
const VARTYPE kRealOrder[] = {VT_R8, VT_R4, VT_CY, VT_DECIMAL};

bool IsIntegral(const NumberDigits& n) {
  if (n.nBaseShift != 0 || n.pwr10 >= 0) return true;
  const int64_t fraction = -n.pwr10;
  const size_t nFirstFraction =
      static_cast<int64_t>(n.count) > fraction ? n.count - static_cast<size_t>(fraction) : 0;
  for (size_t i = nFirstFraction; i < n.count; ++i) {
    if (n.digits[i] != 0) return false;
  }
  return true;
}

// The first type of order in bits that holds the number, stored in *out.
template <size_t N>
bool TryTypes(const NumberDigits& number, const VARTYPE (&order)[N], ULONG bits, VARIANT* out) {
  for (VARTYPE vt : order) {
    VARIANT result;
    if ((bits & (1u << vt)) && DigitsToVariant(number, vt, &result) == S_OK) {
      *out = result;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

HRESULT VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits, VARIANT* pvar) {
  if (pnumprs == nullptr || rgbDig == nullptr || pvar == nullptr || pnumprs->cDig < 1) {
    return E_INVALIDARG;
  }
  const int shift = pnumprs->nBaseShift;
  if (shift != 0 && shift != 3 && shift != 4) return E_INVALIDARG;
  const int base = shift == 0 ? 10 : 1 << shift;
  for (INT i = 0; i < pnumprs->cDig; ++i) {
    if (rgbDig[i] >= base) return E_INVALIDARG;
  }
  NumberDigits number;
  number.digits = rgbDig;
  number.count = static_cast<size_t>(pnumprs->cDig);
  number.pwr10 = shift == 0 ? pnumprs->nPwr10 : 0;
  number.nBaseShift = shift;
  number.negative = (pnumprs->dwOutFlags & NUMPRS_NEG) != 0;

  // An integral value tries the integer types first; a fraction only rounds to an integer
  // when no real type is allowed.
  const bool integral = IsIntegral(number);
  if (integral && TryTypes(number, kIntegerOrder, dwVtBits, pvar)) return S_OK;
  if (TryTypes(number, kRealOrder, dwVtBits, pvar)) return S_OK;
  if (!integral && TryTypes(number, kIntegerOrder, dwVtBits, pvar)) return S_OK;
  return DISP_E_OVERFLOW;
}

}  // extern "C"
