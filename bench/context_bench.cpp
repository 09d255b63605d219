// The run's context, printed with the table: the compiler and flags of ours and of the peers
// built here, and the one core the whole run is pinned to (so that the interleaved repetitions
// of both sides see the same caches and clock).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <string>

#ifndef WEXLCALC_BENCH_BUILD
#define WEXLCALC_BENCH_BUILD "unknown"
#endif

namespace {

int PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
  for (int nCpu = CPU_SETSIZE - 1; nCpu >= 0; --nCpu) {
    if (!CPU_ISSET(nCpu, &set)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(nCpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? nCpu : -1;
  }
  return -1;
}

const int g_context = [] {
  benchmark::AddCustomContext("build", WEXLCALC_BENCH_BUILD);
  benchmark::AddCustomContext("core", std::to_string(PinToOneCore()));
  return 0;
}();

}  // namespace
