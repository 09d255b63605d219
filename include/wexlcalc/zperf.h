// The runtime's monotonic performance counter.
#ifndef WEXLCALC_ZPERF_H_
#define WEXLCALC_ZPERF_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// Ticks of a monotonic clock: never goes back, unaffected by changes of the wall clock. Only
// differences are meaningful.
WEXL_API __int64 ZGetPerfCounter();
// Ticks per second of ZGetPerfCounter (constant while the process runs; > 0).
WEXL_API __int64 ZGetPerfCounterFreq();

#endif  // WEXLCALC_ZPERF_H_
