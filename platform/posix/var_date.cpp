// DATE to and from text with the locale's short date and time patterns.
//   en-US: 38686.5 <-> "11/30/2005 12:00:00 PM"; 0.0 -> "12:00:00 AM"; 365.0 -> "12/30/1900"
//   de-DE: 38686.5 <-> "30.11.2005 12:00:00"
//   every locale also reads "2005-11-30 12:00:00" (but not "2005-11-30T12:00:00").
#include <string>

#include "platform/ole_calendar.h"
#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"

namespace wexl {
namespace posix {
namespace {

// Turns DATE serials into text and back by way of calendar parts. VarBstrFromDate splits the
// serial, decides whether date, time or both are shown, and has FormatPattern walk the matching
// locale pattern for each. VarDateFromStr runs a DateReader, one cursor moving forward over the
// text, and joins the parts it found into a serial. Both load the four locale strings below once
// per call, and the reader takes just the field order and the AM/PM texts from them.
struct DateLocale {
  std::u16string strShortDate;
  std::u16string strTimeFormat;
  std::u16string am;
  std::u16string pm;
};

DateLocale LoadDateLocale(LCID lcid, ULONG flags) {
  // The braces below fill DateLocale by position, so their order must follow its fields.
  const bool fixed = (flags & LOCALE_NOUSEROVERRIDE) != 0;
  return {LocaleText(lcid, LOCALE_SSHORTDATE, fixed), LocaleText(lcid, LOCALE_STIMEFORMAT, fixed),
          LocaleText(lcid, LOCALE_S1159, fixed), LocaleText(lcid, LOCALE_S2359, fixed)};
}

void AppendNumber(int value, int width, std::u16string* out) {
  std::string digits = std::to_string(value);
  // Pads but never cuts: 5 at width 2 gives "05", 2005 at width 1 stays "2005".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  *out += Widen(digits);
}

// Pattern letters d dd M MM y yy yyyy h hh H HH m mm s ss t tt; '...' quotes literal text.
std::u16string FormatPattern(const std::u16string& pattern, const OleDateParts& p,
                             const DateLocale& loc) {
  std::u16string out;
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    // Longer runs of a letter count as two; the year and quoted text use run itself.
    const int width = run >= 2 ? 2 : 1;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    const std::u16string& marker = p.hour < 12 ? loc.am : loc.pm;
    switch (c) {
      case u'd':
        AppendNumber(p.day, width, &out);
        break;
      case u'M':
        AppendNumber(p.month, width, &out);
        break;
      case u'y':
        // Three or more letters give the full year; 2005 is "05" under yy and "5" under y.
        if (run >= 3) {
          AppendNumber(p.year, 1, &out);
        } else {
          AppendNumber(p.year % 100, width, &out);
        }
        break;
      case u'h':
        AppendNumber(hour12, width, &out);
        break;
      case u'H':
        AppendNumber(p.hour, width, &out);
        break;
      case u'm':
        AppendNumber(p.minute, width, &out);
        break;
      case u's':
        AppendNumber(p.second, width, &out);
        break;
      case u't':
        // An empty marker is fine here: substr(0, 1) of it is empty too.
        out += run >= 2 ? marker : marker.substr(0, 1);
        break;
      case u'\'': {
        // run is set anew to span both quotes. An unclosed quote copies to the end of the pattern
        // and puts i past it, which ends the loop; '' adds nothing.
        size_t j = i + 1;
        for (; j < pattern.size() && pattern[j] != u'\''; ++j) out += pattern[j];
        run = j + 1 - i;
        break;
      }
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  // A pattern whose marker is empty ("h:mm:ss tt" with no AM text) leaves no trailing blank.
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// ---- Reading -------------------------------------------------------------------------------

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x00A0; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters only; other letters in a locale's marker must match exactly.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

class DateReader {
 public:
  DateReader(const OLECHAR* text, const DateLocale& loc) : m_p(text), m_loc(loc) {}

  // Fills parts with the date (or 1899-12-30) and time (or midnight) found.
  bool Read(OleDateParts* parts, bool* pbHasDate, bool* pbHasTime) {
    SkipSpaces();
    const OLECHAR* start = m_p;
    *pbHasDate = ReadDate(parts);
    // ReadDate may have moved before failing: in "12:30" it takes the 12, then finds no date
    // separator. The time has to start again at the 12.
    if (!*pbHasDate) m_p = start;
    // A date must be followed by a blank or the end, which is what refuses "2005-11-30T12:00:00".
    if (*pbHasDate && *m_p != 0 && !IsSpace(*m_p)) return false;
    SkipSpaces();
    *pbHasTime = *m_p != 0 && ReadTime(parts);
    SkipSpaces();
    return *m_p == 0 && (*pbHasDate || *pbHasTime);
  }

 private:
  void SkipSpaces() {
    while (IsSpace(*m_p)) ++m_p;
  }

  // Reads up to 9 digits; *digits counts them (0: none there).
  int Number(int* digits) {
    int v = 0;
    *digits = 0;
    // Nine digits always fit an int.
    while (IsDigit(*m_p) && *digits < 9) {
      v = v * 10 + (*m_p++ - u'0');
      ++*digits;
    }
    // A tenth digit sets the count to 0, so callers treat an overlong number as no number.
    return IsDigit(*m_p) ? (*digits = 0, 0) : v;
  }

  bool DateSeparator() {
    // Separators are not compared with each other or with the locale's, so "11/30-2005" is read as
    // well.
    if (*m_p == u'/' || *m_p == u'-' || *m_p == u'.') {
      ++m_p;
      return true;
    }
    return false;
  }

  // Writes parts only after every check has passed, so a failed try leaves them as they were for a
  // text with just a time.
  bool ReadDate(OleDateParts* parts) {
    int value[3];
    int digits[3];
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && !DateSeparator()) return false;
      value[i] = Number(&digits[i]);
      if (digits[i] == 0) return false;
    }
    // Field order: year first when written with four digits, else the locale's pattern.
    int day = 0, month = 1, year = 2;
    // Three digits are already enough to make the first field the year.
    if (digits[0] >= 3) {
      year = 0;
      month = 1;
      day = 2;
    } else {
      const size_t d = m_loc.strShortDate.find(u'd');
      const size_t m = m_loc.strShortDate.find(u'M');
      const size_t y = m_loc.strShortDate.find(u'y');
      if (d != std::u16string::npos && m != std::u16string::npos && y != std::u16string::npos) {
        // Each field's index is the number of letters standing before its own. "M/d/yyyy" has M at
        // 0, d at 2 and y at 4, giving month 0, day 1, year 2. If a letter is absent, day, month,
        // year order stays.
        day = (d > m) + (d > y);
        month = (m > d) + (m > y);
        year = (y > d) + (y > m);
      }
    }
    // Only lengths are checked here; whether the day and month exist is left to OlePartsToDate.
    if (digits[month] > 2 || digits[day] > 2) return false;
    parts->day = value[day];
    parts->month = value[month];
    parts->year = value[year];
    // Years of one or two digits fall in 1930 to 2029: 29 becomes 2029, 30 becomes 1930.
    if (digits[year] <= 2) parts->year += parts->year < 30 ? 2000 : 1900;
    return true;
  }

  // The locale's AM/PM texts, or English ones, ignoring case. Returns 0 none, 1 AM, 2 PM.
  int Marker() {
    // AM texts sit at even indexes and PM texts at odd ones, so i % 2 + 1 gives the result.
    const std::u16string candidates[4] = {m_loc.am, m_loc.pm, u"AM", u"PM"};
    for (int i = 0; i < 4; ++i) {
      const std::u16string& m = candidates[i];
      // An empty text would match anywhere and turn every time into AM.
      if (m.empty()) continue;
      size_t n = 0;
      while (n < m.size() && m_p[n] != 0 && Upper(m_p[n]) == Upper(m[n])) ++n;
      if (n == m.size()) {
        m_p += n;
        return i % 2 + 1;
      }
    }
    return 0;
  }

  bool ReadTime(OleDateParts* parts) {
    int digits = 0;
    int hour = Number(&digits);
    // More than two digits cannot be an hour; minutes and seconds below need exactly two.
    if (digits == 0 || digits > 2) return false;
    int minute = 0, second = 0;
    const bool bHasMinutes = *m_p == u':';
    if (bHasMinutes) {
      ++m_p;
      minute = Number(&digits);
      if (digits != 2) return false;
      if (*m_p == u':') {
        ++m_p;
        second = Number(&digits);
        if (digits != 2) return false;
      }
    }
    // Lets both "5PM" and "5 PM" through.
    SkipSpaces();
    const int marker = Marker();
    if (marker != 0) {
      if (hour < 1 || hour > 12) return false;
      // 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
      hour = hour % 12 + (marker == 2 ? 12 : 0);
    } else if (!bHasMinutes) {
      return false;  // a bare number is no time of day
    }
    parts->hour = hour;
    parts->minute = minute;
    parts->second = second;
    return true;
  }

  const OLECHAR* m_p;
  // Held by reference, so the DateLocale must outlive the reader.
  const DateLocale& m_loc;
};

}  // namespace
}  // namespace posix
}  // namespace wexl

using namespace wexl::posix;

extern "C" {

HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  wexl::OleDateParts parts;
  if (!wexl::OleDateToParts(dateIn, &parts)) return E_INVALIDARG;
  return WexlGuarded([&] {
    const DateLocale loc = LoadDateLocale(lcid, dwFlags);
    // Day zero stands for "no date", so 0.5 shows as a time alone.
    const bool bEpochDay = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
    bool bShowDate = !bEpochDay || (dwFlags & LOCALE_USE_NLS) != 0;
    bool bShowTime = !midnight || bEpochDay || (dwFlags & LOCALE_USE_NLS) != 0;
    if (dwFlags & VAR_DATEVALUEONLY) bShowDate = true, bShowTime = false;
    // Comes second, so with both flags set the time wins.
    if (dwFlags & VAR_TIMEVALUEONLY) bShowDate = false, bShowTime = true;
    std::u16string text;
    if (bShowDate) text = FormatPattern(loc.strShortDate, parts, loc);
    if (bShowDate && bShowTime) text += u' ';
    if (bShowTime) text += FormatPattern(loc.strTimeFormat, parts, loc);
    return MakeBstr(text, pbstrOut);
  });
}

HRESULT VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (pdateOut == nullptr) return E_INVALIDARG;
  if (strIn == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&] {
    const DateLocale loc = LoadDateLocale(lcid, dwFlags);
    wexl::OleDateParts parts;
    bool bHasDate = false;
    bool bHasTime = false;
    if (!DateReader(strIn, loc).Read(&parts, &bHasDate, &bHasTime)) {
      return DISP_E_TYPEMISMATCH;
    }
    // Day zero adds nothing to the serial, leaving the time of day. With both flags the result is
    // 0.0.
    if (dwFlags & VAR_TIMEVALUEONLY) parts.year = 1899, parts.month = 12, parts.day = 30;
    if (dwFlags & VAR_DATEVALUEONLY) parts.hour = parts.minute = parts.second = 0;
    DATE date;
    // *pdateOut is left alone on failure.
    if (!wexl::OlePartsToDate(parts, &date)) return DISP_E_TYPEMISMATCH;
    *pdateOut = date;
    return S_OK;
  });
}

}  // extern "C"
