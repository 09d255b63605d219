// The in-process server entry points. None lets a C++ exception out: the module's own calls
// answer HRESULTs, and what could still throw (memory) is turned into one here.
#include "platform/exception_hresult.h"
#include "server/module.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

// "user" in any case, as regsvr32 /i:user passes it.
bool IsUserCommand(const OLECHAR* pszCmdLine) {
  static const char kUser[] = "user";
  for (int i = 0; i < 4; ++i) {
    const OLECHAR c = pszCmdLine[i];
    if (c != kUser[i] && c != kUser[i] - 32) return false;
  }
  return pszCmdLine[4] == 0;
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
  return g_module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return WexlGuarded([&] { return g_module.GetClassObject(rclsid, riid, ppv); });
}

HRESULT STDAPICALLTYPE DllRegisterServer(void) {
  return WexlGuarded([] { return g_module.RegisterServer(true); });
}

HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
  return WexlGuarded([] { return g_module.UnregisterServer(true); });
}

HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCOLESTR pszCmdLine) {
  return WexlGuarded([&] {
    const OLECHAR* psz = pszCmdLine;
    bool bPerUser = false;
    if (psz != nullptr && psz[0] != 0) {
      if (!IsUserCommand(psz)) return E_INVALIDARG;
      bPerUser = true;
    }
    // A failed installation (or removal) leaves what it found, the previous registration
    // included: the module gives back its own partial changes, so there is nothing to undo.
    return bInstall ? g_module.RegisterServer(true, bPerUser)
                    : g_module.UnregisterServer(true, bPerUser);
  });
}

}  // extern "C"
