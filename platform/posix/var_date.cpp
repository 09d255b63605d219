// DATE to and from text with the locale's short date and time patterns.
//   en-US: 38686.5 <-> "11/30/2005 12:00:00 PM"; 0.0 -> "12:00:00 AM"; 365.0 -> "12/30/1900"
//   de-DE: 38686.5 <-> "30.11.2005 12:00:00"
//   every locale also reads "2005-11-30 12:00:00" (but not "2005-11-30T12:00:00").
#include <string>

#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"
#include "platform/ole_calendar.h"

namespace wexl {
namespace posix {
namespace {

struct DateLocale {
  std::u16string short_date;
  std::u16string time_format;
  std::u16string am;
  std::u16string pm;
};

DateLocale LoadDateLocale(LCID lcid, ULONG flags) {
  const bool fixed = (flags & LOCALE_NOUSEROVERRIDE) != 0;
  return {LocaleText(lcid, LOCALE_SSHORTDATE, fixed), LocaleText(lcid, LOCALE_STIMEFORMAT, fixed),
          LocaleText(lcid, LOCALE_S1159, fixed), LocaleText(lcid, LOCALE_S2359, fixed)};
}

void AppendNumber(int value, int width, std::u16string* out) {
  std::string digits = std::to_string(value);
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
    const int width = run >= 2 ? 2 : 1;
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
        out += run >= 2 ? marker : marker.substr(0, 1);
        break;
      case u'\'': {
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

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

class DateReader {
 public:
  DateReader(const OLECHAR* text, const DateLocale& loc) : p_(text), loc_(loc) {}

  // Fills parts with the date (or 1899-12-30) and time (or midnight) found.
  bool Read(OleDateParts* parts, bool* has_date, bool* has_time) {
    SkipSpaces();
    const OLECHAR* start = p_;
    *has_date = ReadDate(parts);
    if (!*has_date) p_ = start;
    if (*has_date && *p_ != 0 && !IsSpace(*p_)) return false;
    SkipSpaces();
    *has_time = *p_ != 0 && ReadTime(parts);
    SkipSpaces();
    return *p_ == 0 && (*has_date || *has_time);
  }

 private:
  void SkipSpaces() {
    while (IsSpace(*p_)) ++p_;
  }

  // Reads up to 9 digits; *digits counts them (0: none there).
  int Number(int* digits) {
    int v = 0;
    *digits = 0;
    while (IsDigit(*p_) && *digits < 9) {
      v = v * 10 + (*p_++ - u'0');
      ++*digits;
    }
    return IsDigit(*p_) ? (*digits = 0, 0) : v;
  }

  bool DateSeparator() {
    if (*p_ == u'/' || *p_ == u'-' || *p_ == u'.') {
      ++p_;
      return true;
    }
    return false;
  }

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
    if (digits[0] >= 3) {
      year = 0;
      month = 1;
      day = 2;
    } else {
      const size_t d = loc_.short_date.find(u'd');
      const size_t m = loc_.short_date.find(u'M');
      const size_t y = loc_.short_date.find(u'y');
      if (d != std::u16string::npos && m != std::u16string::npos && y != std::u16string::npos) {
        day = (d > m) + (d > y);
        month = (m > d) + (m > y);
        year = (y > d) + (y > m);
      }
    }
    if (digits[month] > 2 || digits[day] > 2) return false;
    parts->day = value[day];
    parts->month = value[month];
    parts->year = value[year];
    if (digits[year] <= 2) parts->year += parts->year < 30 ? 2000 : 1900;
    return true;
  }

  // The locale's AM/PM texts, or English ones, ignoring case. Returns 0 none, 1 AM, 2 PM.
  int Marker() {
    const std::u16string candidates[4] = {loc_.am, loc_.pm, u"AM", u"PM"};
    for (int i = 0; i < 4; ++i) {
      const std::u16string& m = candidates[i];
      if (m.empty()) continue;
      size_t n = 0;
      while (n < m.size() && p_[n] != 0 && Upper(p_[n]) == Upper(m[n])) ++n;
      if (n == m.size()) {
        p_ += n;
        return i % 2 + 1;
      }
    }
    return 0;
  }

  bool ReadTime(OleDateParts* parts) {
    int digits = 0;
    int hour = Number(&digits);
    if (digits == 0 || digits > 2) return false;
    int minute = 0, second = 0;
    const bool has_minutes = *p_ == u':';
    if (has_minutes) {
      ++p_;
      minute = Number(&digits);
      if (digits != 2) return false;
      if (*p_ == u':') {
        ++p_;
        second = Number(&digits);
        if (digits != 2) return false;
      }
    }
    SkipSpaces();
    const int marker = Marker();
    if (marker != 0) {
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + (marker == 2 ? 12 : 0);
    } else if (!has_minutes) {
      return false;  // a bare number is no time of day
    }
    parts->hour = hour;
    parts->minute = minute;
    parts->second = second;
    return true;
  }

  const OLECHAR* p_;
  const DateLocale& loc_;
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
    const bool epoch_day = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
    bool show_date = !epoch_day || (dwFlags & LOCALE_USE_NLS) != 0;
    bool show_time = !midnight || epoch_day || (dwFlags & LOCALE_USE_NLS) != 0;
    if (dwFlags & VAR_DATEVALUEONLY) show_date = true, show_time = false;
    if (dwFlags & VAR_TIMEVALUEONLY) show_date = false, show_time = true;
    std::u16string text;
    if (show_date) text = FormatPattern(loc.short_date, parts, loc);
    if (show_date && show_time) text += u' ';
    if (show_time) text += FormatPattern(loc.time_format, parts, loc);
    return MakeBstr(text, pbstrOut);
  });
}

HRESULT VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (pdateOut == nullptr) return E_INVALIDARG;
  if (strIn == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&] {
    const DateLocale loc = LoadDateLocale(lcid, dwFlags);
    wexl::OleDateParts parts;
    bool has_date = false;
    bool has_time = false;
    if (!DateReader(strIn, loc).Read(&parts, &has_date, &has_time)) {
      return DISP_E_TYPEMISMATCH;
    }
    if (dwFlags & VAR_TIMEVALUEONLY) parts.year = 1899, parts.month = 12, parts.day = 30;
    if (dwFlags & VAR_DATEVALUEONLY) parts.hour = parts.minute = parts.second = 0;
    DATE date;
    if (!wexl::OlePartsToDate(parts, &date)) return DISP_E_TYPEMISMATCH;
    *pdateOut = date;
    return S_OK;
  });
}

}  // extern "C"
