// The digit-store roads of Multiply and Divide for contents outside the representation, one
// position at a time (numeric_store_internal.h).
#include <cstring>

#include "calc/numeric_store_internal.h"
#include "wexlcalc/zerr.h"

namespace {

constexpr int kStore = ZNumericString::kMaxDigits;

// Adds nCarry (any size) at nPosition and upwards within the precision; returns what ran past.
int PropagateCarry(ZNumericString* p, int nCarry, int nPosition) {
  for (; nPosition < p->m_nPrecision && nCarry != 0; ++nPosition) {
    const int v = p->m_digits[nPosition] + nCarry;
    nCarry = v >= 10;
    p->m_digits[nPosition] = static_cast<unsigned char>(nCarry ? v - 10 : v);
  }
  return nCarry;
}

// Scales are not checked: their sum wraps rather than overflow.
int AddScales(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// nCount zero digits appended below the value (precision and scale grow, value unchanged).
void AppendZeros(ZNumericString* p, int nCount) {
  p->LeftShift(nCount, kStore);
  p->m_nPrecision += nCount;
  p->m_nScale = AddScales(p->m_nScale, nCount);
}

// One step of the long division (Knuth D3 to D6) on the window u[k - n .. k] of the dividend:
// the estimate from the top two window digits over the top divisor digit, corrected by the
// next ones, then window - qhat * divisor, adding the divisor back after a borrow.
int QuotientDigit(ZNumericString* pU, const ZNumericString& v, ZNumericString* pScratch, int k) {
  const int n = v.m_nPrecision;
  const int nTop = v.m_digits[n - 1];
  const int nNext = v.m_digits[n - 2];
  const unsigned char* const u = pU->m_digits;
  const int u0 = u[k], u1 = u[k - 1], u2 = u[k - 2];
  // Normalising a divisor with a byte above 9 can leave 0 on top: the estimate is then 0 (9
  // when the window's top is 0 as well), as the word road's estimate gives.
  int qhat = u0 == nTop ? 9 : nTop == 0 ? 0 : (10 * u0 + u1) / nTop;
  int rhat = 10 * u0 + u1 - qhat * nTop;
  while (nNext * qhat > 10 * rhat + u2) {
    --qhat;
    rhat += nTop;
  }
  if (qhat == 0) return 0;
  ZNumericString::MultiplyByDigit(qhat, v, pScratch);
  unsigned char* const w = pU->m_digits + (k - n);
  int nBorrow = 0;
  for (int i = 0; i <= n; ++i) {
    const int x = w[i] - pScratch->m_digits[i] - nBorrow;
    nBorrow = x < 0;
    w[i] = static_cast<unsigned char>(nBorrow ? x + 10 : x);
  }
  if (nBorrow != 0) {
    --qhat;
    int nCarry = 0;
    for (int i = 0; i <= n; ++i) {
      const int x = w[i] + v.m_digits[i] + nCarry;
      nCarry = x >= 10;
      w[i] = static_cast<unsigned char>(nCarry ? x - 10 : x);
    }
  }
  return qhat;
}

[[noreturn]] void Fail(const char* pszOperation, const char* pszMessage) {
  ZThrowError(ZErr::kCalcError, pszOperation, pszMessage);
}

}  // namespace

namespace numeric_store {

// Both operands compacted; the product of p1 + p2 <= 42 digits, schoolbook, at scale s1 + s2;
// then Scale to this number's precision and scale, rounding half up.
void Multiply(ZNumericString* pThis, ZNumericString* pOther) {
  const int nPrecision = pThis->m_nPrecision;
  const int nScale = pThis->m_nScale;
  pOther->Compact();
  pThis->Compact();
  const int p1 = pThis->m_nPrecision;
  const int p2 = pOther->m_nPrecision;
  if (p1 == 0 || p2 == 0) {
    pThis->Reset(nPrecision, nScale);
    return;
  }
  if (p1 + p2 > kStore) {
    Fail("ZUtlCalc::Multiply", "Data Overflow. Not enough digits to represent intermediate value.");
  }
  ZNumericString product;
  product.Reset(p1 + p2, AddScales(pThis->m_nScale, pOther->m_nScale));
  for (int j = 0; j < p2; ++j) {
    int nCarry = 0;
    for (int i = 0; i < p1; ++i) {
      const int v = pThis->m_digits[i] * pOther->m_digits[j] + nCarry + product.m_digits[i + j];
      product.m_digits[i + j] = static_cast<unsigned char>(v % 10);
      nCarry = v / 10;
    }
    PropagateCarry(&product, nCarry, p1 + j);
  }
  product.m_bNegative = (pThis->m_bNegative != 0) != (pOther->m_bNegative != 0);
  product.Scale(nPrecision, nScale, TRUE);
  *pThis = product;
}

// The long division: the dividend is widened with zeros below so that the integer quotient
// carries S + 2 fraction digits or more, and gets one spare 0 on top: W digits, which must fit
// the precision. Divisor and dividend are multiplied by m = 10 div (top divisor digit + 1) so
// that the top divisor digit is 5 or more. The W - dp' quotient digits replace the dividend's
// top; the remainder below is dropped and the quotient truncated to the scale. A one-digit
// divisor gets a zero appended (both operands, values unchanged), as the estimate needs two.
void Divide(ZNumericString* pThis, ZNumericString* pDivisor) {
  const int nPrecision = pThis->m_nPrecision;
  const int nScale = pThis->m_nScale;
  pDivisor->Compact();
  pThis->Compact();
  const int dp = pDivisor->m_nPrecision;
  const int tp = pThis->m_nPrecision;
  const long long x = static_cast<long long>(pDivisor->m_nScale) - pThis->m_nScale - dp + tp + 1;
  if (dp == 0) Fail("ZUtlCalc::Divide", "Divide by zero.");
  if (tp == 0) {
    pThis->Scale(nPrecision, nScale, FALSE);
    pThis->m_bNegative = 0;
    return;
  }
  const int nWiden = dp == 1 ? 1 : 0;
  const int dpw = dp + nWiden;
  const int tpw = tp + nWiden;
  ZNumericString scratch;
  scratch.Reset(dpw + 1, pDivisor->m_nScale);
  const long long nShift = dpw - tpw + (x > 0 ? x : 0) + nScale + 1;
  const long long nWidth = tpw + (nShift > 0 ? nShift : 0) + 1;
  if (nWidth > nPrecision) Fail("ZUtlCalc::Divide", "Not enough digits to return precise quotient");
  // A precision above the store would let the quotient's positions run past it; the final
  // Scale to it refuses it, so that is refused first.
  if (nPrecision > kStore) Fail("ZNumericString::Scale", "Invalid Precision and scale values.");
  const int W = static_cast<int>(nWidth);
  const BOOL bNegative = (pThis->m_bNegative != 0) != (pDivisor->m_bNegative != 0);

  // The divisor is normalised in a copy: the caller's keeps its value.
  ZNumericString divisor(*pDivisor);
  if (nWiden != 0) {
    AppendZeros(&divisor, 1);
    AppendZeros(pThis, 1);
  }
  if (nShift > 0) AppendZeros(pThis, static_cast<int>(nShift));
  ++pThis->m_nPrecision;  // the spare top digit, already 0
  const int m = 10 / (divisor.m_digits[dpw - 1] + 1);
  if (m > 1) {
    ZNumericString::MultiplyByDigit(m, divisor, nullptr);
    ZNumericString::MultiplyByDigit(m, *pThis, nullptr);
  }
  for (int k = W - 1; k >= dpw; --k) {
    pThis->m_digits[k] = static_cast<unsigned char>(QuotientDigit(pThis, divisor, &scratch, k));
  }
  pThis->RightShift(dpw, W);
  pThis->m_nPrecision = W - dpw;
  pThis->m_nScale = static_cast<int>(pThis->m_nPrecision - x);
  pThis->Scale(nPrecision, nScale, FALSE);
  pThis->m_bNegative = bNegative;
}

}  // namespace numeric_store
