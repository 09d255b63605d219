// One expression through IDispatch::Invoke as a script client makes it: Calculate(2, 3, "+")
// and GetCalcResult(True) on one calculator object. The timing benchmark and the instruction
// row run the same calls.
#ifndef WEXLCALC_BENCH_AUTOMATION_EXPRESSION_H_
#define WEXLCALC_BENCH_AUTOMATION_EXPRESSION_H_

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace wexlcalc_bench {

class AutomationExpression {
 public:
  AutomationExpression() {
    // Arguments in rgvarg run from the last to the first.
    for (VARIANT& v : m_calcArgs) VariantInit(&v);
    m_calcArgs[0].vt = VT_BSTR;
    m_calcArgs[0].bstrVal = SysAllocString(u"+");
    m_calcArgs[1].vt = VT_I4;
    m_calcArgs[1].lVal = 3;
    m_calcArgs[2].vt = VT_I4;
    m_calcArgs[2].lVal = 2;
    VariantInit(&m_clearArg);
    m_clearArg.vt = VT_BOOL;
    m_clearArg.boolVal = VARIANT_TRUE;
  }
  ~AutomationExpression() {
    VariantClear(&m_calcArgs[0]);
    if (m_pCalc != nullptr) m_pCalc->Release();
  }
  AutomationExpression(const AutomationExpression&) = delete;
  AutomationExpression& operator=(const AutomationExpression&) = delete;

  // Creates the calculator and looks up both methods; returns why it could not, or nullptr.
  const char* Open() {
    IClassFactory* pFactory = nullptr;
    if (FAILED(DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory,
                                 reinterpret_cast<void**>(&pFactory))) ||
        FAILED(
            pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&m_pCalc)))) {
      if (pFactory != nullptr) pFactory->Release();
      return "cannot create the calculator";
    }
    pFactory->Release();
    OLECHAR szCalculate[] = u"Calculate";
    OLECHAR szGetCalcResult[] = u"GetCalcResult";
    LPOLESTR names[] = {szCalculate, szGetCalcResult};
    for (int i = 0; i < 2; ++i) {
      if (FAILED(m_pCalc->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &m_dispids[i]))) {
        return "the calculator has no Calculate or GetCalcResult";
      }
    }
    return nullptr;
  }

  // One expression; true when the result is the currency 5.
  bool Run() {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = m_pCalc->Invoke(m_dispids[0], IID_NULL, 0, DISPATCH_METHOD, &m_calcParams, &result,
                                 nullptr, nullptr);
    VariantClear(&result);
    if (SUCCEEDED(hr)) {
      hr = m_pCalc->Invoke(m_dispids[1], IID_NULL, 0, DISPATCH_METHOD, &m_resultParams, &result,
                           nullptr, nullptr);
    }
    const bool bFive = SUCCEEDED(hr) && result.vt == VT_CY && result.cyVal.int64 == 50000;
    VariantClear(&result);
    return bFive;
  }

 private:
  IDispatch* m_pCalc = nullptr;
  DISPID m_dispids[2] = {};
  VARIANT m_calcArgs[3];
  VARIANT m_clearArg;
  DISPPARAMS m_calcParams = {m_calcArgs, nullptr, 3, 0};
  DISPPARAMS m_resultParams = {&m_clearArg, nullptr, 1, 0};
};

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_AUTOMATION_EXPRESSION_H_
