// The calling thread's locale as the runtime reports it.
#ifndef WEXLCALC_ZLOCALE_H_
#define WEXLCALC_ZLOCALE_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZLOCALE_H_
