/*
 * Converts text in two passes, one that measures and one that fills, and answers empty text
 * without asking the system.
 */
#include "server/win32/wide_text.h"

std::wstring WexlWideFromUtf8(const std::string& strText) {
  if (strText.empty()) return std::wstring();
  // The length is passed, so n counts no terminator; a failed measurement gives 0 and an empty
  // result.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()), &out[0], n);
  }
  return out;
}

std::string WexlUtf8FromWide(const wchar_t* pszText, size_t cch) {
  if (cch == 0) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(cch), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(cch), &out[0], n, nullptr, nullptr);
  }
  return out;
}
