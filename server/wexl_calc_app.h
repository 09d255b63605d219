// The application object of the module: it starts the server module when the library is
// loaded and stops it when it is unloaded.
#ifndef WEXLCALC_SERVER_WEXL_CALC_APP_H_
#define WEXLCALC_SERVER_WEXL_CALC_APP_H_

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

// The platform's DLL entry calls these when the process loads and unloads the library
// (platform/posix/dll_entry.cpp; DllMain on Windows).
void WexlDllProcessAttach();
void WexlDllProcessDetach();

#endif  // WEXLCALC_SERVER_WEXL_CALC_APP_H_
