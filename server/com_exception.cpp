#include "server/com_exception.h"

#include <memory>

#include "platform/exception_hresult.h"
#include "server/module_platform.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace {

// Allocates nothing but the two BSTRs, so that it cannot throw. Without an EXCEPINFO (a call
// through the interface's own slots) the error becomes the thread's error information
// instead, where the platform keeps one (WexlSetErrorInfo does not throw either).
void Fill(EXCEPINFO* pExcepInfo, const char* pszSource, const char* pszMessage, HRESULT hr) {
  if (pExcepInfo == nullptr) {
    WexlSetErrorInfo(pszSource, pszMessage);
    return;
  }
  *pExcepInfo = EXCEPINFO();
  pExcepInfo->bstrSource = ZGetWBstrFromZBstr(pszSource, -1);
  pExcepInfo->bstrDescription = ZGetWBstrFromZBstr(pszMessage, -1);
  pExcepInfo->scode = hr;
}

}  // namespace

HRESULT WexlHResultFromErrorCode(LONG nCode) {
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0200 + (nCode & 0xFF));
}

HRESULT WexlHResultFromCurrentException(EXCEPINFO* pExcepInfo) {
  try {
    throw;
  } catch (ZErr* pErr) {
    const std::unique_ptr<ZErr> owned(pErr);
    const HRESULT hr = WexlHResultFromErrorCode(pErr->GetErrorCode());
    Fill(pExcepInfo, pErr->GetOperation(), pErr->GetErrorMessage(), hr);
    return hr;
  } catch (...) {
    const HRESULT hr = WexlHResultFromException();
    Fill(pExcepInfo, "WexlCalc", hr == E_OUTOFMEMORY ? "Out of memory" : "Unexpected exception",
         hr);
    return hr;
  }
}
