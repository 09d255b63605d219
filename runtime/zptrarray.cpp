/*
 * Raises array errors as a ZErr with the code kRecordError.
 */
#include "wexlcalc/zptrarray.h"

#include "wexlcalc/zerr.h"

void ZThrowArrayError(const char* pszOperation, const char* pszMessage) {
  ZThrowError(ZErr::kRecordError, pszOperation, pszMessage);
}
