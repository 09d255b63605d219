#include "calc/wexl_utl_calc_internal.h"

#include <new>

#include "server/com_exception.h"
#include "server/dispatch.h"
#include "server/module_platform.h"
#include "server/type_library.h"
#include "server/wexl_calc_app.h"
#include "wexlcalc/colevariant.h"
#include "wexlcalc/zerr.h"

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

// Whether v is a VT_BYREF | VT_VARIANT whose target is itself by reference. The platform's
// conversion follows such a link and refuses the reference behind it with E_INVALIDARG, as
// VariantCopyInd does, but not every system looks before it reads: Wine's reads through it,
// also through a null pointer. The object refuses it itself, so that every system answers
// alike.
bool IsLinkToReference(const VARIANT* v) {
  return v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr &&
         (v->pvarVal->vt & VT_BYREF) != 0;
}

// Clear as the engine's flag: a boolean (also by reference) as it is, anything else as it
// converts to one; a value that does not convert keeps the engine (false).
bool ClearFlag(const VARIANT* pClear) {
  if (pClear->vt == VT_BOOL) return pClear->boolVal != VARIANT_FALSE;
  if (pClear->vt == (VT_BYREF | VT_BOOL)) {
    return pClear->pboolVal != nullptr && *pClear->pboolVal != VARIANT_FALSE;
  }
  if (IsLinkToReference(pClear)) return false;  // the platform's refusal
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

// The temporaries DoCalculate makes arguments in: only those taken are initialised and
// released, since most expressions need none.
class ArgumentTemps {
 public:
  ArgumentTemps() = default;
  ArgumentTemps(const ArgumentTemps&) = delete;
  ArgumentTemps& operator=(const ArgumentTemps&) = delete;
  ~ArgumentTemps() {
    for (int i = 0; m_nTaken != 0; ++i, m_nTaken >>= 1) {
      if ((m_nTaken & 1) != 0 && m_temps[i].vt != VT_EMPTY) VariantClear(&m_temps[i]);
    }
  }
  // The empty temporary of argument i (0 to kCalcArgs - 1), taken once.
  VARIANT* Take(int i) {
    VariantInit(&m_temps[i]);
    m_nTaken |= 1u << i;
    return &m_temps[i];
  }

 private:
  VARIANT m_temps[kCalcArgs];
  unsigned m_nTaken = 0;
};

}  // namespace

HRESULT NormalizeArgument(const VARIANT* src, VARIANT* dst) {
  if (dst->vt != VT_EMPTY) VariantClear(dst);  // an empty one has nothing to release
  if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal != nullptr) src = src->pvarVal;
  if (IsLinkToReference(src)) return E_INVALIDARG;     // the platform's refusal
  if (IsPlainValue(src->vt) && dst->vt == VT_EMPTY) {  // what the conversion would do
    *dst = *src;
    return S_OK;
  }
  VARTYPE vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  // The second link of a chain (a reference to a VARIANT that refers to a VARIANT): the
  // platform follows it as far as it follows references, and what it finds there is the value
  // to widen. A third link it refuses itself.
  if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal != nullptr) {
    vt = static_cast<VARTYPE>(src->pvarVal->vt & ~VT_BYREF);
  }
  const VARTYPE vtTarget = WidenedType(vt);
  HRESULT hr = ChangeType(dst, src, vtTarget);
  // A value that the wider type cannot hold (VT_UI4 above 2^31 - 1) goes on in its own type,
  // read through its text.
  if (FAILED(hr) && hr != E_OUTOFMEMORY && vtTarget != vt) hr = ChangeType(dst, src, vt);
  if (FAILED(hr)) return hr;
  // A text the platform does not read as currency stays a text, for the engine to parse.
  if (dst->vt == VT_BSTR && LongerThanOneByte(dst->bstrVal) &&
      ChangeType(dst, dst, VT_CY) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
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
  // Our own table on every system: a system's type information also names IDispatch's own
  // members, and not every one checks its pointers.
  return WexlDispGetIDsOfNames(*kWexlTypeLib.pInterface, rgszNames, cNames, rgDispId);
}

HRESULT CWexlUtlCalc::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags,
                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                             UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Every promise about the member, the flags, the pointers, the counts and the named
  // arguments is kept here, before any system call: a system's type information may check
  // less. What is left for it (where it serves the call) is finding the slot.
  const WexlMethodInfo* pMethod = WexlDispFindMethod(*kWexlTypeLib.pInterface, dispIdMember);
  if (pMethod == nullptr) return DISP_E_MEMBERNOTFOUND;
  VARIANT missing;
  VARIANT* rgpArgs[kWexlMaxParams];
  HRESULT hr = WexlDispBindArguments(*pMethod, wFlags, pDispParams, &missing, rgpArgs, puArgErr);
  if (FAILED(hr)) return hr;
  IWexlUtlCalc* pThis = this;
  if (WexlTypeInfoInvoke(IID_IWexlUtlCalc, pThis, dispIdMember, wFlags, pDispParams, pVarResult,
                         pExcepInfo, puArgErr, &hr)) {
    // Calculate has no result: the result VARIANT is empty after it, as where the object calls
    // its methods itself (a system's type information may leave what the caller had there).
    if (SUCCEEDED(hr) && dispIdMember == kDispidCalculate && pVarResult != nullptr) {
      EmptyVariant(pVarResult);
    }
    return hr;
  }

  if (dispIdMember == kDispidCalculate) {
    hr = DoCalculate(rgpArgs, pExcepInfo);
    if (SUCCEEDED(hr) && pVarResult != nullptr) EmptyVariant(pVarResult);
  } else if (dispIdMember == kDispidGetCalcResult) {
    VARIANT result;
    hr = DoGetCalcResult(rgpArgs[0], &result, pExcepInfo);
    // Empty after a failure, as a system's type information leaves it.
    if (pVarResult != nullptr) *pVarResult = result;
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
  // The arguments are normalised before the engine sees the first. One that normalising would
  // only copy (a value that owns nothing, a text of one byte or none: an operator, a digit) is
  // read where it is, by value, which the engine does without changing it; the others are made
  // in temporaries, released on every path. Then the engine's Calc, argument by argument.
  //
  // An argument that does not convert is no value to go on with, nor the end of the list: the
  // engine, when it comes to it, fails with its error for a value it cannot read, carrying the
  // platform's HRESULT. Normalising stops there, since the engine never reads past it.
  ArgumentTemps temps;
  VARIANT* args[kCalcArgs];
  try {
    int nArgs = 0;
    HRESULT hrRefused = S_OK;
    for (; nArgs < kCalcArgs; ++nArgs) {
      if (const VARIANT* pSame = AsNormalized(rgpArgs[nArgs])) {
        args[nArgs] = const_cast<VARIANT*>(pSame);
        continue;
      }
      args[nArgs] = temps.Take(nArgs);
      const HRESULT hr = NormalizeArgument(rgpArgs[nArgs], args[nArgs]);
      if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
      if (FAILED(hr)) {
        hrRefused = hr;
        break;
      }
    }
    int nIntegerText = -1;
    for (int i = 0; i < nArgs;) {
      // Only an omitted argument (VT_ERROR) or an empty one ends the list.
      const VARTYPE vt = args[i]->vt;
      if (vt == VT_ERROR || vt == VT_EMPTY) return S_OK;
      const int n =
          m_calc.AddArgument(args[i], i + 1 < nArgs ? args[i + 1] : nullptr, &nIntegerText);
      // The engine takes any other VT_ERROR or VT_EMPTY (an array of errors, which the platform
      // may hold) for absent too: that is no value either.
      if (n == 0) {
        hrRefused = DISP_E_TYPEMISMATCH;
        break;
      }
      i += n;
    }
    if (FAILED(hrRefused)) {
      ZThrowStatusError(ZErr::kCalcError, "ZUtlCalc::FromVariant", hrRefused, "Input Value");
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
