// The locale table behind GetLocaleInfoW, as the conversions read it.
#ifndef WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_
#define WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_

#include <string>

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
// no_override, else the built-in one. An unknown locale reads as the invariant locale (127),
// an unknown entry as "".
std::u16string LocaleText(LCID lcid, LCTYPE type, bool no_override);

}  // namespace posix
}  // namespace wexl

#endif  // WEXLCALC_PLATFORM_POSIX_LOCALE_INTERNAL_H_
