// The module's resources on Windows: its own, compiled from server/WexlCalc.rc.in by windres.
#include "server/module_resources.h"

#include <cstring>

#include "platform/ole_text.h"
#include "server/win32/module_handle.h"

bool WexlFindResource(const char* pszType, UINT nId, const void** ppData, DWORD* pcbData) {
  const HMODULE hModule = WexlModuleHandle();
  HRSRC hInfo = nullptr;
  if (std::strcmp(pszType, "VERSION") == 0) {
    hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(nId), MAKEINTRESOURCEW(16));  // RT_VERSION
  } else {
    hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(nId), WexlOleText(pszType).c_str());
  }
  if (hInfo == nullptr) return false;
  HGLOBAL hData = LoadResource(hModule, hInfo);
  if (hData == nullptr) return false;
  *ppData = LockResource(hData);
  *pcbData = SizeofResource(hModule, hInfo);
  return *ppData != nullptr;
}

bool WexlLoadString(UINT nId, std::string* pstrText) {
  const wchar_t* pText = nullptr;
  // With a buffer size of 0 the text is not copied: pText points into the string table.
  const int n = LoadStringW(WexlModuleHandle(), nId, reinterpret_cast<LPWSTR>(&pText), 0);
  if (n <= 0 || pText == nullptr) return false;
  *pstrText = WexlUtf8FromOle(pText, static_cast<size_t>(n));
  return true;
}
