// What both bench programs print of their run: the build they were made by and the one core the
// run is pinned to (so that the interleaved repetitions of both sides see the same caches and
// clock).
#ifndef WEXLCALC_BENCH_RUN_CONTEXT_H_
#define WEXLCALC_BENCH_RUN_CONTEXT_H_

#include <sched.h>

#ifndef WEXLCALC_BENCH_BUILD
#define WEXLCALC_BENCH_BUILD "unknown"
#endif

namespace wexlcalc_bench {

// Pins the process to the highest core it may run on; returns that core, or -1.
inline int PinToOneCore() {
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

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_RUN_CONTEXT_H_
