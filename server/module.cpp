#include "server/module.h"

#include <memory>
#include <string>

#include "platform/error_text.h"
#include "platform/ole_text.h"
#include "server/class_factory.h"
#include "server/module_platform.h"
#include "server/module_resources.h"
#include "server/registrar.h"
#include "server/registry.h"
#include "server/typelib_keys.h"

CWexlModule g_module;

void CWexlModule::Init(WexlObjectMapEntry* pMap, int cEntries, const GUID* plibid) {
  m_pMap = pMap;
  m_cEntries = cEntries;
  m_plibid = plibid;
}

void CWexlModule::Term() {
  for (int i = 0; i < m_cEntries; ++i) {
    CWexlClassFactory* pFactory = m_pMap[i].pFactory.exchange(nullptr);
    if (pFactory != nullptr) pFactory->Uncache();
  }
  m_pMap = nullptr;
  m_cEntries = 0;
  WexlReleaseTypeInfo();
}

void CWexlModule::LockServer() {
  // The lock count first: it never shows fewer locks than are held.
  Lock();
  ++m_nServerLocks;
}

bool CWexlModule::UnlockServer() {
  LONG n = m_nServerLocks.load();
  do {
    if (n <= 0) return false;
  } while (!m_nServerLocks.compare_exchange_weak(n, n - 1));
  Unlock();
  return true;
}

HRESULT CWexlModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (int i = 0; i < m_cEntries; ++i) {
    WexlObjectMapEntry& entry = m_pMap[i];
    if (*entry.pclsid != rclsid) continue;
    CWexlClassFactory* pFactory = entry.pFactory.load(std::memory_order_acquire);
    if (pFactory == nullptr) {
      // The threads that lose the race wait the moment it takes to make one small object.
      while (m_creatingFactory.test_and_set(std::memory_order_acquire)) {
      }
      // Another thread may have stored a factory between the first load and taking the flag, so
      // the slot is read again. Relaxed order is enough here, because taking the flag already
      // synchronizes with the thread that cleared it.
      pFactory = entry.pFactory.load(std::memory_order_relaxed);
      if (pFactory == nullptr) {
        pFactory = new (std::nothrow) CWexlClassFactory(entry.pfnCreator);
        // The release store pairs with the acquire load above: a thread that sees the pointer
        // without taking the flag also sees the constructed factory.
        if (pFactory != nullptr) entry.pFactory.store(pFactory, std::memory_order_release);
      }
      m_creatingFactory.clear(std::memory_order_release);
      if (pFactory == nullptr) return E_OUTOFMEMORY;
    }
    // The caller's reference comes from QueryInterface; the map keeps its own until Term.
    return pFactory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CWexlModule::UpdateServer(bool bRegister, bool bTypeLib, bool bPerUser) {
  WexlClearErrorText();
  std::string strModule;
  if (!WexlGetModuleFileName(&strModule)) return E_UNEXPECTED;
  // One registry, opened once and committed once: a registration (or its removal) is written
  // whole or not at all, and no other writer comes between its steps.
  std::unique_ptr<WexlRegistry> pRegistry;
  HRESULT hr =
      bPerUser ? WexlOpenUserClasses(true, &pRegistry) : WexlOpenClassesRoot(true, &pRegistry);
  if (FAILED(hr)) return hr;
  // A failure (running out of memory among them) leaves what was found: a previous
  // registration stays registered, and what was not registered stays so.
  try {
    hr = UpdateKeys(strModule, bRegister, bTypeLib, bPerUser, pRegistry.get());
  } catch (...) {
    pRegistry->Rollback();
    throw;
  }
  if (FAILED(hr)) pRegistry->Rollback();
  return hr;
}

HRESULT CWexlModule::UpdateKeys(const std::string& strModule, bool bRegister, bool bTypeLib,
                                bool bPerUser, WexlRegistry* pRegistry) {
  HRESULT hr = S_OK;
  for (int i = 0; i < m_cEntries; ++i) {
    const void* pScript = nullptr;
    DWORD cbScript = 0;
    if (!WexlFindResource("REGISTRY", m_pMap[i].nRegistryResource, &pScript, &cbScript)) {
      return SELFREG_E_CLASS;
    }
    WexlRegistrar registrar;
    registrar.AddReplacement("MODULE", strModule);
    registrar.AddReplacement("CLSID", WexlGuidText(*m_pMap[i].pclsid));
    registrar.AddReplacement("LIBID", WexlGuidText(*m_plibid));
    const std::string strScript(static_cast<const char*>(pScript), cbScript);
    std::string strError;
    hr = registrar.Run(strScript, bRegister, pRegistry, &strError);
    if (FAILED(hr)) return WexlFail(hr, strError);
  }
  if (bTypeLib && bPerUser) {
    // The system's type library registration writes machine-wide keys; the user's are written
    // here, the keys it would write, with the class keys.
    hr = bRegister ? WexlWriteTypeLibKeys(strModule, pRegistry) : WexlRemoveTypeLibKeys(pRegistry);
    if (FAILED(hr)) return hr;
  } else if (bTypeLib) {
    hr = bRegister ? WexlRegisterTypeLibrary(strModule, pRegistry)
                   : WexlUnregisterTypeLibrary(pRegistry);
    if (FAILED(hr)) return hr;
  }
  return pRegistry->Commit();
}

HRESULT CWexlModule::RegisterServer(bool bRegisterTypeLib, bool bPerUser) {
  return UpdateServer(true, bRegisterTypeLib, bPerUser);
}

HRESULT CWexlModule::UnregisterServer(bool bUnregisterTypeLib, bool bPerUser) {
  return UpdateServer(false, bUnregisterTypeLib, bPerUser);
}
