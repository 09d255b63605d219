// The calculator's roads without a peer: the engine on "a b +" with the exact text of the
// result, and one expression through IDispatch::Invoke as a script client makes it.
#include <cstring>

#include "bench/automation_expression.h"
#include "bench/instructions/meter.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/utl_calc.h"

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

// Calculate(2, 3, "+") and GetCalcResult(True) on one object.
void AutomationOurs(Meter& meter) {
  wexlcalc_bench::AutomationExpression expression;
  const char* pszWhy = expression.Open();
  Expect(pszWhy == nullptr, pszWhy);
  bool bFive = true;
  meter.Measure(kOps, [&] {
    const bool bRun = expression.Run();
    bFive = bFive && bRun;
  });
  Expect(bFive, "the calculator did not answer 5");
}

INSTRUCTION_ROW("Road/CalcAddDiagInfo", "", CalcAddOurs, nullptr);
INSTRUCTION_ROW("Road/AutomationCalculateAndResult", "", AutomationOurs, nullptr);

}  // namespace
