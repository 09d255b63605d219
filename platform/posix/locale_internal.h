// The locale table behind GetLocaleInfoW, as the conversions read it.
#ifndef WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_
#define WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_

#include <string>
#include <string_view>

#include "wexlcalc/platform.h"

namespace wexl {
namespace posix {

// The locale the process starts each thread in: the first of LC_ALL, LC_NUMERIC and LANG
// that is set decides ("de_DE.UTF-8" -> 1031, "fr" -> 1036); en-US (1033) when it names no
// locale of the table ("C", "POSIX", "pt_BR").
LCID ProcessDefaultLocale();

// Maps 0, LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT to the process default and drops
// sort bits. Returns 0 for a locale the table does not hold.
LCID ResolveLocale(LCID lcid);

// One entry of a locale, for conversions: the value set by SetLocaleInfoW unless
// bNoOverride, else the built-in one. An unknown locale reads as the invariant locale (127),
// an unknown entry as "".
std::u16string LocaleText(LCID lcid, LCTYPE type, bool bNoOverride);

// The column of an entry type in the locale table, -1 for a type it lacks. Inline, so that
// a conversion asking for a fixed type reads its column directly.
constexpr int LocaleEntryIndex(LCTYPE type) {
  switch (type) {
    case LOCALE_SDECIMAL:
      return 0;
    case LOCALE_STHOUSAND:
      return 1;
    case LOCALE_SMONDECIMALSEP:
      return 2;
    case LOCALE_SMONTHOUSANDSEP:
      return 3;
    case LOCALE_SCURRENCY:
      return 4;
    case LOCALE_SPOSITIVESIGN:
      return 5;
    case LOCALE_SNEGATIVESIGN:
      return 6;
    case WEXL_LOCALE_STRUE:
      return 7;
    case WEXL_LOCALE_SFALSE:
      return 8;
    case LOCALE_SSHORTDATE:
      return 9;
    case LOCALE_STIMEFORMAT:
      return 10;
    case LOCALE_S1159:
      return 11;
    case LOCALE_S2359:
      return 12;
    default:
      return -1;
  }
}
constexpr int kLocaleEntryCount = 13;

// The entries of one locale as LocaleText gives them, read once per thread: the conversions
// look them up on every call. SetLocaleInfoW (any thread) makes every thread read them again.
class LocaleEntries {
 public:
  // False for a locale the table does not hold (its entries are the invariant locale's).
  bool Known() const { return m_bKnown; }
  // The entry of type (without LOCALE_NOUSEROVERRIDE); "" for an entry the table lacks.
  std::u16string_view Entry(LCTYPE type) const {
    const int index = LocaleEntryIndex(type);
    return index < 0 ? std::u16string_view() : std::u16string_view(m_entries[index]);
  }

 private:
  friend const LocaleEntries& CachedLocale(LCID lcid, bool bNoOverride);
  LCID m_lcid = 0xFFFFFFFF;  // as asked, sort bits dropped; no locale has this identifier
  bool m_bNoOverride = false;
  bool m_bKnown = false;
  unsigned m_nGeneration = 0;
  std::u16string m_entries[kLocaleEntryCount];
};

// The calling thread's copy of the entries of lcid, as LocaleText(lcid, type, bNoOverride)
// reads them. The reference stays valid until the thread's next CachedLocale call.
const LocaleEntries& CachedLocale(LCID lcid, bool bNoOverride);

// The decimal separator of the calling thread's locale when it is one character, as
// GetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, buffer, 2) reads it (overrides included);
// 0 where that call fails. Kept per thread for the locale and the override count it was read
// for: the calculator asks for it on every expression.
OLECHAR ThreadDecimalSeparator();

}  // namespace posix
}  // namespace wexl

#endif  // WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_
