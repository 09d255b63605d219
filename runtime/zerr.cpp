/*
 * Builds the library's errors and raises them by pointer: both throw functions allocate the ZErr
 * with new, so the handler catches ZErr* and must delete it.
 */
#include "wexlcalc/zerr.h"

// With no HRESULT to report, the status is 0, the value of S_OK.
ZErr::ZErr(LONG nCode, const char* pszOperation, const char* pszMessage)
    : m_nCode(nCode), m_hrStatus(0), m_strOperation(pszOperation), m_strMessage(pszMessage) {}

ZErr::ZErr(LONG nCode, const char* pszOperation, HRESULT hrStatus, const char* pszMessage)
    : m_nCode(nCode),
      m_hrStatus(hrStatus),
      m_strOperation(pszOperation),
      m_strMessage(pszMessage) {}

ZErr::~ZErr() = default;

void ZThrowError(LONG nCode, const char* pszOperation, const char* pszMessage) {
  throw new ZErr(nCode, pszOperation, pszMessage);
}

void ZThrowStatusError(LONG nCode, const char* pszOperation, HRESULT hrStatus,
                       const char* pszMessage) {
  throw new ZErr(nCode, pszOperation, hrStatus, pszMessage);
}
