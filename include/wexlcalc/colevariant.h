// COleVariant: a VARIANT value wrapper.
#ifndef WEXLCALC_COLEVARIANT_H_
#define WEXLCALC_COLEVARIANT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_COLEVARIANT_H_
