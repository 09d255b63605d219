// The keys that the system's RegisterTypeLib writes for a library with one dual interface,
// written into a registry of ours (server/typelib_keys.h):
//   TypeLib\{LIBID}\1.0                       = "WexlCalc 1.0 Type Library"
//   TypeLib\{LIBID}\1.0\0\win32 (win64)       = the module's path
//   TypeLib\{LIBID}\1.0\FLAGS                 = "0"
//   TypeLib\{LIBID}\1.0\HELPDIR               = the module's directory
//   Interface\{IID}                           = "IWexlUtlCalc"
//   Interface\{IID}\ProxyStubClsid, ...32     = the OLE Automation marshaler
//   Interface\{IID}\TypeLib                   = "{LIBID}", Version = "1.0"
#include "server/typelib_keys.h"

#include <string>

#include "platform/ole_text.h"
#include "server/type_library.h"

namespace {

// The OLE Automation marshaler, the proxy of every dual interface; not every Windows SDK names it.
const char kPSOAInterface[] = "{00020424-0000-0000-C000-000000000046}";

std::string VersionKey() {
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  return "TypeLib\\" + WexlGuidText(*lib.plibid) + "\\" + std::to_string(lib.wMajor) + "." +
         std::to_string(lib.wMinor);
}

// The key of the module's own bitness under the library's locale key.
const char* SysKind() { return sizeof(void*) == 8 ? "win64" : "win32"; }

std::string InterfaceKey() { return "Interface\\" + WexlGuidText(*kWexlTypeLib.pInterface->piid); }

}  // namespace

HRESULT WexlWriteTypeLibKeys(const std::string& strModulePath, WexlRegistry* pRegistry) {
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  const std::string strVersion = VersionKey();
  pRegistry->SetValue(strVersion, "", WexlUtf8FromOle(lib.pszHelp));
  pRegistry->SetValue(strVersion + "\\0\\" + SysKind(), "", strModulePath);
  pRegistry->SetValue(strVersion + "\\FLAGS", "", "0");
  const size_t nSlash = strModulePath.find_last_of("/\\");
  pRegistry->SetValue(strVersion + "\\HELPDIR", "",
                      nSlash == std::string::npos ? "" : strModulePath.substr(0, nSlash));

  const WexlInterfaceInfo& iface = *lib.pInterface;
  const std::string strInterface = InterfaceKey();
  const std::string strProxy = kPSOAInterface;
  pRegistry->DeleteTree(strInterface);
  pRegistry->SetValue(strInterface, "", WexlUtf8FromOle(iface.pszName));
  pRegistry->SetValue(strInterface + "\\ProxyStubClsid", "", strProxy);
  pRegistry->SetValue(strInterface + "\\ProxyStubClsid32", "", strProxy);
  pRegistry->SetValue(strInterface + "\\TypeLib", "", WexlGuidText(*lib.plibid));
  pRegistry->SetValue(strInterface + "\\TypeLib", "Version",
                      std::to_string(lib.wMajor) + "." + std::to_string(lib.wMinor));
  return S_OK;
}

HRESULT WexlRemoveTypeLibKeys(WexlRegistry* pRegistry) {
  const std::string strVersion = VersionKey();
  // The module of the other bitness, registered beside this one, keeps its own key and with it
  // the version's.
  const std::string strLocale = strVersion + "\\0";
  pRegistry->DeleteTree(strLocale + "\\" + SysKind());
  if (!pRegistry->HasSubkeys(strLocale)) pRegistry->DeleteTree(strVersion);
  // Other versions of the library keep its key.
  const std::string strLibrary = strVersion.substr(0, strVersion.rfind('\\'));
  if (pRegistry->KeyExists(strLibrary) && !pRegistry->HasSubkeys(strLibrary)) {
    pRegistry->DeleteTree(strLibrary);
  }
  pRegistry->DeleteTree(InterfaceKey());
  return S_OK;
}
