// IDispatch from the registered type library, as automation expects on Windows: the system's
// ITypeInfo finds the names and calls the interface's own slots; an engine error those slots
// answer reaches the client through the thread's error information (SetErrorInfo), which
// ITypeInfo::Invoke turns into the EXCEPINFO of DISP_E_EXCEPTION.
#include <new>

#include "server/module_platform.h"
#include "server/type_library.h"
#include "server/win32/type_info_holder.h"
#include "server/win32/wide_text.h"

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

bool WexlTypeInfoGetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId,
                               HRESULT* phr) {
  TypeInfoFor info(riid);
  *phr = info.hr();
  if (SUCCEEDED(*phr)) *phr = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
  return true;
}

bool WexlTypeInfoInvoke(REFIID riid, void* pInstance, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr, HRESULT* phr) {
  TypeInfoFor info(riid);
  *phr = info.hr();
  if (SUCCEEDED(*phr)) {
    SetErrorInfo(0, nullptr);  // no stale error of an earlier call
    *phr = info->Invoke(pInstance, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                        puArgErr);
  }
  return true;
}

void WexlSetErrorInfo(const char* pszSource, const char* pszDescription) {
  ICreateErrorInfo* pCreate = nullptr;
  if (FAILED(CreateErrorInfo(&pCreate))) return;
  try {
    std::wstring source = WexlWideFromUtf8(pszSource);
    std::wstring description = WexlWideFromUtf8(pszDescription);
    pCreate->SetSource(&source[0]);
    pCreate->SetDescription(&description[0]);
    IErrorInfo* pInfo = nullptr;
    if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)))) {
      SetErrorInfo(0, pInfo);
      pInfo->Release();
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the HRESULT alone reaches the caller.
  }
  pCreate->Release();
}
