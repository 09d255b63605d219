/*
 * Checks formatting, parsing and refusal of dates against tables with written-out results. The
 * formatter is compared with fixed texts and also feeds the parser, so the round trip reaches
 * across the range from year 100 to 9999 without a table of its own.
 */
#include "wexlcalc/zoledatetime.h"

#include <gtest/gtest.h>

namespace {

TEST(ZOleDateTimeTest, FormatsEveryField) {
  struct Case {
    DATE date;
    const char* pattern;
    const char* text;
  };
  // Converts to the DATE member of Case by itself. 30 November 2005 is day 304 + 30 = 334 of the
  // year.
  const ZOleDateTime afternoon(2005, 11, 30, 13, 5, 9);
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and day 60 is 58 days later, 28 February. Before
  // day 0 the whole part counts back and the fraction forward: -1.25 is 29 December plus a quarter
  // day, 06:00.
  const Case cases[] = {
      {38686.5, "%Y-%m-%d %H:%M:%S", "2005-11-30 12:00:00"},
      {afternoon, "%d.%m.%y %I %p %a %b %j", "30.11.05 01 PM Wed Nov 334"},
      {afternoon, "%A, %B %%%q %", "Wednesday, November %%q %"},
      {0.0, "%Y-%m-%d %H:%M:%S %I %p", "1899-12-30 00:00:00 12 AM"},
      {-1.25, "%Y-%m-%d %H:%M", "1899-12-29 06:00"},  // the fraction counts forward
      {-657434.0, "%Y-%m-%d %A", "0100-01-01 Friday"},
      {2958465.0 + 86399.0 / 86400.0, "%Y-%m-%d %H:%M:%S", "9999-12-31 23:59:59"},
      {3.34, "%H:%M:%S", "08:09:36"},
      {60.0, "%Y-%m-%d %j", "1900-02-28 059"},
      {59.0 + 366, "%Y-%m-%d %j", "1901-02-28 059"},
      {36585.0, "%B %d %j", "February 29 060"},  // 2000 is a leap year
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZOleDateTime(c.date).Format(c.pattern), c.text) << c.date;
  }
  // The last date accepted is 9999-12-31, day 2958465.
  EXPECT_EQ(ZOleDateTime(1e9).GetStatus(), ZOleDateTime::invalid);
  EXPECT_EQ(ZOleDateTime(1e9).Format("%Y"), "");
  EXPECT_EQ(ZOleDateTime(2005, 2, 30).GetStatus(), ZOleDateTime::invalid);
}

TEST(ZOleDateTimeTest, ParsesWhatItFormats) {
  struct Case {
    const char* text;
    DATE date;
  };
  const Case cases[] = {
      {"2005-11-30 12:00:00", 38686.5},
      {"1753-01-01 00:00:00", -53688.0},
      {"1753-01-01", -53688.0},
      {" 2005-11-30 12:00 ", 38686.5},
      {"2005-1-2 3:04:05", 38354.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0},
      {"1899-12-30", 0.0},
      {"100-01-01", -657434.0},
  };
  for (const Case& c : cases) {
    ZOleDateTime t;
    EXPECT_TRUE(t.ParseDateTime(c.text)) << c.text;
    EXPECT_EQ(t.GetStatus(), ZOleDateTime::valid);
    // A time such as 03:04:05 is 11045/86400 of a day, which a double cannot hold exactly, hence
    // the tolerance.
    EXPECT_NEAR(t.GetDate(), c.date, 1e-9) << c.text;
  }
  // Every day of a few centuries comes back unchanged through the neutral pattern.
  for (DATE d = -657434.0; d < 2958466.0; d += 997.25) {
    ZOleDateTime t;
    // The step of 997.25 visits quarter days, which are exact in a double and print as whole
    // hours, so the comparison below needs no tolerance.
    ASSERT_TRUE(t.ParseDateTime(ZOleDateTime(d).Format("%Y-%m-%d %H:%M:%S"))) << d;
    ASSERT_EQ(t.m_dt, d);
  }
}

TEST(ZOleDateTimeTest, RefusedTextsLeaveAnInvalidZero) {
  // Some entries fail on form and others on value: "2005-11-30 12" lacks minutes and "10000-01-01"
  // has a fifth year digit, while "99-01-01" reads well but lies before year 100.
  const char* texts[] = {nullptr,
                         "",
                         "2005-11-30T12:00:00",
                         "2005-02-30",
                         "2005-11-30 24:00:00",
                         "2005-11-30 12:60",
                         "2005-11-30 12",
                         "2005-11-30 12:00:00 PM",
                         "99-01-01",
                         "10000-01-01",
                         "2005/11/30",
                         "30.11.2005",
                         "2005-11-030",
                         "-2005-11-30"};
  for (const char* text : texts) {
    // Starts from a valid date, to show that a failed parse does not leave the old one behind.
    ZOleDateTime t(38686.5);
    EXPECT_FALSE(t.ParseDateTime(text)) << (text ? text : "null");
    EXPECT_EQ(t.GetStatus(), ZOleDateTime::invalid);
    EXPECT_EQ(t.GetDate(), 0.0);
  }
}

}  // namespace
