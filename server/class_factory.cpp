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

// Each reference a client holds is a lock on the module, taken before the reference exists
// and given back after it is gone, so that the lock count never shows fewer than are held,
// however threads interleave.
ULONG CWexlClassFactory::AddRef() {
  g_module.Lock();
  return ++m_nRef;
}

ULONG CWexlClassFactory::Release() {
  // Only what clients were given can be released: the module's own reference is given back
  // by Uncache alone, so a client that releases once too often cannot free the cached factory.
  const ULONG nFloor = m_bCached.load() ? 1 : 0;
  ULONG n = m_nRef.load();
  do {
    if (n <= nFloor) return n;
  } while (!m_nRef.compare_exchange_weak(n, n - 1));
  g_module.Unlock();
  if (n == 1) delete this;
  return n - 1;
}

void CWexlClassFactory::Uncache() {
  m_bCached.store(false);
  if (m_nRef.fetch_sub(1) == 1) delete this;
}

HRESULT CWexlClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return m_pfnCreator(pUnkOuter, riid, ppv);
}

HRESULT CWexlClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    g_module.LockServer();
  } else {
    g_module.UnlockServer();  // one without a lock is ignored
  }
  return S_OK;
}
