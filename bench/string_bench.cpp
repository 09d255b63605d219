// Text building blocks every image and conversion stands on.
#include <benchmark/benchmark.h>

#include "wexlcalc/zstring.h"

static void BM_ZStringReplace(benchmark::State& state) {
  for (auto _ : state) {
    ZString s("1234.5678,1234.5678,1234.5678");
    benchmark::DoNotOptimize(s.Replace(".", ","));
  }
}
BENCHMARK(BM_ZStringReplace);
