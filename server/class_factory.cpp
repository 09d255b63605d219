/*
 * Hands out the class object's interfaces and passes creation on to m_pfnCreator. The count starts
 * at 1 for the cache, so a step from 1 to 2 locks the module and a step back unlocks it.
 */
#include "server/class_factory.h"

HRESULT CWexlClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CWexlClassFactory::AddRef() {
  const ULONG n = ++m_nRef;
  if (n == 2) g_module.Lock();  // the first reference beyond the cache
  return n;
}

ULONG CWexlClassFactory::Release() {
  // Decisions use n, this call's own atomic result; m_nRef may change in another thread.
  const ULONG n = --m_nRef;
  if (n == 1) {
    g_module.Unlock();
  } else if (n == 0) {
    delete this;
  }
  return n;
}

HRESULT CWexlClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return m_pfnCreator(pUnkOuter, riid, ppv);
}

HRESULT CWexlClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    g_module.Lock();
  } else {
    g_module.Unlock();
  }
  return S_OK;
}
