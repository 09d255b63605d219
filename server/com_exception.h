// Errors leave COM interfaces as HRESULTs, never as C++ exceptions.
#ifndef WEXLCALC_SERVER_COM_EXCEPTION_H_
#define WEXLCALC_SERVER_COM_EXCEPTION_H_

#include "wexlcalc/com.h"

// The failure HRESULT of a ZErr code: MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0200 +
// (nCode & 0xFF)); ZErr::kCalcError -> WEXL_E_CALC (0x800402C9).
HRESULT WexlHResultFromErrorCode(LONG nCode);

// REQUIRES: called inside a catch block. The exception being handled as a failure HRESULT:
//   ZErr*           WexlHResultFromErrorCode(code); the ZErr is deleted
//   anything else   WexlHResultFromException() (platform/exception_hresult.h): E_OUTOFMEMORY
//                   for std::bad_alloc, E_UNEXPECTED otherwise
// When pExcepInfo is not null it is filled: bstrSource the operation ("ZUtlCalc::AddToStack"),
// bstrDescription the message, scode the HRESULT; the caller owns the BSTRs.
HRESULT WexlHResultFromCurrentException(EXCEPINFO* pExcepInfo);

#endif  // WEXLCALC_SERVER_COM_EXCEPTION_H_
