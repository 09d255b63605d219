// The class object of one creatable class.
#ifndef WEXLCALC_SERVER_CLASS_FACTORY_H_
#define WEXLCALC_SERVER_CLASS_FACTORY_H_

#include <atomic>

#include "server/module.h"
#include "wexlcalc/com.h"

// Created once per class by the module and cached there, which holds one reference until
// Term; the factory lives as long as that reference, whatever clients do with theirs. Every
// further reference, and every LockServer(TRUE), is a lock on the module; reference counts
// are interlocked, since class objects may be used from any thread.
class CWexlClassFactory final : public IClassFactory {
 public:
  explicit CWexlClassFactory(WexlCreatorFunc pfnCreator) : m_pfnCreator(pfnCreator) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // pUnkOuter may ask only for IUnknown (CLASS_E_NOAGGREGATION otherwise).
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

  // The module's reference, given back when it stops: the factory goes once no client holds
  // one either.
  void Uncache();

 private:
  ~CWexlClassFactory() = default;

  std::atomic<ULONG> m_nRef{1};  // the module's cache
  std::atomic<bool> m_bCached{true};
  WexlCreatorFunc m_pfnCreator;
};

#endif  // WEXLCALC_SERVER_CLASS_FACTORY_H_
