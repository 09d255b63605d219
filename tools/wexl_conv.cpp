// wexl-conv: shows the locale-neutral conversions at work.
//
//   wexl-conv                         a small table in en-US (1033) and de-DE (1031)
//   wexl-conv LCID KIND TEXT...       reads each neutral TEXT as KIND (long, double, currency,
//                                     decimal, date) in locale LCID and writes it back
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wexlcalc/wexlcalc.h"

namespace {

// The neutral text read as kind and written back; false for an unknown kind.
bool RoundTrip(const char* pszKind, const char* pszText, ZString& strOut) {
  if (std::strcmp(pszKind, "long") == 0) {
    strOut = UtlLongToLnString(UtlLnStringToLong(pszText));
  } else if (std::strcmp(pszKind, "double") == 0) {
    strOut = UtlDoubleToLnString(UtlLnStringToDouble(pszText));
  } else if (std::strcmp(pszKind, "currency") == 0) {
    strOut = UtlCurrencyToLnString(UtlLnStringToCurrency(pszText));
  } else if (std::strcmp(pszKind, "decimal") == 0) {
    strOut = UtlDecimalToLnString(UtlLnStringToDecimal(pszText));
  } else if (std::strcmp(pszKind, "date") == 0) {
    strOut = UtlDateToLnString(UtlLnStringToDate(pszText));
  } else {
    return false;
  }
  return true;
}

// One line: kind, neutral text in, the same in the locale's own form, neutral text out.
int Show(const char* pszKind, const char* pszText) {
  ZString strLocal(pszText);
  UtlConvertFromLnString(strLocal);
  try {
    ZString strOut;
    if (!RoundTrip(pszKind, pszText, strOut)) {
      std::fprintf(stderr, "wexl-conv: unknown kind %s\n", pszKind);
      return 2;
    }
    std::printf("  %-8s \"%s\"  local \"%s\"  -> \"%s\"\n", pszKind, pszText, strLocal.GetString(),
                strOut.GetString());
    return 0;
  } catch (ZErr* e) {
    std::printf("  %-8s \"%s\"  error %s: %s (0x%08X)\n", pszKind, pszText, e->GetOperation(),
                e->GetErrorMessage(), static_cast<unsigned>(e->GetStatus()));
    delete e;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4) {
    SetThreadLocale(static_cast<LCID>(std::strtoul(argv[1], nullptr, 10)));
    int rc = 0;
    for (int i = 3; i < argc; ++i) rc |= Show(argv[2], argv[i]);
    return rc;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: wexl-conv [LCID KIND TEXT...]\n");
    return 2;
  }
  const char* const rows[][2] = {
      {"long", "-42"},          {"double", "  1234.5 "}, {"currency", "1.5E-3"},
      {"currency", "-1.25E+2"}, {"decimal", "0.0009"},   {"date", "2005-11-30 12:00:00"},
      {"long", "abc"},          {"currency", "9.9E20"},
  };
  for (LCID lcid : {1033u, 1031u}) {
    SetThreadLocale(lcid);
    ZString strSeparator;
    UtlGetThreadLocale().GetSDecimal(strSeparator);
    std::printf("locale %u (decimal separator \"%s\")\n", static_cast<unsigned>(lcid),
                strSeparator.GetString());
    for (const auto& row : rows) Show(row[0], row[1]);
  }
  return 0;
}
