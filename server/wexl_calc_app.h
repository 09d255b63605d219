// The application object of the module: it starts the server module when the library is
// loaded and stops it when it is unloaded.
#ifndef WEXLCALC_SERVER_WEXL_CALC_APP_H_
#define WEXLCALC_SERVER_WEXL_CALC_APP_H_

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"

class CWexlCalcApp {
 public:
  constexpr CWexlCalcApp() = default;

  // Initialises the module with its one-entry object map and LIBID_WEXLCALCLib.
  BOOL InitInstance();
  // Terminates the module (releases the cached class factory); returns 0.
  int ExitInstance();
};

extern CWexlCalcApp theApp;

// Creates the calculator object (coclass WexlUtlCalc), stand-alone or aggregated, as a
// WexlCreatorFunc of the object map (server/module.h). The object lives in calc/, above the
// module; the module reaches it through this function only.
HRESULT WexlCreateUtlCalc(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// The platform's DLL entry calls these when the process loads and unloads the library
// (server/posix/dll_entry.cpp; DllMain in server/win32/dll_entry.cpp).
void WexlDllProcessAttach();
void WexlDllProcessDetach();

#endif  // WEXLCALC_SERVER_WEXL_CALC_APP_H_
