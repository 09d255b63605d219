// The in-process server entry points. None lets a C++ exception out: the module's own calls
// answer HRESULTs, and what could still throw (memory) is turned into one here.
#include "platform/exception_hresult.h"
#include "server/module.h"
#include "wexlcalc/wexl_utl_calc.h"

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

}  // extern "C"
