// The runtime's monotonic performance counter.
#ifndef WEXLCALC_ZPERF_H_
#define WEXLCALC_ZPERF_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZPERF_H_
