/*
 * Reads ticks and their frequency through a replaceable pair of functions, initially the steady
 * clock; a tick difference divided by the frequency gives seconds.
 */
#include "wexlcalc/zperf.h"

#include <chrono>

#include "runtime/zperf_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

__int64 ClockTicks() { return static_cast<__int64>(Clock::now().time_since_epoch().count()); }
// Ticks per second: a period of 1/1000000000 s gives 1000000000.
__int64 ClockFrequency() { return static_cast<__int64>(Clock::period::den / Clock::period::num); }

ZPerfSource g_source = {ClockTicks, ClockFrequency};

}  // namespace

__int64 ZGetPerfCounter() { return g_source.pfnCounter(); }

__int64 ZGetPerfCounterFreq() { return g_source.pfnFrequency(); }

void ZSetPerfSource(const ZPerfSource& source) {
  g_source.pfnCounter = source.pfnCounter ? source.pfnCounter : ClockTicks;
  g_source.pfnFrequency = source.pfnFrequency ? source.pfnFrequency : ClockFrequency;
}
