// The calculator's roads without a peer: the engine on "a b +" with the exact text of the
// result, and one expression through IDispatch::Invoke as a script client makes it.
#include <cstring>

#include "bench/instructions/meter.h"
#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

constexpr long kOps = 20000;

void CalcAddOurs(Meter& meter) {
  ZUtlCalc calc;
  COleVariant a("12345.6789"), b("0.1234567891"), o("+");
  calc.Calc(&a, &b, &o, nullptr, nullptr, nullptr, nullptr);
  Expect(std::strcmp(calc.DiagInfo(FALSE, FALSE), "12345.8023567891") == 0,
         "the calculator does not add");
  calc.ClearCalculator();
  meter.Measure(kOps, [&] {
    calc.Calc(&a, &b, &o, nullptr, nullptr, nullptr, nullptr);
    ZString s = calc.DiagInfo(FALSE, FALSE);
    calc.ClearCalculator();
  });
}

// Calculate(2, 3, "+") and GetCalcResult(True) on one object; arguments in rgvarg run from
// the last to the first.
void AutomationOurs(Meter& meter) {
  IClassFactory* pFactory = nullptr;
  IDispatch* pCalc = nullptr;
  Expect(SUCCEEDED(DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory,
                                     reinterpret_cast<void**>(&pFactory))) &&
             SUCCEEDED(pFactory->CreateInstance(nullptr, IID_IDispatch,
                                                reinterpret_cast<void**>(&pCalc))),
         "cannot create the calculator");
  pFactory->Release();
  OLECHAR szCalculate[] = u"Calculate";
  OLECHAR szGetCalcResult[] = u"GetCalcResult";
  LPOLESTR names[] = {szCalculate, szGetCalcResult};
  DISPID dispids[2] = {};
  for (int i = 0; i < 2; ++i) {
    Expect(SUCCEEDED(pCalc->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &dispids[i])),
           "the calculator has no Calculate or GetCalcResult");
  }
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
  bool bFive = true;
  meter.Measure(kOps, [&] {
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = pCalc->Invoke(dispids[0], IID_NULL, 0, DISPATCH_METHOD, &calcParams, &result,
                               nullptr, nullptr);
    VariantClear(&result);
    if (SUCCEEDED(hr)) {
      hr = pCalc->Invoke(dispids[1], IID_NULL, 0, DISPATCH_METHOD, &resultParams, &result, nullptr,
                         nullptr);
    }
    bFive = bFive && SUCCEEDED(hr) && result.vt == VT_CY && result.cyVal.int64 == 50000;
    VariantClear(&result);
  });
  Expect(bFive, "the calculator did not answer 5");
  VariantClear(&calcArgs[0]);
  pCalc->Release();
}

INSTRUCTION_ROW("Road/CalcAddDiagInfo", "", CalcAddOurs, nullptr);
INSTRUCTION_ROW("Road/AutomationCalculateAndResult", "", AutomationOurs, nullptr);

}  // namespace
