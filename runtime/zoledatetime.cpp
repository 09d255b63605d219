/*
 * Converts between an OLE DATE, calendar fields and text. The platform calendar functions decide
 * whether a date exists; the constructors and ParseDateTime record their verdict in m_status,
 * which Format checks before it writes anything. Parsing moves one pointer through the text with
 * small readers, each taking up where the last one stopped, so their order spells out the accepted
 * pattern.
 */
#include "wexlcalc/zoledatetime.h"

#include <cstdio>

#include "platform/ole_calendar.h"

namespace {

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// nWidth is a minimum: 5 at width 2 gives "05", and a longer number is not cut.
void AppendNumber(ZString& out, int nValue, int nWidth) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%0*d", nWidth, nValue);
  out += buf;
}

// Takes exactly three characters, so a name must have at least three; "May" abbreviates to itself.
void AppendAbbreviated(ZString& out, const char* pszName) { out += ZString(pszName, 3); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads 1..nMaxDigits digits at p into *pValue.
bool ReadNumber(const char*& p, int nMaxDigits, int* pValue) {
  int n = 0;
  int nValue = 0;
  while (n < nMaxDigits && *p >= '0' && *p <= '9') {
    nValue = nValue * 10 + (*p++ - '0');
    ++n;
  }
  *pValue = nValue;
  // A digit left over is an error, not the start of the next field: "030" with a maximum of 2
  // stops before the last 0 and is refused.
  return n > 0 && !(*p >= '0' && *p <= '9');
}

bool ReadField(const char*& p, char chSeparator, int nMaxDigits, int* pValue) {
  if (*p != chSeparator) return false;
  ++p;
  return ReadNumber(p, nMaxDigits, pValue);
}

}  // namespace

ZOleDateTime::ZOleDateTime(DATE dtSrc) : m_dt(dtSrc), m_status(valid) {
  // The parts are discarded; the conversion serves as the range check. m_dt keeps dtSrc even when
  // the status is invalid.
  wexl::OleDateParts parts;
  if (!wexl::OleDateToParts(dtSrc, &parts)) m_status = invalid;
}

ZOleDateTime::ZOleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
    : m_dt(0.0), m_status(invalid) {
  wexl::OleDateParts parts;
  parts.year = nYear;
  parts.month = nMonth;
  parts.day = nDay;
  parts.hour = nHour;
  parts.minute = nMin;
  parts.second = nSec;
  if (wexl::OlePartsToDate(parts, &m_dt)) m_status = valid;
}

ZString ZOleDateTime::Format(const char* pszFormat) const {
  ZString out;
  wexl::OleDateParts t;
  if (m_status != valid || pszFormat == nullptr || !wexl::OleDateToParts(m_dt, &t)) return out;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int nHour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  for (const char* p = pszFormat; *p != '\0'; ++p) {
    // A % that ends the pattern is copied as text, so the step past % below cannot land on the
    // terminator.
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'Y':
        AppendNumber(out, t.year, 4);
        break;
      case 'y':
        AppendNumber(out, t.year % 100, 2);
        break;
      case 'm':
        AppendNumber(out, t.month, 2);
        break;
      case 'd':
        AppendNumber(out, t.day, 2);
        break;
      case 'H':
        AppendNumber(out, t.hour, 2);
        break;
      case 'I':
        AppendNumber(out, nHour12, 2);
        break;
      case 'M':
        AppendNumber(out, t.minute, 2);
        break;
      case 'S':
        AppendNumber(out, t.second, 2);
        break;
      case 'j':
        AppendNumber(out, t.nDayOfYear, 3);
        break;
      case 'p':
        out += t.hour < 12 ? "AM" : "PM";
        break;
      case 'A':
        // nDayOfWeek is 1 for Sunday, while the table starts at 0.
        out += kDays[t.nDayOfWeek - 1];
        break;
      case 'a':
        AppendAbbreviated(out, kDays[t.nDayOfWeek - 1]);
        break;
      case 'B':
        out += kMonths[t.month - 1];
        break;
      case 'b':
        AppendAbbreviated(out, kMonths[t.month - 1]);
        break;
      case '%':
        out += '%';
        break;
      default:
        // An unknown letter keeps its percent sign: "%q" comes out as "%q".
        out += '%';
        out += *p;
        break;
    }
  }
  return out;
}

bool ZOleDateTime::ParseDateTime(const char* pszText) {
  // Cleared first, so that every early return leaves an invalid zero date.
  m_dt = 0.0;
  m_status = invalid;
  if (pszText == nullptr) return false;
  const char* p = pszText;
  while (IsBlank(*p)) ++p;
  wexl::OleDateParts parts;
  // Text without a time means midnight.
  parts.hour = parts.minute = parts.second = 0;
  if (!ReadNumber(p, 4, &parts.year) || !ReadField(p, '-', 2, &parts.month) ||
      !ReadField(p, '-', 2, &parts.day)) {
    return false;
  }
  if (IsBlank(*p)) {
    while (IsBlank(*p)) ++p;
    // Blanks alone after the date are accepted. Once a digit follows, the minutes are required and
    // only the seconds may be missing.
    if (*p >= '0' && *p <= '9') {
      if (!ReadNumber(p, 2, &parts.hour) || !ReadField(p, ':', 2, &parts.minute)) return false;
      if (*p == ':' && !ReadField(p, ':', 2, &parts.second)) return false;
    }
  }
  while (IsBlank(*p)) ++p;
  if (*p != '\0') return false;
  DATE dt = 0.0;
  if (!wexl::OlePartsToDate(parts, &dt)) return false;
  m_dt = dt;
  m_status = valid;
  return true;
}
