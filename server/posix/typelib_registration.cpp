// Type library registration into our HKEY_CLASSES_ROOT, adding to the caller's registration
// (which commits them with the class keys) the keys that the system's
// RegisterTypeLib writes for a library with one dual interface:
//   TypeLib\{LIBID}\1.0                       = "WexlCalc 1.0 Type Library"
//   TypeLib\{LIBID}\1.0\0\win32 (win64)       = the module's path
//   TypeLib\{LIBID}\1.0\FLAGS                 = "0"
//   TypeLib\{LIBID}\1.0\HELPDIR               = the module's directory
//   Interface\{IID}                           = "IWexlUtlCalc"
//   Interface\{IID}\ProxyStubClsid, ...32     = the OLE Automation marshaler
//   Interface\{IID}\TypeLib                   = "{LIBID}", Version = "1.0"
#include <string>

#include "platform/ole_text.h"
#include "server/module_platform.h"
#include "server/registry.h"
#include "server/type_library.h"

namespace {

std::string VersionKey() {
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  return "TypeLib\\" + WexlGuidText(*lib.plibid) + "\\" + std::to_string(lib.wMajor) + "." +
         std::to_string(lib.wMinor);
}

std::string InterfaceKey() { return "Interface\\" + WexlGuidText(*kWexlTypeLib.pInterface->piid); }

}  // namespace

HRESULT WexlRegisterTypeLibrary(const std::string& strModulePath, WexlRegistry* pRegistry) {
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  const std::string strVersion = VersionKey();
  const char* pszSysKind = sizeof(void*) == 8 ? "win64" : "win32";
  pRegistry->SetValue(strVersion, "", WexlUtf8FromOle(lib.pszHelp));
  pRegistry->SetValue(strVersion + "\\0\\" + pszSysKind, "", strModulePath);
  pRegistry->SetValue(strVersion + "\\FLAGS", "", "0");
  const size_t nSlash = strModulePath.rfind('/');
  pRegistry->SetValue(strVersion + "\\HELPDIR", "",
                      nSlash == std::string::npos ? "" : strModulePath.substr(0, nSlash));

  const WexlInterfaceInfo& iface = *lib.pInterface;
  const std::string strInterface = InterfaceKey();
  const std::string strProxy = WexlGuidText(CLSID_PSOAInterface);
  pRegistry->DeleteTree(strInterface);
  pRegistry->SetValue(strInterface, "", WexlUtf8FromOle(iface.pszName));
  pRegistry->SetValue(strInterface + "\\ProxyStubClsid", "", strProxy);
  pRegistry->SetValue(strInterface + "\\ProxyStubClsid32", "", strProxy);
  pRegistry->SetValue(strInterface + "\\TypeLib", "", WexlGuidText(*lib.plibid));
  pRegistry->SetValue(strInterface + "\\TypeLib", "Version",
                      std::to_string(lib.wMajor) + "." + std::to_string(lib.wMinor));
  return S_OK;
}

HRESULT WexlUnregisterTypeLibrary(WexlRegistry* pRegistry) {
  const std::string strVersion = VersionKey();
  pRegistry->DeleteTree(strVersion);
  // Other versions of the library keep its key.
  const std::string strLibrary = strVersion.substr(0, strVersion.rfind('\\'));
  if (pRegistry->KeyExists(strLibrary) && !pRegistry->HasSubkeys(strLibrary)) {
    pRegistry->DeleteTree(strLibrary);
  }
  pRegistry->DeleteTree(InterfaceKey());
  return S_OK;
}
