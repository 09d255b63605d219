// Locale-neutral text conversions of longs, doubles, currency, decimals and dates.
#ifndef WEXLCALC_LN_STRING_H_
#define WEXLCALC_LN_STRING_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// Locale-neutral text is the one text form of numbers inside the library: "." as decimal
// separator in every locale, dates as "%Y-%m-%d %H:%M:%S". Digits, rounding, range and the
// texts accepted are those of the runtime's variant conversion (ZVariantChangeType) in the
// calling thread's locale; these functions add the separator swap and the preparations below.
//
// Errors: a conversion that fails throws a ZErr with code ZErr::kCalcError, the function's
// own name as operation ("UtlLnStringToLong", ...), the conversion's HRESULT as status and
// the message "Input Value". The separator swap and the date functions raise nothing.
// Null texts read as the empty text.

// Every occurrence of the thread's decimal separator (which may be several characters, or
// ".") becomes ".", in place; returns strText.   de-DE: "1,5" -> "1.5"
WEXL_API ZString& UtlConvertToLnString(ZString& strText);
// The reverse: every "." becomes the thread's separator.   de-DE: "1.2.3" -> "1,2,3"
WEXL_API ZString& UtlConvertFromLnString(ZString& strText);

//   1234 -> "1234"          "-42" -> -42          "abc" -> ZErr (DISP_E_TYPEMISMATCH)
WEXL_API ZString UtlLongToLnString(LONG lValue);
WEXL_API LONG UtlLnStringToLong(const char* pszText);

// The reader trims blanks at both ends and reads an empty text as "0".
//   1234.5 -> "1234.5" (de-DE too)      "  2.5  " -> 2.5      "" or "   " -> 0.0
WEXL_API ZString UtlDoubleToLnString(double dValue);
WEXL_API double UtlLnStringToDouble(const char* pszText);

// The reader first writes exponent forms with a fraction as plain decimals, so that they are
// read exactly: "1.5E-3" -> 0.0015 (raw 15), "1.5E3" -> 1500 (raw 15000000). Texts without a
// fraction before the letter ("1E5") go to the conversion unchanged. An exponent form whose
// plain text would need more than 255 characters lies far outside the currency range and is
// refused with the "Input Value" error carrying DISP_E_OVERFLOW.
//   raw 15000 -> "1.5"      "922337203685478" -> ZErr (DISP_E_OVERFLOW)
WEXL_API ZString UtlCurrencyToLnString(CY cyValue);
WEXL_API CY UtlLnStringToCurrency(const char* pszText);

// The result occupies all 16 bytes of the converted variant: its wReserved holds VT_DECIMAL.
//   1500 scale 3 -> "1.5"      "0.0009" -> 9 scale 4
WEXL_API ZString UtlDecimalToLnString(DECIMAL decValue);
WEXL_API DECIMAL UtlLnStringToDecimal(const char* pszText);

// Dates through ZOleDateTime with "%Y-%m-%d %H:%M:%S"; no separator swap. A DATE outside the
// years 100..9999 gives the empty text; a text that ZOleDateTime::ParseDateTime refuses gives
// 0.0 (what the date object holds after a refused parse), without an error.
//   38686.5 -> "2005-11-30 12:00:00"      "1753-01-01 00:00:00" -> -53688.0
WEXL_API ZString UtlDateToLnString(double dtValue);
WEXL_API double UtlLnStringToDate(const char* pszText);

#endif  // WEXLCALC_LN_STRING_H_
