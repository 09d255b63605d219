// The run's context, printed with the table: the compiler and flags of ours and of the peers
// built here, and the one core the whole run is pinned to (so that the interleaved repetitions
// of both sides see the same caches and clock).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/run_context.h"

namespace {

const int g_context = [] {
  benchmark::AddCustomContext("build", WEXLCALC_BENCH_BUILD);
  benchmark::AddCustomContext("core", std::to_string(wexlcalc_bench::PinToOneCore()));
  return 0;
}();

}  // namespace
