// ZNumericString: a 42-digit decimal fixed-point number.
#ifndef WEXLCALC_NUMERIC_STRING_H_
#define WEXLCALC_NUMERIC_STRING_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_NUMERIC_STRING_H_
