/*
 * Extends the system's VARIANT functions with VT_ZBSTR, a byte string that they do not know. The
 * free functions handle that type themselves and pass other types on; conversions from or to it go
 * through a VT_BSTR. Results are built in a local VARIANT and then moved into the destination, so
 * a conversion may write over its own source. ZOleVariant is a VARIANT that owns its contents and
 * copies, clears and converts through these functions.
 */
#include "wexlcalc/zolevariant.h"

#include <cstring>
#include <new>

#include "platform/decimal_range.h"
#include "wexlcalc/zbytestring.h"

namespace {

// Some system headers declare the source arguments without const; they are only read.
VARIANTARG* AsArg(const VARIANT* pVar) { return const_cast<VARIANTARG*>(pVar); }

// VariantInit sets the type only; the payload is zeroed too, so that no stale pointer or
// uninitialised byte is ever read or copied.
void InitEmpty(VARIANT* pVar) {
  std::memset(static_cast<void*>(pVar), 0, sizeof(VARIANT));
  VariantInit(pVar);
}

const char* ZBstrText(const VARIANT* pVar) { return pVar->pcVal ? pVar->pcVal : ""; }

// Moves a finished result into pDest, releasing what pDest held.
void Install(VARIANT* pDest, VARIANT* pResult) {
  // The bytes change owner here, so pResult is emptied afterwards; otherwise both would free the
  // same string.
  ZVariantClear(pDest);
  std::memcpy(static_cast<void*>(pDest), pResult, sizeof(VARIANT));
  InitEmpty(pResult);
}

}  // namespace

HRESULT ZVariantClear(VARIANT* pVar) {
  if (pVar->vt != VT_ZBSTR) return VariantClear(pVar);
  ZBinSysFreeString(pVar->pcVal);
  InitEmpty(pVar);
  return S_OK;
}

// A failed copy leaves pDest cleared, not with its old value. A null byte string is copied as null
// and keeps its type.
HRESULT ZVariantCopy(VARIANT* pDest, const VARIANT* pSrc) {
  if (pDest == pSrc) return S_OK;
  VARIANT result;
  InitEmpty(&result);
  if (pSrc->vt == VT_ZBSTR) {
    if (pSrc->pcVal != nullptr) {
      result.pcVal = ZBinSysAllocStringByteLen(pSrc->pcVal, ZBinSysStringByteLen(pSrc->pcVal));
      if (result.pcVal == nullptr) {
        ZVariantClear(pDest);
        return E_OUTOFMEMORY;
      }
    }
    result.vt = VT_ZBSTR;
  } else {
    HRESULT hr = VariantCopy(&result, AsArg(pSrc));
    if (FAILED(hr)) {
      ZVariantClear(pDest);
      return hr;
    }
  }
  Install(pDest, &result);
  return S_OK;
}

// Unlike a failed copy, a failed conversion leaves pDest as it was, because the steps below work
// on locals until Install.
HRESULT ZVariantChangeType(VARIANT* pDest, const VARIANT* pSrc, USHORT wFlags, VARTYPE vt,
                           void* /*pErr*/) {
  if (WexlIsMalformedDecimal(pSrc)) return E_INVALIDARG;
  const LCID lcid = GetThreadLocale();
  VARIANT wide;  // the VT_BSTR stage of a conversion from or to type 115
  InitEmpty(&wide);
  VARIANT result;
  InitEmpty(&result);
  HRESULT hr = S_OK;
  const VARIANT* pFrom = pSrc;
  if (pSrc->vt == VT_ZBSTR) {
    // The exception: when memory runs out, ZVariantCopy clears pDest.
    if (vt == VT_ZBSTR) return ZVariantCopy(pDest, pSrc);
    wide.bstrVal = ZGetWBstrFromZBstr(ZBstrText(pSrc), -1);
    if (wide.bstrVal == nullptr) return E_OUTOFMEMORY;
    wide.vt = VT_BSTR;
    pFrom = &wide;
  }
  if (vt == VT_ZBSTR) {
    // A VT_I4 of 7 first becomes the BSTR "7", then the byte string "7"; the BSTR is freed only
    // after it has been read.
    hr = VariantChangeTypeEx(&result, AsArg(pFrom), lcid, wFlags, VT_BSTR);
    if (SUCCEEDED(hr)) {
      char* pBytes = ZGetZBstrFromWBstr(result.bstrVal ? result.bstrVal : OLESTR(""), 0);
      VariantClear(&result);
      if (pBytes == nullptr) {
        hr = E_OUTOFMEMORY;
      } else {
        result.vt = VT_ZBSTR;
        result.pcVal = pBytes;
      }
    }
  } else {
    hr = VariantChangeTypeEx(&result, AsArg(pFrom), lcid, wFlags, vt);
  }
  // wide has a type only when the source was a byte string, and pFrom points to it until the
  // conversion is done.
  if (wide.vt != VT_EMPTY) VariantClear(&wide);
  if (FAILED(hr)) {
    ZVariantClear(&result);
    return hr;
  }
  Install(pDest, &result);
  return hr;
}

ZOleVariant::ZOleVariant() { InitEmpty(this); }

ZOleVariant::ZOleVariant(LONG lSrc, VARTYPE vtSrc) {
  InitEmpty(this);
  if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    // Any nonzero value, such as 5, becomes VARIANT_TRUE (-1).
    boolVal = lSrc ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    // Other requested types are not kept: VT_I2 also gives a VT_I4.
    vt = vtSrc == VT_ERROR ? VT_ERROR : VT_I4;
    lVal = lSrc;
  }
}

ZOleVariant::ZOleVariant(double dblSrc) {
  InitEmpty(this);
  vt = VT_R8;
  dblVal = dblSrc;
}

ZOleVariant::ZOleVariant(const ZString& strSrc, VARTYPE vtSrc) {
  InitEmpty(this);
  SetText(strSrc, strSrc.GetLength(), vtSrc);
}

ZOleVariant::ZOleVariant(const char* pszSrc, VARTYPE vtSrc) {
  InitEmpty(this);
  if (pszSrc == nullptr) pszSrc = "";
  SetText(pszSrc, static_cast<int>(std::strlen(pszSrc)), vtSrc);
}

ZOleVariant::ZOleVariant(const ZOleCurrency& curSrc) {
  InitEmpty(this);
  vt = VT_CY;
  cyVal = curSrc.m_cur;
}

ZOleVariant::ZOleVariant(const DECIMAL& decSrc) {
  InitEmpty(this);
  decVal = decSrc;
  vt = VT_DECIMAL;  // shares its bytes with decVal.wReserved
}

ZOleVariant::ZOleVariant(const VARIANT& varSrc) {
  // The assignment releases what this object held, so it must find an empty VARIANT, not
  // uninitialised bytes.
  InitEmpty(this);
  *this = varSrc;
}

ZOleVariant::ZOleVariant(const ZOleVariant& varSrc)
    : ZOleVariant(static_cast<const VARIANT&>(varSrc)) {}

ZOleVariant::~ZOleVariant() { Clear(); }

ZOleVariant& ZOleVariant::operator=(const VARIANT& varSrc) {
  // Only lack of memory throws; after another copy failure this object is left cleared.
  if (ZVariantCopy(this, &varSrc) == E_OUTOFMEMORY) throw std::bad_alloc();
  return *this;
}

ZOleVariant& ZOleVariant::operator=(const ZOleVariant& varSrc) {
  // The cast selects the VARIANT overload; without it this operator would call itself endlessly.
  return *this = static_cast<const VARIANT&>(varSrc);
}

void ZOleVariant::Clear() { ZVariantClear(this); }

HRESULT ZOleVariant::ChangeType(VARTYPE vtNew, const VARIANT* pSrc) {
  // A null pSrc converts this object in place.
  return ZVariantChangeType(this, pSrc ? pSrc : this, 0, vtNew, nullptr);
}

const char* ZOleVariant::GetZBstr() const { return vt == VT_ZBSTR ? ZBstrText(this) : nullptr; }

// Needs an empty object, since the old payload is overwritten without being freed. The type is set
// only once the allocation has succeeded.
void ZOleVariant::SetText(const char* pszText, int nLength, VARTYPE vtSrc) {
  if (vtSrc == VT_ZBSTR) {
    pcVal = ZBinSysAllocStringByteLen(pszText, static_cast<UINT>(std::strlen(pszText)));
    if (pcVal == nullptr) throw std::bad_alloc();
    vt = VT_ZBSTR;
  } else {
    bstrVal = ZGetWBstrFromZBstr(pszText, nLength);
    if (bstrVal == nullptr) throw std::bad_alloc();
    vt = VT_BSTR;
  }
}
