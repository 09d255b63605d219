// Calendar arithmetic of OLE Automation DATE values, shared by the platform layer and the
// runtime's date object. Internal: not exported.
//
// A DATE is a double counting days since 1899-12-30 00:00. The integer part (rounded toward
// zero) names the day; the fraction, taken as a positive value whatever the sign, is the time
// of day. So -1.25 is 1899-12-29 06:00 and -0.5 equals 0.5 (1899-12-30 12:00).
// Valid dates run from 100-01-01 (-657434.0) to 9999-12-31 23:59:59 (2958465.99998...).
//
//   38686.5    <-> 2005-11-30 12:00:00
//   -53688.0   <-> 1753-01-01 00:00:00
//   3.34       <-> 1900-01-02 08:09:36   (rounded to whole seconds)
#ifndef WEXLCALC_PLATFORM_OLE_CALENDAR_H_
#define WEXLCALC_PLATFORM_OLE_CALENDAR_H_

#include "wexlcalc/platform.h"

namespace wexl {

constexpr double kOleDateMin = -657434.0;  // 100-01-01
constexpr double kOleDateMax = 2958466.0;  // exclusive: 10000-01-01

struct OleDateParts {
  int year = 1899;     // 100..9999
  int month = 12;      // 1..12
  int day = 30;        // 1..28/29/30/31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int nDayOfWeek = 0;  // out only: 1 = Sunday .. 7 = Saturday
  int nDayOfYear = 0;  // out only: 1..366
};

// Splits a DATE into calendar parts, rounding the time to the nearest whole second (a time
// that rounds up to midnight moves to the next day).
// Returns false, leaving *parts untouched, for NaN, infinities and dates outside
// 100-01-01 .. 9999-12-31 23:59:59 after rounding.
bool OleDateToParts(DATE date, OleDateParts* parts);

// Builds the DATE of the given parts (nDayOfWeek and nDayOfYear are ignored).
// Returns false, leaving *date untouched, when a field is out of its range (February 30,
// hour 24, year 99 ...).
bool OlePartsToDate(const OleDateParts& parts, DATE* date);

// Days in the month of the given year (Gregorian leap years); 0 for a month outside 1..12.
int OleDaysInMonth(int year, int month);

}  // namespace wexl

#endif  // WEXLCALC_PLATFORM_OLE_CALENDAR_H_
