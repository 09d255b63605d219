// Type library registration into our HKEY_CLASSES_ROOT: the keys the system would write go
// into the caller's registration, which commits them with the class keys.
#include "server/module_platform.h"
#include "server/typelib_keys.h"

HRESULT WexlRegisterTypeLibrary(const std::string& strModulePath, WexlRegistry* pRegistry) {
  return WexlWriteTypeLibKeys(strModulePath, pRegistry);
}

HRESULT WexlUnregisterTypeLibrary(WexlRegistry* pRegistry) {
  return WexlRemoveTypeLibKeys(pRegistry);
}
