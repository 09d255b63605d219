// What the server module needs from the platform. These are the seams between the portable
// server framework and the system: on POSIX they live in platform/posix/ (our registry file,
// our type information, dladdr); on Windows the system provides them (GetModuleFileName,
// RegisterTypeLib, LoadTypeLib).
#ifndef WEXLCALC_SERVER_MODULE_PLATFORM_H_
#define WEXLCALC_SERVER_MODULE_PLATFORM_H_

#include <string>

#include "wexlcalc/com.h"

// The full path of the module's own file, UTF-8; false when it cannot be found.
bool WexlGetModuleFileName(std::string* pstrPath);

// Registers the module's type library, described by kWexlTypeLib, as loaded from
// strModulePath: the standard TypeLib and Interface keys of HKEY_CLASSES_ROOT.
HRESULT WexlRegisterTypeLibrary(const std::string& strModulePath);
// Removes what WexlRegisterTypeLibrary wrote.
HRESULT WexlUnregisterTypeLibrary();

// The type information of the interface riid of the module's type library (with AddRef);
// TYPE_E_ELEMENTNOTFOUND for an interface it does not describe.
HRESULT WexlLoadTypeInfo(REFIID riid, ITypeInfo** ppTypeInfo);

#endif  // WEXLCALC_SERVER_MODULE_PLATFORM_H_
