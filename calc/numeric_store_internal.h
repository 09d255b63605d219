// Multiply and Divide for numbers outside the representation (a precision outside 0 to 42, a
// non-zero byte at or above the precision, a byte above 9): the steps the calculator first
// took, position by position in the digit store, so that such contents give what they always
// gave. Bytes are taken at their value (a byte of 10 counts ten units of its position) and
// carries as large as they come. Multiply and Divide decide once which road a pair takes.
#ifndef WEXLCALC_CALC_NUMERIC_STORE_INTERNAL_H_
#define WEXLCALC_CALC_NUMERIC_STORE_INTERNAL_H_

#include "calc/numeric_digits_internal.h"
#include "wexlcalc/numeric_string.h"

namespace numeric_store {

// True when n is in the representation: precision 0 to 42, every byte 0 to 9, and 0 at and
// above the precision. nNonZero is NonZeroMask of its store.
inline bool InRepresentation(const ZNumericString& n, unsigned long long nNonZero) {
  return n.m_nPrecision >= 0 && n.m_nPrecision <= ZNumericString::kMaxDigits &&
         numeric_digits::BelowPosition(nNonZero, n.m_nPrecision) == nNonZero &&
         numeric_digits::StoreInRange(n.m_digits);
}

// *pThis = *pThis * *pOther and *pThis = *pThis / *pDivisor, as ZNumericString::Multiply and
// Divide, for any contents.
void Multiply(ZNumericString* pThis, ZNumericString* pOther);
void Divide(ZNumericString* pThis, ZNumericString* pDivisor);

}  // namespace numeric_store

#endif  // WEXLCALC_CALC_NUMERIC_STORE_INTERNAL_H_
