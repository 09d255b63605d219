// ZObject: the runtime's object base.
#ifndef WEXLCALC_ZOBJECT_H_
#define WEXLCALC_ZOBJECT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZOBJECT_H_
