// Stopwatch timers.
#ifndef WEXLCALC_STOP_TIMER_H_
#define WEXLCALC_STOP_TIMER_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_STOP_TIMER_H_
