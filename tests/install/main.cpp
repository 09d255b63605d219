// Uses the installed library through its one public header: every locale-neutral conversion
// in en-US and de-DE, checked against the texts and values they must give.
#include <wexlcalc/wexlcalc.h>

#include <cstdio>
#include <cstring>

namespace {

int g_nFailed = 0;
int g_nPassed = 0;

// A failure prints its line and the run goes on, so one broken conversion does not hide the checks
// after it.
void Check(bool bOk, LCID lcid, const char* pszWhat) {
  if (bOk) {
    ++g_nPassed;
  } else {
    ++g_nFailed;
    std::printf("FAILED in %u: %s\n", static_cast<unsigned>(lcid), pszWhat);
  }
}

void CheckText(const ZString& strGot, const char* pszWant, LCID lcid, const char* pszWhat) {
  Check(std::strcmp(strGot, pszWant) == 0, lcid, pszWhat);
}

// Both locales must give the same neutral texts; pszSeparator is used only for the locale's own
// text of "1.2.3".
void CheckLocale(LCID lcid, const char* pszSeparator) {
  SetThreadLocale(lcid);
  CY cy;
  // CY counts ten-thousandths, so 15000 is 1.5.
  cy.int64 = 15000;
  DECIMAL dec = {};
  // 1500 at scale 3 is 1.500, yet the text wanted below is "1.5", without the trailing zeros.
  dec.Lo64 = 1500;
  dec.scale = 3;

  CheckText(UtlLongToLnString(-42), "-42", lcid, "UtlLongToLnString");
  Check(UtlLnStringToLong("1234") == 1234, lcid, "UtlLnStringToLong");
  CheckText(UtlDoubleToLnString(1234.5), "1234.5", lcid, "UtlDoubleToLnString");
  Check(UtlLnStringToDouble("  2.5  ") == 2.5, lcid, "UtlLnStringToDouble");
  CheckText(UtlCurrencyToLnString(cy), "1.5", lcid, "UtlCurrencyToLnString");
  // 0.0015 times 10000 gives 15 units.
  Check(UtlLnStringToCurrency("1.5E-3").int64 == 15, lcid, "UtlLnStringToCurrency");
  CheckText(UtlDecimalToLnString(dec), "1.5", lcid, "UtlDecimalToLnString");
  DECIMAL back = UtlLnStringToDecimal("1.5");
  // Compares the fields, not just the value: 150 at scale 2 would fail.
  Check(back.Lo64 == 15 && back.scale == 1 && back.sign == 0, lcid, "UtlLnStringToDecimal");
  // Dates count days from 1899-12-30, and the fraction .5 is noon.
  CheckText(UtlDateToLnString(38686.5), "2005-11-30 12:00:00", lcid, "UtlDateToLnString");
  Check(UtlLnStringToDate("1753-01-01 00:00:00") == -53688.0, lcid, "UtlLnStringToDate");

  ZString strLocal("1.2.3");
  // Changes strLocal in place: under de-DE it becomes "1,2,3", which the conversion back then
  // takes as its input.
  UtlConvertFromLnString(strLocal);
  ZString strWant = ZString("1") + pszSeparator + "2" + pszSeparator + "3";
  CheckText(strLocal, strWant, lcid, "UtlConvertFromLnString");
  CheckText(UtlConvertToLnString(strLocal), "1.2.3", lcid, "UtlConvertToLnString");

  try {
    UtlLnStringToLong("abc");
    Check(false, lcid, "UtlLnStringToLong(\"abc\") raised nothing");
  } catch (ZErr* e) {
    Check(e->GetErrorCode() == ZErr::kCalcError &&
              std::strcmp(e->GetOperation(), "UtlLnStringToLong") == 0 &&
              std::strcmp(e->GetErrorMessage(), "Input Value") == 0 && FAILED(e->GetStatus()),
          lcid, "the Input Value error");
    // The error is thrown by pointer, so the handler frees it, after its texts have been compared.
    delete e;
  }
}

}  // namespace

int main() {
  // The installed header and the installed library are of one version.
  Check(std::strcmp(WexlCalcVersion(), WEXLCALC_VERSION_STRING) == 0, 0, "WexlCalcVersion");
  CheckLocale(1033, ".");
  CheckLocale(1031, ",");
  if (g_nFailed == 0) {
    std::printf("install check: all %d checks hold\n", g_nPassed);
  } else {
    std::printf("install check: %d of %d checks broke\n", g_nFailed, g_nPassed + g_nFailed);
  }
  return g_nFailed == 0 ? 0 : 1;
}
