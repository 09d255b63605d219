// The automation road: Calculate(2, 3, "+") and GetCalcResult(True) through IDispatch::Invoke on
// one calculator object, as a script client makes them; reports the time per expression.
#include <benchmark/benchmark.h>

#include "bench/automation_expression.h"

namespace {

void BM_AutomationExpression(benchmark::State& state) {
  wexlcalc_bench::AutomationExpression expression;
  if (const char* pszWhy = expression.Open()) {
    state.SkipWithError(pszWhy);
    return;
  }
  for (auto _ : state) {
    if (!expression.Run()) {
      state.SkipWithError("the calculator did not answer 5");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AutomationExpression)->Name("Automation/CalculateAndResult");

}  // namespace
