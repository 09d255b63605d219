// Helpers for tests that drive the calculator as an automation client does.
#ifndef WEXLCALC_SERVER_COM_TEST_UTIL_H_
#define WEXLCALC_SERVER_COM_TEST_UTIL_H_

#include <string>
#include <vector>

#include "wexlcalc/colevariant.h"
#include "wexlcalc/com.h"
#include "wexlcalc/wexl_utl_calc.h"
#include "wexlcalc/zbytestring.h"

// What one IDispatch::Invoke answered; the EXCEPINFO texts are copied and freed.
struct WexlInvokeResult {
  HRESULT hr = S_OK;
  COleVariant result;
  std::string strSource;
  std::string strDescription;
  SCODE scode = S_OK;
  UINT uArgErr = 0;
};

inline std::string WexlTestUtf8(BSTR bstr) {
  char* p = ZGetZBstrFromWBstr(bstr, 0);
  std::string s(p != nullptr ? p : "", ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return s;
}

// Calls dispid with args in their natural order (P1 first), as a client passes them: reversed
// in rgvarg, the named ones (named[i] for the last named.size() args) first.
inline WexlInvokeResult WexlTestInvoke(IDispatch* pDispatch, DISPID dispid,
                                       const std::vector<COleVariant>& args,
                                       WORD wFlags = DISPATCH_METHOD,
                                       std::vector<DISPID> named = {}) {
  std::vector<VARIANT> rgvarg;
  const size_t cPositional = args.size() - named.size();
  for (size_t i = 0; i < named.size(); ++i) rgvarg.push_back(args[cPositional + i]);
  for (size_t i = cPositional; i-- > 0;) rgvarg.push_back(args[i]);
  DISPPARAMS params = {rgvarg.empty() ? nullptr : rgvarg.data(),
                       named.empty() ? nullptr : named.data(), static_cast<UINT>(args.size()),
                       static_cast<UINT>(named.size())};
  WexlInvokeResult out;
  EXCEPINFO excep = {};
  VARIANT result;
  VariantInit(&result);
  out.hr = pDispatch->Invoke(dispid, IID_NULL, 0, wFlags, &params, &result, &excep, &out.uArgErr);
  out.result = result;
  VariantClear(&result);
  out.strSource = WexlTestUtf8(excep.bstrSource);
  out.strDescription = WexlTestUtf8(excep.bstrDescription);
  out.scode = excep.scode;
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return out;
}

// The calculator created through the module's class object, as IDispatch.
inline IDispatch* WexlTestCreateCalculator() {
  IClassFactory* pFactory = nullptr;
  if (FAILED(DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory,
                               reinterpret_cast<void**>(&pFactory)))) {
    return nullptr;
  }
  IDispatch* pDispatch = nullptr;
  pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pDispatch));
  pFactory->Release();
  return pDispatch;
}

inline COleVariant WexlTestVariant(VARTYPE vt, LONGLONG nValue) {
  COleVariant v;
  v.vt = vt;
  v.llVal = nValue;
  return v;
}

#endif  // WEXLCALC_SERVER_COM_TEST_UTIL_H_
