// COM interfaces and definitions the automation face uses.
#ifndef WEXLCALC_COM_H_
#define WEXLCALC_COM_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_COM_H_
