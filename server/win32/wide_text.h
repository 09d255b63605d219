// UTF-8 and UTF-16 for the Windows seams of the server module, whose portable side speaks
// UTF-8 and whose system side speaks UTF-16.
#ifndef WEXLCALC_SERVER_WIN32_WIDE_TEXT_H_
#define WEXLCALC_SERVER_WIN32_WIDE_TEXT_H_

#include <string>

#include "wexlcalc/platform.h"

// "Z:\tmp\WexlCalc.dll" in UTF-8 -> the same in UTF-16. Invalid UTF-8 becomes U+FFFD.
std::wstring WexlWideFromUtf8(const std::string& strText);
// The reverse; unpaired surrogates become U+FFFD.
std::string WexlUtf8FromWide(const wchar_t* pszText, size_t cch);
inline std::string WexlUtf8FromWide(const std::wstring& strText) {
  return WexlUtf8FromWide(strText.data(), strText.size());
}

#endif  // WEXLCALC_SERVER_WIN32_WIDE_TEXT_H_
