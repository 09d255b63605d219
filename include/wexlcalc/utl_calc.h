// ZUtlCalc: the RPN calculator engine.
#ifndef WEXLCALC_UTL_CALC_H_
#define WEXLCALC_UTL_CALC_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_UTL_CALC_H_
