// The automation face: IWexlUtlCalc, its GUIDs and the server entry points.
#ifndef WEXLCALC_WEXL_UTL_CALC_H_
#define WEXLCALC_WEXL_UTL_CALC_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_WEXL_UTL_CALC_H_
