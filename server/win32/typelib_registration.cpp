// The module's type library on Windows: the TYPELIB 1 resource of the DLL, registered and
// loaded through the system's OLE Automation library.
#include <atomic>
#include <string>

#include "platform/ole_text.h"
#include "server/module_platform.h"
#include "server/type_library.h"
#include "server/win32/type_info_holder.h"

namespace {

// The type information of the module's interface, loaded on the first call that needs it and
// held until the module stops: loading it means registry look-ups and reading the type library
// from the module's file, far more than the call it serves. It holds no lock on the module.
std::atomic<ITypeInfo*> g_pHeldTypeInfo{nullptr};

HRESULT LoadFromModule(ITypeLib** ppTypeLib) {
  std::string strPath;
  if (!WexlGetModuleFileName(&strPath)) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibEx(WexlOleText(strPath).c_str(), REGKIND_NONE, ppTypeLib);
}

// From the registered type library, as automation expects; a module that is not registered
// (a program that loads it by path) still gets the type information of its own file.
HRESULT LoadTypeInfo(REFIID riid, ITypeInfo** ppTypeInfo) {
  *ppTypeInfo = nullptr;
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = LoadRegTypeLib(*lib.plibid, lib.wMajor, lib.wMinor, LOCALE_NEUTRAL, &pTypeLib);
  if (FAILED(hr)) hr = LoadFromModule(&pTypeLib);
  if (FAILED(hr)) return hr;
  hr = pTypeLib->GetTypeInfoOfGuid(riid, ppTypeInfo);
  pTypeLib->Release();
  return hr;
}

// The keys that RegisterTypeLib and UnRegisterTypeLib write and remove, kept so that a
// registration that fails gives them back as they were.
void PreserveTypeLibKeys(WexlRegistry* pRegistry) {
  pRegistry->Preserve("TypeLib\\" + WexlGuidText(*kWexlTypeLib.plibid));
  pRegistry->Preserve("Interface\\" + WexlGuidText(*kWexlTypeLib.pInterface->piid));
}

}  // namespace

// The system's registry has no transaction that every Windows (and Wine) offers: the class
// keys stand before RegisterTypeLib writes its own.
HRESULT WexlRegisterTypeLibrary(const std::string& strModulePath, WexlRegistry* pRegistry) {
  HRESULT hr = pRegistry->Commit();
  if (FAILED(hr)) return hr;
  PreserveTypeLibKeys(pRegistry);
  const WexlOleText oleText(strModulePath);
  std::wstring path(oleText.c_str(), oleText.size());  // RegisterTypeLib takes OLECHAR*
  ITypeLib* pTypeLib = nullptr;
  hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &pTypeLib);
  if (FAILED(hr)) return hr;
  std::wstring dir = path.substr(0, path.find_last_of(L"\\/") + 1);
  if (dir.size() > 1) dir.pop_back();  // the help directory without its final separator
  hr = RegisterTypeLib(pTypeLib, &path[0], dir.empty() ? nullptr : &dir[0]);
  pTypeLib->Release();
  return hr;
}

HRESULT WexlUnregisterTypeLibrary(WexlRegistry* pRegistry) {
  const HRESULT hr = pRegistry->Commit();
  if (FAILED(hr)) return hr;
  PreserveTypeLibKeys(pRegistry);
  const WexlTypeLibInfo& lib = kWexlTypeLib;
  // The key of this module's own bitness: a 32-bit and a 64-bit build registered side by side
  // each remove their own.
  const SYSKIND syskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  return UnRegisterTypeLib(*lib.plibid, lib.wMajor, lib.wMinor, LOCALE_NEUTRAL, syskind);
}

HRESULT WexlHeldTypeInfo(ITypeInfo** ppTypeInfo) {
  ITypeInfo* pHeld = g_pHeldTypeInfo.load(std::memory_order_acquire);
  if (pHeld == nullptr) {
    ITypeInfo* pLoaded = nullptr;
    const HRESULT hr = LoadTypeInfo(*kWexlTypeLib.pInterface->piid, &pLoaded);
    if (FAILED(hr)) return hr;
    // Threads that load at once keep the first one stored; the others give theirs back.
    if (g_pHeldTypeInfo.compare_exchange_strong(pHeld, pLoaded, std::memory_order_acq_rel)) {
      pHeld = pLoaded;
    } else {
      pLoaded->Release();
    }
  }
  *ppTypeInfo = pHeld;
  return S_OK;
}

HRESULT WexlLoadTypeInfo(REFIID riid, ITypeInfo** ppTypeInfo) {
  *ppTypeInfo = nullptr;
  if (riid != *kWexlTypeLib.pInterface->piid) return LoadTypeInfo(riid, ppTypeInfo);
  const HRESULT hr = WexlHeldTypeInfo(ppTypeInfo);
  if (SUCCEEDED(hr)) (*ppTypeInfo)->AddRef();
  return hr;
}

void WexlReleaseTypeInfo() {
  ITypeInfo* pHeld = g_pHeldTypeInfo.exchange(nullptr, std::memory_order_acq_rel);
  if (pHeld != nullptr) pHeld->Release();
}
