// The module of the library's code on Windows.
#ifndef WEXLCALC_SERVER_WIN32_MODULE_HANDLE_H_
#define WEXLCALC_SERVER_WIN32_MODULE_HANDLE_H_

#include "wexlcalc/platform.h"

// The module that holds this code: the DLL, or the program that links the library statically.
HMODULE WexlModuleHandle();

#endif  // WEXLCALC_SERVER_WIN32_MODULE_HANDLE_H_
