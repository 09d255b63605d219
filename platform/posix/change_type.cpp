// VariantChangeType(Ex): which type pairs convert, and the dispatch to the Var*From*
// conversions. The result is built aside and moved into the destination only on success, so
// a failure leaves the destination as it was, also when it is the source.
#include <cstring>

#include "platform/posix/convert_internal.h"
#include "wexlcalc/com.h"

namespace wexl {
namespace posix {
namespace {

enum class Target { kBad, kMismatch, kConvertible };

Target ClassifyTarget(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const bool plain = vt == base;
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      break;
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_RECORD:
      return (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) == 0 ? Target::kMismatch : Target::kBad;
    default:
      return Target::kBad;
  }
  if (plain) return Target::kConvertible;
  return (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) == 0 ? Target::kMismatch : Target::kBad;
}

bool Is32BitInteger(VARTYPE vt) {
  return vt == VT_I4 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT;
}

ULONG LocaleFlags(USHORT wFlags) {
  ULONG flags = 0;
  if (wFlags & VARIANT_NOUSEROVERRIDE) flags |= LOCALE_NOUSEROVERRIDE;
  if (wFlags & VARIANT_USE_NLS) flags |= LOCALE_USE_NLS;
  if (wFlags & VARIANT_LOCALBOOL) flags |= VAR_LOCALBOOL;
  return flags;
}

HRESULT ToText(const VARIANT& s, LCID lcid, USHORT wFlags, BSTR* out) {
  const ULONG flags = LocaleFlags(wFlags);
  switch (s.vt) {
    case VT_I1:
      return VarBstrFromI1(s.cVal, lcid, flags, out);
    case VT_UI1:
      return VarBstrFromUI1(s.bVal, lcid, flags, out);
    case VT_I2:
      return VarBstrFromI2(s.iVal, lcid, flags, out);
    case VT_UI2:
      return VarBstrFromUI2(s.uiVal, lcid, flags, out);
    case VT_I4:
    case VT_INT:
      return VarBstrFromI4(s.lVal, lcid, flags, out);
    case VT_UI4:
    case VT_UINT:
      return VarBstrFromUI4(s.ulVal, lcid, flags, out);
    case VT_I8:
      return VarBstrFromI8(s.llVal, lcid, flags, out);
    case VT_UI8:
      return VarBstrFromUI8(s.ullVal, lcid, flags, out);
    case VT_R4:
      return VarBstrFromR4(s.fltVal, lcid, flags, out);
    case VT_R8:
      return VarBstrFromR8(s.dblVal, lcid, flags, out);
    case VT_CY:
      return VarBstrFromCy(s.cyVal, lcid, flags, out);
    case VT_DECIMAL:
      return VarBstrFromDec(&s.decVal, lcid, flags, out);
    case VT_DATE:
      return VarBstrFromDate(s.date, lcid, flags, out);
    case VT_BOOL:
      // Without a word flag a boolean prints as the 16-bit integer it is: -1 or 0.
      if (wFlags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        return VarBstrFromBool(s.boolVal, lcid, flags, out);
      }
      return VarBstrFromI2(s.boolVal, lcid, flags, out);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT FromText(BSTR text, VARTYPE vt, LCID lcid, USHORT wFlags, VARIANT* out) {
  const ULONG flags = LocaleFlags(wFlags);
  HRESULT hr;
  switch (vt) {
    case VT_BOOL:
      hr = VarBoolFromStr(text, lcid, flags, &out->boolVal);
      break;
    case VT_DATE:
      hr = VarDateFromStr(text, lcid, flags, &out->date);
      break;
    default:
      return NumberFromText(text, lcid, flags, vt, out);
  }
  if (SUCCEEDED(hr)) out->vt = vt;
  return hr;
}

// The zero value of vt, as an empty source converts.
HRESULT ZeroOf(VARTYPE vt, VARIANT* out) {
  std::memset(static_cast<void*>(out), 0, sizeof(VARIANT));
  if (vt == VT_BSTR) {
    out->bstrVal = SysAllocStringLen(nullptr, 0);
    if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
  }
  out->vt = vt;
  return S_OK;
}

// REQUIRES: s holds a valid by-value vt; vt is convertible or a mismatch target.
HRESULT Convert(const VARIANT& s, VARTYPE vt, LCID lcid, USHORT wFlags, VARIANT* out) {
  const VARTYPE from = s.vt;
  // INT and UINT share their bits with the other 32-bit integers unchecked.
  if (Is32BitInteger(from) && Is32BitInteger(vt) &&
      (from == VT_INT || from == VT_UINT || vt == VT_INT || vt == VT_UINT)) {
    *out = s;
    out->vt = vt;
    return S_OK;
  }
  if (from == vt) return CopyIndirect(s, out);
  const bool object = from == VT_DISPATCH || from == VT_UNKNOWN;
  if (object && vt == VT_UNKNOWN) {  // an IDispatch is an IUnknown at the same address
    HRESULT hr = CopyIndirect(s, out);
    out->vt = VT_UNKNOWN;
    return hr;
  }
  if (ClassifyTarget(vt) != Target::kConvertible || object || from == VT_ERROR) {
    return DISP_E_TYPEMISMATCH;
  }
  if (vt == VT_NULL) return ZeroOf(VT_NULL, out);
  if (from == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY || from == VT_EMPTY) return ZeroOf(vt, out);
  if (vt == VT_BSTR) {
    BSTR text = nullptr;
    HRESULT hr = ToText(s, lcid, wFlags, &text);
    if (FAILED(hr)) return hr;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
  }
  if (from == VT_BSTR) return FromText(s.bstrVal, vt, lcid, wFlags, out);
  return NumericToVariant(s, vt, out);
}

}  // namespace
}  // namespace posix
}  // namespace wexl

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) {
  using namespace wexl::posix;
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if (ClassifyTarget(vt) == Target::kBad || !IsValidVariantType(pvarSrc->vt)) {
    return DISP_E_BADVARTYPE;
  }
  if ((pvarSrc->vt & VT_BYREF) && pvarSrc->byref == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&] {
    VARIANT result;
    HRESULT hr;
    if ((pvarSrc->vt & VT_BYREF) == 0) {
      // Convert only reads the source and builds the result apart from it.
      hr = Convert(*pvarSrc, vt, lcid, wFlags, &result);
    } else {
      VARIANT value;  // the source by value, owned here
      hr = CopyIndirect(*pvarSrc, &value);
      if (FAILED(hr)) return hr;
      hr = Convert(value, vt, lcid, wFlags, &result);
      VariantClear(&value);
    }
    return FAILED(hr) ? hr : ReplaceVariant(pvargDest, &result);
  });
}

// The calling thread's locale, so that a thread's conversions follow SetThreadLocale.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, GetThreadLocale(), wFlags, vt);
}

}  // extern "C"
