// The calling thread's locale as the runtime reports it.
#ifndef WEXLCALC_ZLOCALE_H_
#define WEXLCALC_ZLOCALE_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// The settings of one locale, read from the platform (GetLocaleInfoW) as UTF-8 texts.
class WEXL_API ZThreadLocale {
 public:
  explicit ZThreadLocale(LCID lcid) : m_lcid(lcid) {}

  LCID GetLcid() const { return m_lcid; }
  // The decimal separator (LOCALE_SDECIMAL), which may be longer than one character. A
  // locale that reports none (or an empty one) gives ".", as number parsing assumes.
  //   en-US -> ".";  de-DE -> ","
  void GetSDecimal(ZString& strSeparator) const;

 private:
  LCID m_lcid;
};

// The calling thread's locale (GetThreadLocale()).
WEXL_API ZThreadLocale UtlGetThreadLocale();

#endif  // WEXLCALC_ZLOCALE_H_
