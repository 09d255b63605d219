// ZOleVariant, ZOleCurrency and ZVariantChangeType with the 8-bit text variant.
#ifndef WEXLCALC_ZOLEVARIANT_H_
#define WEXLCALC_ZOLEVARIANT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZOLEVARIANT_H_
