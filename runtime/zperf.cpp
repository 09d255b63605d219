#include "wexlcalc/zperf.h"

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

__int64 ZGetPerfCounter() { return static_cast<__int64>(Clock::now().time_since_epoch().count()); }

__int64 ZGetPerfCounterFreq() {
  return static_cast<__int64>(Clock::period::den / Clock::period::num);
}
