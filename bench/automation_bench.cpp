// The automation road: Calculate(2, 3, "+") and GetCalcResult(True) through IDispatch::Invoke on
// one calculator object, as a script client makes them; reports the time per expression.
#include <benchmark/benchmark.h>

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

void BM_AutomationExpression(benchmark::State& state) {
  IClassFactory* pFactory = nullptr;
  IDispatch* pCalc = nullptr;
  if (FAILED(DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory,
                               reinterpret_cast<void**>(&pFactory))) ||
      FAILED(pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pCalc)))) {
    if (pFactory != nullptr) pFactory->Release();
    state.SkipWithError("cannot create the calculator");
    return;
  }
  pFactory->Release();
  OLECHAR szCalculate[] = u"Calculate";
  OLECHAR szGetCalcResult[] = u"GetCalcResult";
  LPOLESTR names[] = {szCalculate, szGetCalcResult};
  DISPID dispids[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (FAILED(pCalc->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &dispids[i]))) {
      pCalc->Release();
      state.SkipWithError("the calculator has no Calculate or GetCalcResult");
      return;
    }
  }

  // Arguments in rgvarg run from the last to the first.
  VARIANT calcArgs[3];
  for (VARIANT& v : calcArgs) VariantInit(&v);
  calcArgs[0].vt = VT_BSTR;
  calcArgs[0].bstrVal = SysAllocString(u"+");
  calcArgs[1].vt = VT_I4;
  calcArgs[1].lVal = 3;
  calcArgs[2].vt = VT_I4;
  calcArgs[2].lVal = 2;
  VARIANT clearArg;
  VariantInit(&clearArg);
  clearArg.vt = VT_BOOL;
  clearArg.boolVal = VARIANT_TRUE;
  DISPPARAMS calcParams = {calcArgs, nullptr, 3, 0};
  DISPPARAMS resultParams = {&clearArg, nullptr, 1, 0};

  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = pCalc->Invoke(dispids[0], IID_NULL, 0, DISPATCH_METHOD, &calcParams, &result,
                               nullptr, nullptr);
    VariantClear(&result);
    if (SUCCEEDED(hr)) {
      hr = pCalc->Invoke(dispids[1], IID_NULL, 0, DISPATCH_METHOD, &resultParams, &result, nullptr,
                         nullptr);
    }
    if (FAILED(hr) || result.vt != VT_CY || result.cyVal.int64 != 50000) {
      state.SkipWithError("the calculator did not answer 5");
      break;
    }
    VariantClear(&result);
  }
  state.SetItemsProcessed(state.iterations());
  VariantClear(&calcArgs[0]);
  pCalc->Release();
}
BENCHMARK(BM_AutomationExpression)->Name("Automation/CalculateAndResult");

}  // namespace
