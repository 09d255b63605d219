// Invoke through the registered type library, as automation expects on Windows: once the
// object has checked the call, the system's ITypeInfo calls the interface's own slot; an engine
// error those slots answer reaches the client through the thread's error information
// (SetErrorInfo), which ITypeInfo::Invoke turns into the EXCEPINFO of DISP_E_EXCEPTION.
#include <cstring>

#include "platform/ole_text.h"
#include "server/module_platform.h"
#include "server/type_library.h"
#include "server/win32/type_info_holder.h"

namespace {

// The held type information of riid, or, for an interface the module does not hold, its own
// reference to release.
class TypeInfoFor {
 public:
  explicit TypeInfoFor(REFIID riid) {
    if (riid == *kWexlTypeLib.pInterface->piid) {
      m_hr = WexlHeldTypeInfo(&m_pInfo);
    } else {
      m_hr = WexlLoadTypeInfo(riid, &m_pInfo);
      m_bOwned = SUCCEEDED(m_hr);
    }
  }
  TypeInfoFor(const TypeInfoFor&) = delete;
  TypeInfoFor& operator=(const TypeInfoFor&) = delete;
  ~TypeInfoFor() {
    if (m_bOwned) m_pInfo->Release();
  }

  HRESULT hr() const { return m_hr; }
  ITypeInfo* operator->() const { return m_pInfo; }

 private:
  ITypeInfo* m_pInfo = nullptr;
  HRESULT m_hr = E_UNEXPECTED;
  bool m_bOwned = false;
};

}  // namespace

bool WexlTypeInfoInvoke(REFIID riid, void* pInstance, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr, HRESULT* phr) {
  TypeInfoFor info(riid);
  *phr = info.hr();
  if (FAILED(*phr)) return true;
  // The system fills an EXCEPINFO of our own, cleared: it sets only some fields (Wine leaves
  // wCode, pfnDeferredFillIn and the reserved ones as it found them), and the caller's may hold
  // anything. The caller gets ours whole. Without the caller's the system would answer
  // DISP_E_EXCEPTION alone: the error is read from ours, and its own HRESULT returned.
  EXCEPINFO local = EXCEPINFO();
  SetErrorInfo(0, nullptr);  // no stale error of an earlier call
  *phr = info->Invoke(pInstance, dispIdMember, wFlags, pDispParams, pVarResult, &local, puArgErr);
  if (*phr == DISP_E_EXCEPTION && pExcepInfo != nullptr) {
    *pExcepInfo = local;
    return true;
  }
  if (*phr == DISP_E_EXCEPTION) {
    if (local.pfnDeferredFillIn != nullptr) local.pfnDeferredFillIn(&local);
    if (FAILED(local.scode)) *phr = local.scode;
  }
  SysFreeString(local.bstrSource);
  SysFreeString(local.bstrDescription);
  SysFreeString(local.bstrHelpFile);
  return true;
}

void WexlSetErrorInfo(const char* pszSource, const char* pszDescription) {
  ICreateErrorInfo* pCreate = nullptr;
  if (FAILED(CreateErrorInfo(&pCreate))) return;
  // Out of memory a text is left out: the HRESULT alone still reaches the caller.
  BSTR bstrSource = WexlAllocBstrFromUtf8(pszSource, pszSource ? std::strlen(pszSource) : 0);
  BSTR bstrDescription =
      WexlAllocBstrFromUtf8(pszDescription, pszDescription ? std::strlen(pszDescription) : 0);
  if (bstrSource != nullptr) pCreate->SetSource(bstrSource);
  if (bstrDescription != nullptr) pCreate->SetDescription(bstrDescription);
  SysFreeString(bstrSource);
  SysFreeString(bstrDescription);
  IErrorInfo* pInfo = nullptr;
  if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)))) {
    SetErrorInfo(0, pInfo);
    pInfo->Release();
  }
  pCreate->Release();
}
