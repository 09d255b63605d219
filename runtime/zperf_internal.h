// Replacing the performance counter, so that timing code can be tested with scripted ticks.
#ifndef WEXLCALC_RUNTIME_ZPERF_INTERNAL_H_
#define WEXLCALC_RUNTIME_ZPERF_INTERNAL_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// Where ZGetPerfCounter / ZGetPerfCounterFreq read. Null functions restore the clock.
// Process-wide and unsynchronised: for single-threaded tests only.
struct ZPerfSource {
  __int64 (*pfnCounter)();
  __int64 (*pfnFrequency)();
};
WEXL_API void ZSetPerfSource(const ZPerfSource& source);

#endif  // WEXLCALC_RUNTIME_ZPERF_INTERNAL_H_
