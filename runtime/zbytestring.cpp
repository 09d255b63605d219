/*
 * Keeps UTF-8 byte strings in BSTR blocks, so each carries its byte length and must be released
 * with ZBinSysFreeString, not with free or delete.
 */
#include "wexlcalc/zbytestring.h"

#include <cstring>

#include "platform/ole_text.h"

char* ZBinSysAllocStringByteLen(const char* pszText, UINT n) {
  return reinterpret_cast<char*>(SysAllocStringByteLen(pszText, n));
}

UINT ZBinSysStringByteLen(const char* pBytes) {
  return SysStringByteLen(reinterpret_cast<BSTR>(const_cast<char*>(pBytes)));
}

void ZBinSysFreeString(char* pBytes) { SysFreeString(reinterpret_cast<BSTR>(pBytes)); }

char* ZGetZBstrFromWBstr(const OLECHAR* pwszText, int /*nFlags*/) {
  return WexlAllocUtf8FromOle(pwszText);
}

// A negative nBytes means the text ends at its NUL. Null text gives null, not an empty string.
BSTR ZGetWBstrFromZBstr(const char* pszText, int nBytes) {
  if (pszText == nullptr) return nullptr;
  return WexlAllocBstrFromUtf8(pszText,
                               nBytes < 0 ? std::strlen(pszText) : static_cast<size_t>(nBytes));
}
