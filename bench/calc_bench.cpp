// The calculator engine on the expressions of a line of `wexlcalc --diag` input: four BSTR
// tokens per expression (two operands, an operator), the exact text of the result, a clear.
// The peer does the same arithmetic with Boost.Multiprecision's decimal float.
#include <benchmark/benchmark.h>

#include <string>

#include "wexlcalc/utl_calc.h"

#if defined(WEXLCALC_HAVE_BOOST)
#include <boost/multiprecision/cpp_dec_float.hpp>
#endif

namespace {

const char* const kExpressions[][3] = {
    {"81236.517", "37.25", "+"},   {"12.5", "-0.125", "-"},
    {"64035.88", "1907.13", "*"},  {"100", "7", "/"},
    {"0.1", "0.2", "+"},           {"99999.999", "0.001", "*"},
    {"123456789.123", "3.3", "/"}, {"-42", "8", "-"},
};
constexpr int kCount = sizeof kExpressions / sizeof kExpressions[0];

void BM_CalcExpression_ours(benchmark::State& state) {
  ZUtlCalc calc;
  COleVariant tokens[kCount][3];
  for (int i = 0; i < kCount; ++i) {
    for (int j = 0; j < 3; ++j) tokens[i][j] = COleVariant(kExpressions[i][j]);
  }
  int i = 0;
  for (auto _ : state) {
    COleVariant* t = tokens[i];
    calc.Calc(&t[0], &t[1], &t[2], nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(calc.DiagInfo(0, 0));
    calc.ClearCalculator();
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcExpression_ours)->Name("Calc/Expression/ours");

#if defined(WEXLCALC_HAVE_BOOST)
void BM_CalcExpression_peer(benchmark::State& state) {
  using Decimal = boost::multiprecision::cpp_dec_float_50;
  int i = 0;
  for (auto _ : state) {
    const char* const* e = kExpressions[i];
    Decimal a(e[0]), b(e[1]), r;
    switch (e[2][0]) {
      case '+':
        r = a + b;
        break;
      case '-':
        r = a - b;
        break;
      case '*':
        r = a * b;
        break;
      default:
        r = a / b;
        break;
    }
    benchmark::DoNotOptimize(r.str(20, std::ios_base::fixed));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcExpression_peer)->Name("Calc/Expression/peer");
#endif

}  // namespace
