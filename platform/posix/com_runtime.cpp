// The part of the COM runtime that in-process servers need: GUID texts, class lookup in our
// registry, and loading and unloading of server modules with dlopen.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/registry_file_internal.h"
#include "server/error_text.h"
#include "server/ole_text.h"
#include "server/registry.h"
#include "wexlcalc/com.h"

namespace {

// Finds COM classes through the registry and creates objects from server modules loaded into this
// process. CLSIDFromProgID turns a name into a CLSID; CoCreateInstance asks CoGetClassObject for
// the class factory, which looks up the module path, loads the module unless it is already listed,
// and calls its DllGetClassObject. Loaded modules stay in one list shared by all threads under
// g_modulesMutex, until CoFreeUnusedLibraries finds one that agrees to be unloaded. Failures of
// lookup and loading also go to WexlFail with a text that names the class, ProgID or path.
typedef HRESULT (*GetClassObjectFunc)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*CanUnloadNowFunc)(void);

// One successful dlopen. Copies share the handle and the struct has no destructor, so the entry in
// Modules() stands for the reference, and whoever erases it must call dlclose. In the list,
// pfnGetClassObject is not null.
struct LoadedModule {
  std::string strPath;
  void* pHandle;
  GetClassObjectFunc pfnGetClassObject;
  CanUnloadNowFunc pfnCanUnloadNow;  // may be null: such a module stays loaded
};

// Held for every use of Modules(). It is not recursive, so code that runs under it must not enter
// CoGetClassObject or CoFreeUnusedLibraries on the same thread.
std::mutex g_modulesMutex;
// Being a local static, the list is built on first use, whatever the order in which other globals
// are initialized.
std::vector<LoadedModule>& Modules() {
  static std::vector<LoadedModule> modules;
  return modules;
}

int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// n hex digits at psz into *pValue.
bool ReadHex(const OLECHAR* psz, int n, ULONGLONG* pValue) {
  *pValue = 0;
  for (int i = 0; i < n; ++i) {
    const int d = HexDigit(psz[i]);
    if (d < 0) return false;
    *pValue = (*pValue << 4) | static_cast<ULONGLONG>(d);
  }
  return true;
}

// Opens the registry anew on each call, so no value is cached here. A missing value gives S_FALSE,
// which FAILED does not catch: callers must test for it separately.
HRESULT ReadDefaultValue(const std::string& strKey, std::string* pstrValue) {
  std::unique_ptr<WexlRegistry> pRegistry;
  const HRESULT hr = WexlOpenClassesRoot(false, &pRegistry);
  if (FAILED(hr)) return hr;
  return pRegistry->GetValue(strKey, "", pstrValue) ? S_OK : S_FALSE;
}

}  // namespace

extern "C" {

HRESULT CoInitialize(LPVOID /*pvReserved*/) { return S_OK; }

void CoUninitialize(void) {}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  static const int kGroups[] = {8, 4, 4, 4, 12};
  ULONGLONG groups[5];
  const OLECHAR* p = lpsz;
  if (*p++ != u'{') return CO_E_CLASSSTRING;
  for (int g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g]; ++i) {
      if (p[i] == 0) return CO_E_CLASSSTRING;
    }
    if (!ReadHex(p, kGroups[g], &groups[g])) return CO_E_CLASSSTRING;
    p += kGroups[g];
    if (*p++ != (g < 4 ? u'-' : u'}')) return CO_E_CLASSSTRING;
  }
  if (*p != 0) return CO_E_CLASSSTRING;
  pclsid->Data1 = static_cast<ULONG>(groups[0]);
  pclsid->Data2 = static_cast<USHORT>(groups[1]);
  pclsid->Data3 = static_cast<USHORT>(groups[2]);
  pclsid->Data4[0] = static_cast<BYTE>(groups[3] >> 8);
  // The cast keeps the low byte: a fourth group of C046 gives C0 in Data4[0] and 46 in Data4[1].
  pclsid->Data4[1] = static_cast<BYTE>(groups[3]);
  for (int i = 0; i < 6; ++i) pclsid->Data4[2 + i] = static_cast<BYTE>(groups[4] >> (40 - 8 * i));
  return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < 39) return 0;
  char sz[40];
  std::snprintf(sz, sizeof sz, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(rguid.Data1), rguid.Data2, rguid.Data3, rguid.Data4[0],
                rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4], rguid.Data4[5],
                rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<OLECHAR>(sz[i]);
  return 39;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  WexlClearErrorText();
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  const std::string strProgID = WexlUtf8FromOle(lpszProgID);
  std::string strClsid;
  // The ProgID "Sample.Server" is looked up under the key "Sample.Server\CLSID".
  HRESULT hr = ReadDefaultValue(strProgID + "\\CLSID", &strClsid);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    return WexlFail(CO_E_CLASSSTRING,
                    "ProgID \"" + strProgID + "\" is not registered in " + WexlRegistryFilePath());
  }
  BSTR bstrClsid = WexlBstrFromUtf8(strClsid);
  hr = CLSIDFromString(bstrClsid, lpclsid);
  SysFreeString(bstrClsid);
  if (FAILED(hr)) {
    return WexlFail(hr,
                    "ProgID \"" + strProgID + "\" names a malformed CLSID \"" + strClsid + "\"");
  }
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* /*pServerInfo*/, REFIID riid,
                         void** ppv) {
  WexlClearErrorText();
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  const std::string strClass = WexlGuidText(rclsid);
  // Only the in-process bit matters: a mask that also asks for other contexts is accepted.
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
    // The lock spans both search and load, so two threads asking for the same new path cannot both
    // add it.
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    for (const LoadedModule& module : Modules()) {
      // Paths are compared as text. Two spellings of one file get two entries, each with its own
      // dlopen reference to give back.
      if (module.strPath == strPath) pfnGetClassObject = module.pfnGetClassObject;
    }
    if (pfnGetClassObject == nullptr) {
      // RTLD_NOW makes a module with unresolved functions fail here instead of at a later call;
      // RTLD_LOCAL keeps its symbols from being used to resolve those of modules loaded
      // afterwards.
      void* pHandle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (pHandle == nullptr) {
        // Read at once, since a later dl call can replace the message; dlerror may also return
        // null.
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
      // The module is not listed yet, so its handle has to be closed here.
      if (module.pfnGetClassObject == nullptr) {
        dlclose(pHandle);
        return WexlFail(CO_E_ERRORINDLL, strPath + " has no DllGetClassObject");
      }
      Modules().push_back(module);
      pfnGetClassObject = module.pfnGetClassObject;
    }
  }
  // Called after the lock is released, so a server may itself ask for another class while it makes
  // its factory.
  return pfnGetClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* pFactory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&pFactory));
  if (FAILED(hr)) return hr;
  hr = pFactory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory reference is given back whether or not CreateInstance succeeded; a created object
  // holds its own references.
  pFactory->Release();
  return hr;
}

void CoFreeUnusedLibraries(void) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  std::vector<LoadedModule>& modules = Modules();
  for (size_t i = 0; i < modules.size();) {
    // A module without DllCanUnloadNow, or one that answers anything but S_OK, is kept.
    if (modules[i].pfnCanUnloadNow != nullptr && modules[i].pfnCanUnloadNow() == S_OK) {
      dlclose(modules[i].pHandle);
      // Erasing moves the next entry into slot i, so i stays put: with A, B, C and A erased, B is
      // examined next at index 0.
      modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // extern "C"
