// The part of the COM runtime that in-process servers need: class lookup in our registry, and
// loading and unloading of server modules with dlopen. GUID texts are the platform's
// (platform/posix/com_guids.cpp).
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/exception_hresult.h"
#include "platform/ole_text.h"
#include "server/posix/registry_file_internal.h"
#include "server/registry.h"
#include "wexlcalc/com.h"

namespace {

typedef HRESULT (*GetClassObjectFunc)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*CanUnloadNowFunc)(void);

struct LoadedModule {
  std::string strPath;
  void* pHandle;
  GetClassObjectFunc pfnGetClassObject;
  CanUnloadNowFunc pfnCanUnloadNow;  // may be null: such a module stays loaded
  int nCalls = 0;                    // calls of the runtime running in it (ModuleCall)
};

// Guards the list returned by Modules(), whose vector is constructed on first use and so does not
// depend on the initialization order of other files.
std::mutex g_modulesMutex;
std::vector<LoadedModule>& Modules() {
  static std::vector<LoadedModule> modules;
  return modules;
}

// A call of the runtime into a module, from the moment the module is found to the return of
// the last of its code that the call runs. CoFreeUnusedLibraries leaves the module loaded
// meanwhile: its DllCanUnloadNow answers S_OK before DllGetClassObject has handed out a
// reference, and again while the last Release is still running, and a module unloaded then
// would crash the caller on its way back.
class ModuleCall {
 public:
  ModuleCall() = default;
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;
  ~ModuleCall() {
    if (m_pHandle == nullptr) return;
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    for (LoadedModule& module : Modules()) {
      if (module.pHandle == m_pHandle) --module.nCalls;
    }
  }
  // REQUIRES: g_modulesMutex is held.
  void Enter(LoadedModule* pModule) {
    ++pModule->nCalls;
    m_pHandle = pModule->pHandle;
  }

 private:
  void* m_pHandle = nullptr;
};

// Has three outcomes: a failure code when the registry cannot be opened, S_FALSE when the value
// does not exist, S_OK when it was read. S_FALSE passes a FAILED test, so callers check for it
// separately.
HRESULT ReadDefaultValue(const std::string& strKey, std::string* pstrValue) {
  std::unique_ptr<WexlRegistry> pRegistry;
  const HRESULT hr = WexlOpenClassesRoot(false, &pRegistry);
  if (FAILED(hr)) return hr;
  return pRegistry->GetValue(strKey, "", pstrValue) ? S_OK : S_FALSE;
}

HRESULT ClsidFromProgId(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  const std::string strProgID = WexlUtf8FromOle(lpszProgID);
  std::string strClsid;
  HRESULT hr = ReadDefaultValue(strProgID + "\\CLSID", &strClsid);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    return WexlFail(CO_E_CLASSSTRING,
                    "ProgID \"" + strProgID + "\" is not registered in " + WexlRegistryFilePath());
  }
  BSTR bstrClsid = WexlBstrFromUtf8(strClsid);
  if (bstrClsid == nullptr) return E_OUTOFMEMORY;  // not a malformed CLSID
  hr = CLSIDFromString(bstrClsid, lpclsid);
  SysFreeString(bstrClsid);
  if (FAILED(hr)) {
    return WexlFail(hr,
                    "ProgID \"" + strProgID + "\" names a malformed CLSID \"" + strClsid + "\"");
  }
  return S_OK;
}

HRESULT GetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv,
                       ModuleCall* pCall) {
  const std::string strClass = WexlGuidText(rclsid);
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
    return WexlFail(REGDB_E_CLASSNOTREG,
                    "class " + strClass + ": only in-process servers are served");
  }
  std::string strPath;
  HRESULT hr = ReadDefaultValue("CLSID\\" + strClass + "\\InprocServer32", &strPath);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || strPath.empty()) {
    return WexlFail(REGDB_E_CLASSNOTREG,
                    "class " + strClass + " has no InprocServer32 in " + WexlRegistryFilePath());
  }

  GetClassObjectFunc pfnGetClassObject = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    for (LoadedModule& module : Modules()) {
      if (module.strPath != strPath) continue;
      pfnGetClassObject = module.pfnGetClassObject;
      pCall->Enter(&module);
    }
    if (pfnGetClassObject == nullptr) {
      void* pHandle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (pHandle == nullptr) {
        const char* pszWhy = dlerror();
        return WexlFail(CO_E_DLLNOTFOUND, "cannot load " + strPath + ": " + (pszWhy ? pszWhy : ""));
      }
      LoadedModule module;
      module.strPath = strPath;
      module.pHandle = pHandle;
      module.pfnGetClassObject =
          reinterpret_cast<GetClassObjectFunc>(dlsym(pHandle, "DllGetClassObject"));
      module.pfnCanUnloadNow =
          reinterpret_cast<CanUnloadNowFunc>(dlsym(pHandle, "DllCanUnloadNow"));
      if (module.pfnGetClassObject == nullptr) {
        dlclose(pHandle);
        return WexlFail(CO_E_ERRORINDLL, strPath + " has no DllGetClassObject");
      }
      try {
        Modules().push_back(module);
      } catch (...) {
        dlclose(pHandle);  // else loaded for ever, and never found again
        throw;
      }
      pfnGetClassObject = module.pfnGetClassObject;
      pCall->Enter(&Modules().back());
    }
  }
  return pfnGetClassObject(rclsid, riid, ppv);
}

}  // namespace

// The entry points let no exception out: running out of memory is E_OUTOFMEMORY.
extern "C" {

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  WexlClearErrorText();
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  return WexlGuarded([&] { return ClsidFromProgId(lpszProgID, lpclsid); });
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* /*pServerInfo*/, REFIID riid,
                         void** ppv) {
  WexlClearErrorText();
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return WexlGuarded([&] {
    ModuleCall call;
    return GetClassObject(rclsid, dwClsContext, riid, ppv, &call);
  });
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
  WexlClearErrorText();
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return WexlGuarded([&] {
    // One call from the class object's lookup to the return of its Release.
    ModuleCall call;
    IClassFactory* pFactory = nullptr;
    HRESULT hr = GetClassObject(rclsid, dwClsContext, IID_IClassFactory,
                                reinterpret_cast<void**>(&pFactory), &call);
    if (FAILED(hr)) return hr;
    hr = pFactory->CreateInstance(pUnkOuter, riid, ppv);
    pFactory->Release();
    return hr;
  });
}

void CoFreeUnusedLibraries(void) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  std::vector<LoadedModule>& modules = Modules();
  for (size_t i = 0; i < modules.size();) {
    if (modules[i].nCalls == 0 && modules[i].pfnCanUnloadNow != nullptr &&
        modules[i].pfnCanUnloadNow() == S_OK) {
      dlclose(modules[i].pHandle);
      modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // extern "C"
