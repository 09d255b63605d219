// ZUtlParamSet: an ordered list of typed parameters.
#ifndef WEXLCALC_UTL_PARAM_SET_H_
#define WEXLCALC_UTL_PARAM_SET_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_UTL_PARAM_SET_H_
