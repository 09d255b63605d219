// IDispatch from the registered type library, as automation expects on Windows: the system's
// ITypeInfo finds the names and calls the interface's own slots; an engine error those slots
// answer reaches the client through the thread's error information (SetErrorInfo), which
// ITypeInfo::Invoke turns into the EXCEPINFO of DISP_E_EXCEPTION.
#include <new>

#include "server/module_platform.h"
#include "server/win32/wide_text.h"

bool WexlTypeInfoGetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId,
                               HRESULT* phr) {
  ITypeInfo* pInfo = nullptr;
  *phr = WexlLoadTypeInfo(riid, &pInfo);
  if (SUCCEEDED(*phr)) {
    *phr = pInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
    pInfo->Release();
  }
  return true;
}

bool WexlTypeInfoInvoke(REFIID riid, void* pInstance, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr, HRESULT* phr) {
  ITypeInfo* pInfo = nullptr;
  *phr = WexlLoadTypeInfo(riid, &pInfo);
  if (SUCCEEDED(*phr)) {
    SetErrorInfo(0, nullptr);  // no stale error of an earlier call
    *phr = pInfo->Invoke(pInstance, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                         puArgErr);
    pInfo->Release();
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
