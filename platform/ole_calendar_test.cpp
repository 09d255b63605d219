/*
 * Checks the conversion between DATE values and calendar parts in both directions. Tables of cases
 * cover exact round trips, rounding to seconds and refused input, and a separate test checks the
 * day of the week and of the year. Refusal tests fill the output beforehand to show that a failed
 * call leaves it alone.
 */
#include "platform/ole_calendar.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace wexl {
namespace {

struct CalendarCase {
  DATE date;
  int year, month, day, hour, minute, second;
};

// Both directions, whole seconds.
const CalendarCase kRoundTrip[] = {
    {0.0, 1899, 12, 30, 0, 0, 0},       {38686.5, 2005, 11, 30, 12, 0, 0},
    {-53688.0, 1753, 1, 1, 0, 0, 0},    {-657434.0, 100, 1, 1, 0, 0, 0},
    {2958465.0, 9999, 12, 31, 0, 0, 0}, {-1.25, 1899, 12, 29, 6, 0, 0},
    {1461.5, 1903, 12, 31, 12, 0, 0},   {60.0, 1900, 2, 28, 0, 0, 0},
    {61.0, 1900, 3, 1, 0, 0, 0},        {36585.0, 2000, 2, 29, 0, 0, 0},
};

// The rows include both ends of the calendar's whole days, a negative date with a time, and
// February in 1900 and 2000. Day 60 is 28 February 1900 and day 61 is 1 March, because 1900 is no
// leap year.
TEST(OleCalendar, RoundTripsDatesAndParts) {
  for (const CalendarCase& c : kRoundTrip) {
    OleDateParts p;
    ASSERT_TRUE(OleDateToParts(c.date, &p)) << c.date;
    EXPECT_EQ(c.year, p.year) << c.date;
    EXPECT_EQ(c.month, p.month) << c.date;
    EXPECT_EQ(c.day, p.day) << c.date;
    EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second, p.hour * 3600 + p.minute * 60 + p.second)
        << c.date;
    // A start value that matches no row, so a call that reported success without writing would be
    // noticed.
    DATE back = 12345;
    ASSERT_TRUE(OlePartsToDate(p, &back)) << c.date;
    EXPECT_DOUBLE_EQ(c.date, back);
  }
}

// In -49192.24 the fraction 0.24 counts forward from midnight: 0.24 * 86400 = 20736 seconds, or
// 05:45:36.
TEST(OleCalendar, RoundsToWholeSecondsAndCountsNegativeTimeForward) {
  struct {
    DATE date;
    int day, hour, minute, second;
  } cases[] = {
      {3.34, 2, 8, 9, 36},         // 1900-01-02 08:09:36
      {-49192.24, 24, 5, 45, 36},  // 1765-04-24 05:45:36
      {0.99999999, 31, 0, 0, 0},   // rounds up into 1899-12-31
      {-1.99999999, 30, 0, 0, 0},  // day -1 at 23:59:59.999 is the start of day 0
      {-0.5, 30, 12, 0, 0},        // the same moment as 0.5
  };
  for (const auto& c : cases) {
    OleDateParts p;
    ASSERT_TRUE(OleDateToParts(c.date, &p)) << c.date;
    EXPECT_EQ(c.day, p.day) << c.date;
    EXPECT_EQ(c.hour, p.hour) << c.date;
    EXPECT_EQ(c.minute, p.minute) << c.date;
    EXPECT_EQ(c.second, p.second) << c.date;
  }
}

TEST(OleCalendar, DayOfWeekAndYear) {
  OleDateParts p;
  ASSERT_TRUE(OleDateToParts(38686.5, &p));  // Wednesday, 30 November 2005
  EXPECT_EQ(4, p.nDayOfWeek);
  // The ten months before November 2005 have 304 days, and 304 + 30 = 334.
  EXPECT_EQ(334, p.nDayOfYear);
  ASSERT_TRUE(OleDateToParts(-657434.0, &p));  // 100-01-01 was a Friday
  EXPECT_EQ(6, p.nDayOfWeek);
  EXPECT_EQ(1, p.nDayOfYear);
}

TEST(OleCalendar, RefusesValuesOutsideTheCalendar) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The value just below 2958466 passes the first range check and is refused after rounding to
  // midnight. The one at -657435.0 is refused by the range check itself.
  for (DATE d : {nan, inf, -inf, -657435.0, 2958466.0, 2958465.999999999, 1e300}) {
    OleDateParts p;
    p.year = 4242;
    EXPECT_FALSE(OleDateToParts(d, &p)) << d;
    EXPECT_EQ(4242, p.year) << d;
  }
  struct {
    int year, month, day, hour, minute, second;
  } bad[] = {{99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2005, 2, 29, 0, 0, 0},
             {1900, 2, 29, 0, 0, 0}, {2005, 13, 1, 0, 0, 0}, {2005, 0, 1, 0, 0, 0},
             {2005, 4, 31, 0, 0, 0}, {2005, 1, 0, 0, 0, 0},  {2005, 1, 1, 24, 0, 0},
             {2005, 1, 1, 0, 60, 0}, {2005, 1, 1, 0, 0, 60}, {2005, 1, 1, -1, 0, 0}};
  for (const auto& b : bad) {
    // The parts start from valid defaults and are then overwritten with the row, which is built to
    // break one field's range.
    OleDateParts p;
    p.year = b.year, p.month = b.month, p.day = b.day;
    p.hour = b.hour, p.minute = b.minute, p.second = b.second;
    DATE d = 7.0;
    EXPECT_FALSE(OlePartsToDate(p, &d)) << b.year << "-" << b.month << "-" << b.day;
    EXPECT_EQ(7.0, d);
  }
}

}  // namespace
}  // namespace wexl
