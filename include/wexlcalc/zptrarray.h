// ZPtrArray and ZArray: growable arrays of pointers.
#ifndef WEXLCALC_ZPTRARRAY_H_
#define WEXLCALC_ZPTRARRAY_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

#endif  // WEXLCALC_ZPTRARRAY_H_
