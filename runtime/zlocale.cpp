#include "wexlcalc/zlocale.h"

#include <vector>

#include "wexlcalc/zbytestring.h"

namespace {

// The UTF-8 form of a locale entry, ASCII without the byte string.
void AssignEntry(const OLECHAR* pwszEntry, ZString& strOut) {
  char ascii[16];
  int n = 0;
  for (; n < static_cast<int>(sizeof ascii) && pwszEntry[n] != 0 && pwszEntry[n] < 0x80; ++n) {
    ascii[n] = static_cast<char>(pwszEntry[n]);
  }
  if (n < static_cast<int>(sizeof ascii) && pwszEntry[n] == 0) {
    strOut = ZString(ascii, n);
    return;
  }
  char* pBytes = ZGetZBstrFromWBstr(pwszEntry, 0);
  strOut = pBytes;
  ZBinSysFreeString(pBytes);
}

}  // namespace

void ZThreadLocale::GetSDecimal(ZString& strSeparator) const {
  strSeparator.Empty();
  // Separators are short: one call into a local buffer, the sized read for a longer one.
  OLECHAR local[8];
  if (GetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, local, 8) > 0) {
    AssignEntry(local, strSeparator);
  } else {
    int n = GetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, nullptr, 0);
    if (n > 0) {
      std::vector<OLECHAR> wide(static_cast<size_t>(n) + 1, 0);
      if (GetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, wide.data(), n) > 0) {
        AssignEntry(wide.data(), strSeparator);
      }
    }
  }
  if (strSeparator.IsEmpty()) strSeparator = ".";
}

ZThreadLocale UtlGetThreadLocale() { return ZThreadLocale(GetThreadLocale()); }
