// Proleptic Gregorian day numbers after the days-from-civil method: years are shifted to
// start in March so that the leap day is the last day of the shifted year.
#include "platform/ole_calendar.h"

#include <cmath>
#include <cstdint>

namespace wexl {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given civil date.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February belong to the preceding shifted year, as its last two months.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are moved down first: year -1 gives -400 /
  // 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
  // March, 31 for April, 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, which keeps the result within 0..399 even on
  // the last day of the 400-year cycle.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = m;
  *day = d;
}

constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int OleDaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool OleDateToParts(DATE date, OleDateParts* parts) {
  // Times on the first day run downward, so -657434.75 is still 100-01-01 18:00. NaN and huge
  // values must be refused before the integer conversion below.
  if (!std::isfinite(date) || date <= kOleDateMin - 1.0 || date >= kOleDateMax) return false;
  const double whole = std::trunc(date);
  int64_t days = static_cast<int64_t>(whole);
  // The subtraction is exact; the time of day counts forward from midnight either way.
  int64_t secs = static_cast<int64_t>(std::floor(std::fabs(date - whole) * kSecondsPerDay + 0.5));
  if (secs >= kSecondsPerDay) {
    secs -= kSecondsPerDay;
    days += 1;
  }
  OleDateParts out;
  CivilFromDays(kEpochDays + days, &out.year, &out.month, &out.day);
  // Rounding may have passed the last valid day: 2958465.999999999 becomes year 10000 here.
  if (out.year < 100 || out.year > 9999) return false;
  out.hour = static_cast<int>(secs / 3600);
  out.minute = static_cast<int>(secs / 60 % 60);
  out.second = static_cast<int>(secs % 60);
  const int64_t nUnixDays = kEpochDays + days;  // 1970-01-01 was a Thursday
  // The remainder is -6..6 for dates before 1970, so adding 11 keeps it positive. Day 0 gives 11 %
  // 7 + 1 = 5, Thursday.
  out.nDayOfWeek = static_cast<int>(((nUnixDays % 7) + 11) % 7) + 1;
  out.nDayOfYear = static_cast<int>(nUnixDays - DaysFromCivil(out.year, 1, 1)) + 1;
  *parts = out;
  return true;
}

bool OlePartsToDate(const OleDateParts& p, DATE* date) {
  // A month outside 1..12 has 0 days, so the day check refuses it too.
  if (p.year < 100 || p.year > 9999 || p.day < 1 || p.day > OleDaysInMonth(p.year, p.month) ||
      p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59) {
    return false;
  }
  // Before day 0 the time is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  const double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kEpochDays);
  const double time =
      (p.hour * 3600 + p.minute * 60 + p.second) / static_cast<double>(kSecondsPerDay);
  *date = days < 0 ? days - time : days + time;
  return true;
}

}  // namespace wexl
