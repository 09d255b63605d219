// CWexlUtlCalc: the automation object of the calculator (coclass WexlUtlCalc).
#ifndef WEXLCALC_CALC_WEXL_UTL_CALC_INTERNAL_H_
#define WEXLCALC_CALC_WEXL_UTL_CALC_INTERNAL_H_

#include "server/com_object.h"
#include "wexlcalc/com.h"
#include "wexlcalc/export.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/wexl_utl_calc.h"

// The DISPIDs of server/WexlCalc.idl.
constexpr DISPID kDispidCalculate = 1;
constexpr DISPID kDispidGetCalcResult = 2;

// Owns one engine of precision 42 and scale 10. Answers IUnknown, IDispatch and
// IWexlUtlCalc, nothing else. Created by WexlCreateInstance<CWexlUtlCalc>, stand-alone or
// aggregated; lives in one single-threaded apartment.
//
// No C++ exception leaves it: an engine error is the failure HRESULT of its ZErr code
// (WEXL_E_CALC) from the interface's methods, and DISP_E_EXCEPTION with an EXCEPINFO from
// Invoke (bstrSource the operation, bstrDescription the message, scode that HRESULT). After a
// failed Calculate the engine is empty; after a failed GetCalcResult it is unchanged.
class CWexlUtlCalc : public CWexlObjectRoot, public IWexlUtlCalc {
 public:
  typedef IWexlUtlCalc PrimaryInterface;

  CWexlUtlCalc();
  virtual ~CWexlUtlCalc();

  // IUnknown, IDispatch and IWexlUtlCalc; E_NOINTERFACE for anything else.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);

  // IDispatch: one type information, that of IWexlUtlCalc; DISPIDs 1 (Calculate) and 2
  // (GetCalcResult); parameter names by position.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IWexlUtlCalc.
  HRESULT STDMETHODCALLTYPE Calculate(VARIANT P1, VARIANT P2, VARIANT P3, VARIANT P4, VARIANT P5,
                                      VARIANT P6, VARIANT P7) override;
  HRESULT STDMETHODCALLTYPE GetCalcResult(VARIANT Clear, VARIANT* ReturnVal) override;

 private:
  // REQUIRES: rgpArgs holds seven valid pointers, P1 first. The arguments are not changed.
  HRESULT DoCalculate(VARIANT* const* rgpArgs, EXCEPINFO* pExcepInfo);
  // REQUIRES: pClear is valid. pClear is not changed.
  HRESULT DoGetCalcResult(const VARIANT* pClear, VARIANT* pResult, EXCEPINFO* pExcepInfo);

  ZUtlCalc m_calc;
};

// The value of src by value in dst, widened for the engine; a text longer than one byte
// becomes currency where the platform reads it as such. Every conversion is in the calling
// thread's locale (GetThreadLocale()), whatever the user's default is:
//   VT_I2 7 -> VT_I4 7          VT_UI1, VT_UI2, VT_UI4 -> VT_I4      VT_R4 2.5 -> VT_R8 2.5
//   VT_BSTR "12.5" -> VT_CY 12.5    VT_BSTR "+" -> VT_BSTR "+"    VT_BSTR "abc" -> VT_BSTR
//   VT_BYREF | VT_I2 -> VT_I4 (by value)    VT_BYREF | VT_VARIANT -> the variant it points to
//   VT_BYREF | VT_VARIANT -> VT_BYREF | VT_VARIANT -> VT_I4 3 -> VT_I4 3 (the platform takes
//   the second link; a reference behind it, a third link or VT_BYREF | VT_I4, is refused with
//   E_INVALIDARG on every system, by the object itself where the system would read it)
//   VT_UI4 3000000000 -> VT_UI4 3000000000 (beyond VT_I4, so it keeps its type)
// Anything else is copied as it is. dst is cleared first. Returns S_OK, or the failure of the
// conversion that gives the value (DISP_E_BADVARTYPE for a type the platform refuses,
// DISP_E_TYPEMISMATCH for a reference to nothing, E_OUTOFMEMORY): then dst holds no argument.
// Exported for the tests that hold it to its rules.
WEXL_API HRESULT NormalizeArgument(const VARIANT* src, VARIANT* dst);

#endif  // WEXLCALC_CALC_WEXL_UTL_CALC_INTERNAL_H_
