// ZUtlRecord: a typed in-memory record table.
#ifndef WEXLCALC_UTL_RECORD_H_
#define WEXLCALC_UTL_RECORD_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_UTL_RECORD_H_
