// ZOleDateTime: OLE DATE values, formatted and parsed.
#ifndef WEXLCALC_ZOLEDATETIME_H_
#define WEXLCALC_ZOLEDATETIME_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZOLEDATETIME_H_
