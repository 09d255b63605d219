// Field conversions of the result set image, shared by its writer, its reader and the tests.
#ifndef WEXLCALC_RESULTSET_RESULTSET_IMAGE_INTERNAL_H_
#define WEXLCALC_RESULTSET_RESULTSET_IMAGE_INTERNAL_H_

#include <cstddef>

#include "wexlcalc/platform.h"

// Room for the fixed-point text of any double with six decimals (the longest, -DBL_MAX, has
// 317 characters) and its NUL.
constexpr size_t kFloatTextSize = 516;

// "%f" of dblValue with "." as decimal separator whatever the locale; returns the length.
//   1.5 -> "1.500000";  1e-7 -> "0.000000";  -2.25 -> "-2.250000"
size_t ZFormatImageDouble(double dblValue, char (&szText)[kFloatTextSize]);

// A DATE as whole days (truncated toward zero) and the milliseconds of its time of day:
//   36526.5 -> (36526, 43200000);  -1.25 -> (-1, 21600000);  -0.5 -> (0, 43200000)
// Days outside the LONG range are clamped to it, and a value that is not a number gives (0, 0).
void ZSplitImageDate(DATE dtValue, LONG& nDays, LONG& nMillis);
DATE ZJoinImageDate(LONG nDays, LONG nMillis);

#endif  // WEXLCALC_RESULTSET_RESULTSET_IMAGE_INTERNAL_H_
