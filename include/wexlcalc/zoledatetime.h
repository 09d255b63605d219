// ZOleDateTime: OLE DATE values, formatted and parsed.
#ifndef WEXLCALC_ZOLEDATETIME_H_
#define WEXLCALC_ZOLEDATETIME_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// A point in time as an OLE Automation DATE: days since 1899-12-30 00:00:00, the fraction
// being the time of day (taken as positive also for negative dates, so -1.25 is 1899-12-29
// 06:00). Years 100 to 9999; times are whole seconds.
//
//   ZOleDateTime(38686.5).Format("%Y-%m-%d %H:%M:%S")       -> "2005-11-30 12:00:00"
//   ZOleDateTime t;  t.ParseDateTime("1753-01-01");  t.m_dt  -> -53688.0
class WEXL_API ZOleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1 };

  // Empty: 0.0 (1899-12-30 00:00:00), valid.
  ZOleDateTime() : m_dt(0.0), m_status(valid) {}
  // Valid while the DATE lies in the years 100..9999; otherwise invalid (the value is kept).
  ZOleDateTime(DATE dtSrc);  // NOLINT(runtime/explicit): a DATE is a date
  // From calendar fields; invalid (value 0.0) when a field is out of range.
  ZOleDateTime(int nYear, int nMonth, int nDay, int nHour = 0, int nMin = 0, int nSec = 0);

  DATE GetDate() const { return m_dt; }
  operator DATE() const { return m_dt; }  // NOLINT: reads as its DATE
  DateTimeStatus GetStatus() const { return m_status; }

  // strftime-like, with English names whatever the locale:
  //   %Y year (4 digits, zero-padded)  %y year of the century  %m month  %d day
  //   %H hour 00..23  %I hour 01..12  %M minute  %S second  %p AM/PM  %j day of the year
  //   %A Monday  %a Mon  %B January  %b Jan  %% a percent sign
  // Any other character after % is written as it stands ("%q" -> "%q"). An invalid date
  // formats as the empty text.
  //   "%d.%m.%y %I %p %a %b %j" on 2005-11-30 13:05:09 -> "30.11.05 01 PM Wed Nov 334"
  ZString Format(const char* pszFormat) const;

  // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (what Format with
  // "%Y-%m-%d %H:%M:%S" writes), with blanks allowed around the text, 1 to 4 year digits and 1
  // or 2 digits for the other fields. On success the object holds the value and is valid.
  // A refused text (null, any other form, a field out of range such as 2005-02-30 or 24:00)
  // returns false and leaves the object invalid with the value 0.0.
  //   "2005-11-30 12:00:00" -> 38686.5;  "1753-01-01" -> -53688.0;  "2005-11-30T12:00" -> false
  bool ParseDateTime(const char* pszText);

  DATE m_dt;
  DateTimeStatus m_status;
};

#endif  // WEXLCALC_ZOLEDATETIME_H_
