// The library's load and unload on Windows, and its own file name.
#include <vector>

#include "platform/ole_text.h"
#include "server/module_platform.h"
#include "server/wexl_calc_app.h"
#include "server/win32/module_handle.h"

// The loader calls this when a process loads and unloads the DLL: the application object
// starts and stops the server module (no thread notifications are wanted).
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*pReserved*/) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(hInstance);
    WexlDllProcessAttach();
  } else if (dwReason == DLL_PROCESS_DETACH) {
    WexlDllProcessDetach();
  }
  return TRUE;
}

HMODULE WexlModuleHandle() {
  HMODULE hModule = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&WexlModuleHandle), &hModule);
  return hModule;
}

bool WexlGetModuleFileName(std::string* pstrPath) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetModuleFileNameW(WexlModuleHandle(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return false;
    if (n < buf.size()) {
      *pstrPath = WexlUtf8FromOle(buf.data(), n);
      return true;
    }
    if (buf.size() >= 32768) return false;
    buf.resize(buf.size() * 2);
  }
}
