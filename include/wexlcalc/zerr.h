// ZErr: the one error type of the library, thrown by pointer.
#ifndef WEXLCALC_ZERR_H_
#define WEXLCALC_ZERR_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// Every failure is a ZErr created with new and thrown as a ZErr*; whoever catches it owns it
// and deletes it:
//
//   try { ... } catch (ZErr* e) { report(e->GetOperation(), e->GetErrorMessage()); delete e; }
class WEXL_API ZErr {
 public:
  // Calculator and text-conversion errors.
  static constexpr LONG kCalcError = 145752265;  // 0x08B000C9
  // Record, result set and parameter set errors.
  static constexpr LONG kRecordError = 145752269;  // 0x08B000CD

  // Texts are copied; null texts read as empty. The status is 0 when none is given.
  ZErr(LONG nCode, const char* pszOperation, const char* pszMessage);
  ZErr(LONG nCode, const char* pszOperation, HRESULT hrStatus, const char* pszMessage);
  virtual ~ZErr();

  ZErr(const ZErr&) = delete;
  ZErr& operator=(const ZErr&) = delete;

  LONG GetErrorCode() const { return m_nCode; }
  const char* GetOperation() const { return m_strOperation; }
  HRESULT GetStatus() const { return m_hrStatus; }
  const char* GetErrorMessage() const { return m_strMessage; }

 private:
  LONG m_nCode;
  HRESULT m_hrStatus;
  ZString m_strOperation;
  ZString m_strMessage;
};

// The one way errors are raised: allocate a ZErr and throw its pointer.
[[noreturn]] WEXL_API void ZThrowError(LONG nCode, const char* pszOperation,
                                       const char* pszMessage);
[[noreturn]] WEXL_API void ZThrowStatusError(LONG nCode, const char* pszOperation, HRESULT hrStatus,
                                             const char* pszMessage);

#endif  // WEXLCALC_ZERR_H_
