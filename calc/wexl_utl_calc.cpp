#include "calc/wexl_utl_calc_internal.h"

#include <new>
#include <optional>

#include "server/com_exception.h"
#include "server/dispatch.h"
#include "server/module_platform.h"
#include "server/type_library.h"
#include "server/wexl_calc_app.h"
#include "wexlcalc/colevariant.h"

namespace {

constexpr int kCalcArgs = 7;

VARTYPE WidenedType(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
      return VT_I4;
    case VT_R4:
      return VT_R8;
    default:
      return vt;
  }
}

// Whether a BSTR's text (up to its NUL) takes more than one byte in 8-bit form: any
// character beyond ASCII takes two or more, so only "" and one ASCII character do not.
bool LongerThanOneByte(BSTR bstr) {
  return bstr != nullptr && bstr[0] != 0 && (bstr[0] >= 0x80 || bstr[1] != 0);
}

// Every conversion of an argument reads and writes in the calling thread's locale, the one
// whose decimal separator the engine swaps when it reads the value's text: a plain
// VariantChangeType would use the user's default locale on Windows, and a host that sets
// another thread locale would see its numbers refused.
HRESULT ChangeType(VARIANT* pDest, const VARIANT* pSrc, VARTYPE vt) {
  return VariantChangeTypeEx(pDest, pSrc, GetThreadLocale(), 0, vt);
}

// Clear as the engine's flag: a boolean (also by reference) as it is, anything else as it
// converts to one; a value that does not convert keeps the engine (false).
bool ClearFlag(const VARIANT* pClear) {
  if (pClear->vt == VT_BOOL) return pClear->boolVal != VARIANT_FALSE;
  if (pClear->vt == (VT_BYREF | VT_BOOL)) {
    return pClear->pboolVal != nullptr && *pClear->pboolVal != VARIANT_FALSE;
  }
  VARIANT flag;
  VariantInit(&flag);
  const bool bClear = SUCCEEDED(ChangeType(&flag, pClear, VT_BOOL)) && flag.vt == VT_BOOL &&
                      flag.boolVal != VARIANT_FALSE;
  VariantClear(&flag);
  return bClear;
}

// A by-value variant of these types owns nothing: converting it to its own type is a copy of
// its bytes.
bool IsPlainValue(VARTYPE vt) {
  switch (vt) {
    case VT_I4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// What VariantInit makes of v, without the call on the road of every expression.
void EmptyVariant(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

// The VARIANT whose bytes NormalizeArgument would copy into its destination unchanged (by
// value, nothing widened, no text made currency), or null.
const VARIANT* AsNormalized(const VARIANT* src) {
  if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal != nullptr) src = src->pvarVal;
  if (IsPlainValue(src->vt)) return src;
  if (src->vt == VT_BSTR && !LongerThanOneByte(src->bstrVal)) return src;
  return nullptr;
}

}  // namespace

HRESULT NormalizeArgument(const VARIANT* src, VARIANT* dst) {
  if (dst->vt != VT_EMPTY) VariantClear(dst);  // an empty one has nothing to release
  if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal != nullptr) src = src->pvarVal;
  if (IsPlainValue(src->vt) && dst->vt == VT_EMPTY) {  // what the conversion would do
    *dst = *src;
    return S_OK;
  }
  const VARTYPE vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  const VARTYPE vtTarget = WidenedType(vt);
  const HRESULT hr = ChangeType(dst, src, vtTarget);
  // Out of memory the argument is lost (dst stays empty and would end the list, or keeps a
  // text the engine reads by other rules): that is no conversion outcome to go on with.
  if (hr == E_OUTOFMEMORY) return hr;
  // A value that the wider type cannot hold (VT_UI4 above 2^31 - 1) would leave dst empty and
  // silently end the argument list; it goes on in its own type, read through its text.
  if (FAILED(hr) && vtTarget != vt && ChangeType(dst, src, vt) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  if (dst->vt == VT_BSTR && LongerThanOneByte(dst->bstrVal) &&
      ChangeType(dst, dst, VT_CY) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  return hr;
}

CWexlUtlCalc::CWexlUtlCalc() : m_calc(42, 10) {}

CWexlUtlCalc::~CWexlUtlCalc() = default;

HRESULT CWexlUtlCalc::InternalQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWexlUtlCalc) {
    IWexlUtlCalc* pThis = this;
    *ppv = pThis;
    pThis->AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CWexlUtlCalc::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT CWexlUtlCalc::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_POINTER;
  *ppTInfo = nullptr;
  if (iTInfo != 0) return DISP_E_BADINDEX;
  return WexlLoadTypeInfo(IID_IWexlUtlCalc, ppTInfo);
}

HRESULT CWexlUtlCalc::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/,
                                    DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr;
  if (WexlTypeInfoGetIDsOfNames(IID_IWexlUtlCalc, rgszNames, cNames, rgDispId, &hr)) return hr;
  return WexlDispGetIDsOfNames(*kWexlTypeLib.pInterface, rgszNames, cNames, rgDispId);
}

HRESULT CWexlUtlCalc::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr;
  IWexlUtlCalc* pThis = this;
  if (WexlTypeInfoInvoke(IID_IWexlUtlCalc, pThis, dispIdMember, wFlags, pDispParams, pVarResult,
                         pExcepInfo, puArgErr, &hr)) {
    return hr;
  }
  const WexlMethodInfo* pMethod = WexlDispFindMethod(*kWexlTypeLib.pInterface, dispIdMember);
  if (pMethod == nullptr) return DISP_E_MEMBERNOTFOUND;
  VARIANT missing;
  VARIANT* rgpArgs[kWexlMaxParams];
  hr = WexlDispBindArguments(*pMethod, wFlags, pDispParams, &missing, rgpArgs, puArgErr);
  if (FAILED(hr)) return hr;

  if (dispIdMember == kDispidCalculate) {
    hr = DoCalculate(rgpArgs, pExcepInfo);
    if (SUCCEEDED(hr) && pVarResult != nullptr) EmptyVariant(pVarResult);
  } else if (dispIdMember == kDispidGetCalcResult) {
    VARIANT result;
    hr = DoGetCalcResult(rgpArgs[0], &result, pExcepInfo);
    if (SUCCEEDED(hr) && pVarResult != nullptr) *pVarResult = result;
  } else {
    return DISP_E_MEMBERNOTFOUND;
  }
  // The methods fail only with an engine error, which pExcepInfo describes when given.
  if (FAILED(hr) && pExcepInfo != nullptr) return DISP_E_EXCEPTION;
  return hr;
}

HRESULT CWexlUtlCalc::Calculate(VARIANT P1, VARIANT P2, VARIANT P3, VARIANT P4, VARIANT P5,
                                VARIANT P6, VARIANT P7) {
  VARIANT* const rgpArgs[kCalcArgs] = {&P1, &P2, &P3, &P4, &P5, &P6, &P7};
  return DoCalculate(rgpArgs, nullptr);
}

HRESULT CWexlUtlCalc::GetCalcResult(VARIANT Clear, VARIANT* ReturnVal) {
  return DoGetCalcResult(&Clear, ReturnVal, nullptr);
}

HRESULT CWexlUtlCalc::DoCalculate(VARIANT* const* rgpArgs, EXCEPINFO* pExcepInfo) {
  // All seven are normalised before the engine sees the first. One that normalising would only
  // copy (a value that owns nothing, a text of one byte or none: an operator, a digit) is read
  // where it is, by value, which the engine does without changing it; the others are made in
  // temporaries, released on every path. Then the engine's Calc, argument by argument.
  std::optional<COleVariant> temps[kCalcArgs];
  VARIANT* args[kCalcArgs];
  try {
    for (int i = 0; i < kCalcArgs; ++i) {
      if (const VARIANT* pSame = AsNormalized(rgpArgs[i])) {
        args[i] = const_cast<VARIANT*>(pSame);
      } else {
        args[i] = &temps[i].emplace();
        // Other conversion failures are the engine's to judge; this one would change the
        // result.
        if (NormalizeArgument(rgpArgs[i], args[i]) == E_OUTOFMEMORY) throw std::bad_alloc();
      }
    }
    int nIntegerText = -1;
    for (int i = 0; i < kCalcArgs;) {
      // An omitted argument (VT_ERROR) or an empty one ends the list, as the engine would say.
      if (args[i]->vt == VT_ERROR || args[i]->vt == VT_EMPTY) break;
      const int n =
          m_calc.AddArgument(args[i], i + 1 < kCalcArgs ? args[i + 1] : nullptr, &nIntegerText);
      if (n == 0) break;
      i += n;
    }
  } catch (...) {
    m_calc.ClearCalculator();
    return WexlHResultFromCurrentException(pExcepInfo);
  }
  return S_OK;
}

HRESULT CWexlUtlCalc::DoGetCalcResult(const VARIANT* pClear, VARIANT* pResult,
                                      EXCEPINFO* pExcepInfo) {
  if (pResult == nullptr) return E_POINTER;
  EmptyVariant(pResult);
  try {
    const CY cy = m_calc.GetCalcResult(ClearFlag(pClear) ? 1 : 0);
    pResult->vt = VT_CY;
    pResult->cyVal = cy;
  } catch (...) {
    return WexlHResultFromCurrentException(pExcepInfo);
  }
  return S_OK;
}

HRESULT WexlCreateUtlCalc(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  return WexlCreateInstance<CWexlUtlCalc>(pUnkOuter, riid, ppv);
}
