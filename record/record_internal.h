// Helpers shared by the record sources; not exported.
#ifndef WEXLCALC_RECORD_RECORD_INTERNAL_H_
#define WEXLCALC_RECORD_RECORD_INTERNAL_H_

#include <cstring>

#include "wexlcalc/platform.h"
#include "wexlcalc/zerr.h"

// Raises the record error (code ZErr::kRecordError) of operation pszOperation.
[[noreturn]] inline void ZThrowRecordError(const char* pszOperation, const char* pszMessage) {
  ZThrowError(ZErr::kRecordError, pszOperation, pszMessage);
}

constexpr const char* kIllegalAccess = "Illegal access";

// A REC_LONG cell of SQL type 3 holds the 32 bits of a float.
//   FloatToBits(1.5f) -> 0x3FC00000
inline LONG FloatToBits(float fValue) {
  LONG nBits;
  std::memcpy(&nBits, &fValue, sizeof(nBits));
  return nBits;
}
inline float FloatFromBits(LONG nBits) {
  float fValue;
  std::memcpy(&fValue, &nBits, sizeof(fValue));
  return fValue;
}

// Makes *ppSlot a fresh string cell: a byte string of n + 2 bytes holding n bytes of pSrc (or
// n zero bytes when pSrc is NULL and bZero is set) and two NULs. n 0 with a pSrc takes the
// length of pSrc. A non-NULL *ppSlot is freed first with UiFree. Returns 0, or -1 when memory
// ran out (the slot is then NULL).
//   AssignByteString(&slot, 0, "ab", 1) -> slot holds 'a' 'b' 0 0, byte length 4
int AssignByteString(void** ppSlot, LONG n, const char* pSrc, int bZero);

#endif  // WEXLCALC_RECORD_RECORD_INTERNAL_H_
