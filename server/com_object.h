// Reference counting, identity and aggregation for the module's COM classes.
//
// A class T derives from CWexlObjectRoot and its interfaces and provides
//   HRESULT InternalQueryInterface(REFIID riid, void** ppv);
// which answers its interfaces (IUnknown included) with AddRef and nothing else. It leaves
// QueryInterface, AddRef and Release to the wrapper that creates it:
//   CWexlComObject<T>   a stand-alone object, its own identity;
//   CWexlAggObject<T>   an object inside an aggregate: its interfaces delegate IUnknown to
//                       the outer object, and the wrapper is the inner (non-delegating)
//                       IUnknown that the outer object holds.
// Both lock the module while they live. The counts are plain: objects live in one
// single-threaded apartment.
#ifndef WEXLCALC_SERVER_COM_OBJECT_H_
#define WEXLCALC_SERVER_COM_OBJECT_H_

#include "platform/exception_hresult.h"
#include "server/module.h"
#include "wexlcalc/com.h"

class CWexlObjectRoot {
 protected:
  ULONG m_nRef = 0;
  IUnknown* m_pOuterUnknown = nullptr;  // the controlling unknown when aggregated
};

template <class T>
class CWexlComObject final : public T {
 public:
  CWexlComObject() { g_module.Lock(); }
  ~CWexlComObject() override { g_module.Unlock(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    return this->InternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++this->m_nRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --this->m_nRef;
    if (n == 0) delete this;
    return n;
  }
};

template <class T>
class CWexlContainedObject final : public T {
 public:
  explicit CWexlContainedObject(IUnknown* pOuter) { this->m_pOuterUnknown = pOuter; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return this->m_pOuterUnknown->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->m_pOuterUnknown->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->m_pOuterUnknown->Release(); }
};

template <class T>
class CWexlAggObject final : public IUnknown {
 public:
  explicit CWexlAggObject(IUnknown* pOuter) : m_contained(pOuter) { g_module.Lock(); }
  ~CWexlAggObject() { g_module.Unlock(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained.InternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --m_nRef;
    if (n == 0) delete this;
    return n;
  }

 private:
  ULONG m_nRef = 0;
  CWexlContainedObject<T> m_contained;
};

// Creates a T, stand-alone or inside the aggregate of pUnkOuter, and answers riid from it.
// REQUIRES: ppv is not null. An outer object may ask only for IUnknown.
template <class T>
HRESULT WexlCreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IUnknown* pUnknown = nullptr;
  try {
    if (pUnkOuter != nullptr) {
      pUnknown = new CWexlAggObject<T>(pUnkOuter);
    } else {
      pUnknown = static_cast<typename T::PrimaryInterface*>(new CWexlComObject<T>());
    }
  } catch (...) {
    return WexlHResultFromException();
  }
  // Hold the object while it answers, so that a refused interface destroys it.
  pUnknown->AddRef();
  const HRESULT hr = pUnknown->QueryInterface(riid, ppv);
  pUnknown->Release();
  return hr;
}

#endif  // WEXLCALC_SERVER_COM_OBJECT_H_
