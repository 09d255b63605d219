// The type library's registration as keys of a registry of ours, where the system does not
// register it: on POSIX always, on Windows for a registration per user.
#ifndef WEXLCALC_SERVER_TYPELIB_KEYS_H_
#define WEXLCALC_SERVER_TYPELIB_KEYS_H_

#include <string>

#include "server/registry.h"
#include "wexlcalc/com.h"

// Adds to pRegistry (opened for writing; the caller commits) the TypeLib and Interface keys
// that RegisterTypeLib writes for kWexlTypeLib loaded from strModulePath, under the win32 or
// win64 key of the module's own bitness.
HRESULT WexlWriteTypeLibKeys(const std::string& strModulePath, WexlRegistry* pRegistry);
// Removes them: the win32 or win64 key of the module's own bitness, the library's version key
// once no other bitness is registered under it (its key too when no other version is left),
// and the interface's key.
HRESULT WexlRemoveTypeLibKeys(WexlRegistry* pRegistry);

#endif  // WEXLCALC_SERVER_TYPELIB_KEYS_H_
