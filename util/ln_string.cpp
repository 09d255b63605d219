/*
 * Converts numbers, currency, decimals and dates to and from a text whose decimal separator is "."
 * whatever the thread's locale. A number is written by converting a variant to text and then
 * turning the local separator into "."; reading swaps the separator first and converts afterwards.
 * Dates bypass both steps and use a fixed pattern. A variant conversion that fails raises the
 * Input Value error under the name of the public function that was called.
 */
#include "wexlcalc/ln_string.h"

#include "util/ln_string_internal.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/zlocale.h"
#include "wexlcalc/zoledatetime.h"
#include "wexlcalc/zolevariant.h"

namespace {

const char kDatePattern[] = "%Y-%m-%d %H:%M:%S";

[[noreturn]] void ThrowInputValue(const char* pszOperation, HRESULT hr) {
  ZThrowStatusError(ZErr::kCalcError, pszOperation, hr, "Input Value");
}

// Converts in place; a failure raises the Input Value error with the conversion's status.
void Convert(ZOleVariant& var, VARTYPE vt, const char* pszOperation) {
  const HRESULT hr = ZVariantChangeType(&var, &var, 0, vt, nullptr);
  if (FAILED(hr)) ThrowInputValue(pszOperation, hr);
}

// Value to text: the variant as 8-bit text, its separator made ".".
ZString ToLnString(ZOleVariant& var, const char* pszOperation) {
  Convert(var, VT_ZBSTR, pszOperation);
  ZString strText(var.GetZBstr());
  return UtlConvertToLnString(strText);
}

// The thread's separator (ZThreadLocale::GetSDecimal) into strSeparator unless it is "."
// (then the texts are the same and false is returned). A one-character ASCII separator, as
// the locales have, is read without building a wide text.
bool LocalSeparator(ZString& strSeparator) {
  OLECHAR szEntry[2];
  // With room for two characters, a result of 2 means one character plus the NUL. A longer
  // separator makes the call return 0, and the general path below handles it.
  if (GetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, szEntry, 2) == 2 && szEntry[0] != 0 &&
      szEntry[0] < 0x80) {
    if (szEntry[0] == '.') return false;
    strSeparator = static_cast<char>(szEntry[0]);
    return true;
  }
  UtlGetThreadLocale().GetSDecimal(strSeparator);
  return strSeparator != ".";
}

}  // namespace

ZString& UtlConvertToLnString(ZString& strText) {
  ZString strSeparator;
  if (LocalSeparator(strSeparator)) strText.Replace(strSeparator, ".");
  return strText;
}

ZString& UtlConvertFromLnString(ZString& strText) {
  ZString strSeparator;
  if (LocalSeparator(strSeparator)) strText.Replace(".", strSeparator);
  return strText;
}

ZString UtlLongToLnString(LONG lValue) {
  ZOleVariant var(lValue, VT_I4);
  return ToLnString(var, "UtlLongToLnString");
}

LONG UtlLnStringToLong(const char* pszText) {
  ZString strText(pszText);
  ZOleVariant var(UtlConvertFromLnString(strText));
  Convert(var, VT_I4, "UtlLnStringToLong");
  return var.lVal;
}

ZString UtlDoubleToLnString(double dValue) {
  ZOleVariant var(dValue);
  return ToLnString(var, "UtlDoubleToLnString");
}

double UtlLnStringToDouble(const char* pszText) {
  ZString strText(pszText);
  strText.TrimLeft();
  strText.TrimRight();
  // Blank or null text counts as zero here, while the long and currency readers pass it on and
  // raise an error.
  if (strText.IsEmpty()) strText = "0";
  ZOleVariant var(UtlConvertFromLnString(strText));
  Convert(var, VT_R8, "UtlLnStringToDouble");
  return var.dblVal;
}

ZString UtlCurrencyToLnString(CY cyValue) {
  ZOleVariant var{ZOleCurrency(cyValue)};
  return ToLnString(var, "UtlCurrencyToLnString");
}

CY UtlLnStringToCurrency(const char* pszText) {
  static const char kOperation[] = "UtlLnStringToCurrency";
  ZString strText(pszText);
  char szArea[kExpansionAreaSize];
  // The expansion has to come before the separator swap, because it recognizes just "." as the
  // point: "1,5E3" would be left unchanged.
  switch (ZExpandExponent(strText, szArea)) {
    case ZExpansion::kRewritten:
      strText = szArea;
      break;
    case ZExpansion::kTooLong:
      // ThrowInputValue does not return, so control cannot fall into the next case.
      ThrowInputValue(kOperation, DISP_E_OVERFLOW);
    case ZExpansion::kUnchanged:
      break;
  }
  ZOleVariant var(UtlConvertFromLnString(strText));
  Convert(var, VT_CY, kOperation);
  return var.cyVal;
}

ZString UtlDecimalToLnString(DECIMAL decValue) {
  ZOleVariant var(decValue);
  return ToLnString(var, "UtlDecimalToLnString");
}

DECIMAL UtlLnStringToDecimal(const char* pszText) {
  ZString strText(pszText);
  ZOleVariant var(UtlConvertFromLnString(strText));
  Convert(var, VT_DECIMAL, "UtlLnStringToDecimal");
  return var.decVal;
}

ZString UtlDateToLnString(double dtValue) { return ZOleDateTime(dtValue).Format(kDatePattern); }

double UtlLnStringToDate(const char* pszText) {
  ZOleDateTime dt;
  // The parse result is not examined: a text that cannot be parsed raises no error and gives 0.
  dt.ParseDateTime(pszText);
  return dt.GetDate();
}
