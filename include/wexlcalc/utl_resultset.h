// ZUtlResultset and ZUtlResultRow: reference-counted result sets.
#ifndef WEXLCALC_UTL_RESULTSET_H_
#define WEXLCALC_UTL_RESULTSET_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_UTL_RESULTSET_H_
