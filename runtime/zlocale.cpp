#include "wexlcalc/zlocale.h"

#include <vector>

#include "wexlcalc/zbytestring.h"

void ZThreadLocale::GetSDecimal(ZString& strSeparator) const {
  strSeparator.Empty();
  int n = GetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, nullptr, 0);
  if (n > 0) {
    std::vector<OLECHAR> wide(static_cast<size_t>(n) + 1, 0);
    if (GetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, wide.data(), n) > 0) {
      char* pBytes = ZGetZBstrFromWBstr(wide.data(), 0);
      strSeparator = pBytes;
      ZBinSysFreeString(pBytes);
    }
  }
  if (strSeparator.IsEmpty()) strSeparator = ".";
}

ZThreadLocale UtlGetThreadLocale() { return ZThreadLocale(GetThreadLocale()); }
