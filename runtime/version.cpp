// The library's own version, fixed when the library is built.
#include "wexlcalc/version.h"

const char* WexlCalcVersion(void) { return WEXLCALC_VERSION_STRING; }
