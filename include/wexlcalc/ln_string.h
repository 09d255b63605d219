// Locale-neutral text conversions of longs, doubles, currency, decimals and dates.
#ifndef WEXLCALC_LN_STRING_H_
#define WEXLCALC_LN_STRING_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_LN_STRING_H_
