// VariantInit, VariantClear, VariantCopy and VariantCopyInd.
#include <cstring>

#include "platform/posix/convert_internal.h"
#include "wexlcalc/com.h"

namespace wexl {
namespace posix {
namespace {

// VT_VARIANT is left out because it is valid only with VT_BYREF. The unassigned value 15 falls
// between the two ranges and is refused.
bool IsScalarBase(VARTYPE base) {
  return (base >= VT_I2 && base <= VT_DECIMAL && base != VT_VARIANT) ||
         (base >= VT_I1 && base <= VT_UINT);
}

// IDispatch derives from IUnknown, so both payloads are handled through IUnknown.
IUnknown* AsUnknown(void* p) { return static_cast<IUnknown*>(p); }

// Copies by byte length, so embedded NULs and odd byte counts survive. A null text stays null and
// counts as success.
HRESULT DuplicateBstr(BSTR in, BSTR* out) {
  *out = nullptr;
  if (in == nullptr) return S_OK;
  *out = SysAllocStringByteLen(reinterpret_cast<const char*>(in), SysStringByteLen(in));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Deep copy of a by-value VARIANT of a valid vt.
HRESULT CopyByValue(const VARIANT& src, VARIANT* out) {
  // Copying the whole structure also carries a DECIMAL, which overlays the vt and reserved fields.
  // Pointers are shared until the lines below duplicate the text or add a reference.
  std::memcpy(static_cast<void*>(out), &src, sizeof(VARIANT));
  if (src.vt == VT_BSTR) return DuplicateBstr(src.bstrVal, &out->bstrVal);
  if ((src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) && src.byref != nullptr) {
    AsUnknown(src.byref)->AddRef();
  }
  return S_OK;
}

size_t PayloadSize(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    default:
      return 8;  // I8, UI8, R8, CY, DATE
  }
}

}  // namespace

bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  // Any flag bit makes vt differ from base, so arrays and vectors fail both tests; VT_BYREF is
  // accepted only on its own.
  if (vt == base) return base == VT_EMPTY || base == VT_NULL || IsScalarBase(base);
  if (vt == (VT_BYREF | base)) return base == VT_VARIANT || IsScalarBase(base);
  return false;
}

// Follows a reference to a VARIANT one level: the inner one may not be a reference itself, so the
// recursion ends after one step.
HRESULT CopyIndirect(const VARIANT& src, VARIANT* out) {
  if (!IsValidVariantType(src.vt)) return DISP_E_BADVARTYPE;
  if ((src.vt & VT_BYREF) == 0) return CopyByValue(src, out);
  if (src.byref == nullptr) return E_INVALIDARG;
  const VARTYPE base = src.vt & VT_TYPEMASK;
  VARIANT value;
  std::memset(static_cast<void*>(&value), 0, sizeof(value));
  switch (base) {
    case VT_VARIANT:
      if ((src.pvarVal->vt & VT_BYREF) != 0) return E_INVALIDARG;
      return CopyIndirect(*src.pvarVal, out);
    case VT_DECIMAL:
      // This assignment overwrites vt, which DECIMAL overlays, so vt must be set after the switch.
      value.decVal = *src.pdecVal;
      break;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // Fetches the pointer behind the reference; CopyByValue then makes the result own its text
      // or reference.
      value.byref = *static_cast<void* const*>(src.byref);
      value.vt = base;
      return CopyByValue(value, out);
    default:
      std::memcpy(&value.llVal, src.byref, PayloadSize(base));
      break;
  }
  value.vt = base;
  *out = value;
  return S_OK;
}

// Takes over fresh, which must be complete before dest is cleared, since the source may depend on
// dest. If dest has an invalid type, it stays unchanged and fresh is released.
HRESULT ReplaceVariant(VARIANT* dest, VARIANT* fresh) {
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(fresh);
    return hr;
  }
  *dest = *fresh;
  return S_OK;
}

}  // namespace posix
}  // namespace wexl

using wexl::posix::CopyIndirect;
using wexl::posix::IsValidVariantType;

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  // VT_EMPTY to VT_DATE by value: valid, and owning nothing (the usual result of a call).
  if (pvarg->vt < VT_BSTR) {
    pvarg->vt = VT_EMPTY;
    return S_OK;
  }
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // The exact comparisons skip VT_BYREF types: what they point to belongs to someone else, so only
  // vt is reset.
  if (pvarg->vt == VT_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->byref != nullptr) {
    wexl::posix::AsUnknown(pvarg->byref)->Release();
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy;
  const HRESULT hr = wexl::posix::CopyByValue(*pvargSrc, &copy);  // references stay so
  return FAILED(hr) ? hr : wexl::posix::ReplaceVariant(pvargDest, &copy);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (pvarDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  VARIANT copy;
  // Source and destination may be the same: a VT_I4 reference to 42 becomes a plain VT_I4 of 42 in
  // place.
  const HRESULT hr = CopyIndirect(*pvargSrc, &copy);
  return FAILED(hr) ? hr : wexl::posix::ReplaceVariant(pvarDest, &copy);
}

}  // extern "C"
