// WexlCalc: every exported class, function and data item of the library.
#ifndef WEXLCALC_WEXLCALC_H_
#define WEXLCALC_WEXLCALC_H_

#include "wexlcalc/com.h"
#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/version.h"  // written from VERSION at configure time

// Runtime foundation.
#include "wexlcalc/colevariant.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/zlocale.h"
#include "wexlcalc/zobject.h"
#include "wexlcalc/zoledatetime.h"
#include "wexlcalc/zolevariant.h"
#include "wexlcalc/zperf.h"
#include "wexlcalc/zptrarray.h"
#include "wexlcalc/zstring.h"
#include "wexlcalc/ztext.h"

// Conversions and utilities.
#include "wexlcalc/delimit.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/stop_timer.h"

// Decimal calculator and its automation face.
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/wexl_utl_calc.h"

// Records.
#include "wexlcalc/utl_record.h"

// Result sets and parameter sets.
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/utl_resultset.h"

#endif  // WEXLCALC_WEXLCALC_H_
