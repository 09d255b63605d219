// The runtime's C text functions (zstrcpy and kin).
#ifndef WEXLCALC_ZTEXT_H_
#define WEXLCALC_ZTEXT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZTEXT_H_
