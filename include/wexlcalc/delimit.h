// Delimiting, stripping and replacing texts.
#ifndef WEXLCALC_DELIMIT_H_
#define WEXLCALC_DELIMIT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_DELIMIT_H_
