// The four operations of the calculator on ZNumericString, in place on the left operand.
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/zerr.h"

namespace {

bool SignsDiffer(BOOL a, BOOL b) { return (a != 0) != (b != 0); }

}  // namespace

// Signed addition on sign and magnitude. Same effective signs: the magnitudes are added over
// the precision and a carry out of it is an overflow. Different signs: the smaller magnitude
// is taken from the larger, found by a walk from the top that clears the equal leading digits
// as it goes, so the subtraction only spans the digits up to the first difference; the result
// takes the sign of the larger. Equal magnitudes give +0. Exact: nothing is rounded.
void ZNumericString::AddSubtract(ZNumericString* pOther, BOOL bSubtract) {
  const bool bOtherNegative = SignsDiffer(pOther->m_bNegative, bSubtract);
  unsigned char* const other = pOther->m_digits;
  if (bOtherNegative == (m_bNegative != 0)) {
    if (AddDigits(m_nPrecision, other, m_digits, m_digits) != 0) {
      ZThrowError(ZErr::kCalcError, "ZUtlCalc::AddSubtract", "Data Overflow");
    }
    return;
  }
  for (int i = m_nPrecision - 1; i >= 0; --i) {
    if (m_digits[i] == other[i]) {
      m_digits[i] = 0;
    } else {
      if (m_digits[i] > other[i]) {
        SubtractDigits(i + 1, m_digits, other, m_digits);
      } else {
        SubtractDigits(i + 1, other, m_digits, m_digits);
        m_bNegative = bOtherNegative;
      }
      return;
    }
  }
  m_bNegative = 0;
}

// Schoolbook multiplication of the significant digits. After Compact the operands have p1 and
// p2 digits; their product has at most p1 + p2 <= 42 digits and scale s1 + s2, so it is exact
// in a local number. Row j adds left * digit j at position j: every partial sum stays below
// 10 * 9 + 9 + 9, the carry below 10, and what is left of it runs up from p1 + j. The exact
// product is then rounded half up to the left operand's precision and scale.
void ZNumericString::Multiply(ZNumericString* pOther) {
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  pOther->Compact();
  Compact();
  const int p1 = m_nPrecision;
  const int p2 = pOther->m_nPrecision;
  if (p1 == 0 || p2 == 0) {
    Reset(nPrecision, nScale);
    return;
  }
  if (p1 + p2 > kMaxDigits) {
    ZThrowError(ZErr::kCalcError, "ZUtlCalc::Multiply",
                "Data Overflow. Not enough digits to represent intermediate value.");
  }
  ZNumericString product;
  product.Reset(p1 + p2, m_nScale + pOther->m_nScale);
  for (int j = 0; j < p2; ++j) {
    const int d = pOther->m_digits[j];
    if (d == 0) continue;
    int nCarry = 0;
    for (int i = 0; i < p1; ++i) {
      int v = m_digits[i] * d + nCarry + product.m_digits[i + j];
      product.m_digits[i + j] = static_cast<unsigned char>(v % 10);
      nCarry = v / 10;
    }
    product.PropagateCarry(static_cast<unsigned char>(nCarry), p1 + j);
  }
  product.m_bNegative = SignsDiffer(m_bNegative, pOther->m_bNegative);
  product.Scale(nPrecision, nScale, TRUE);
  *this = product;
}

// Long division of magnitudes in base 10 (Knuth, algorithm D). With tp dividend and dp divisor
// digits after Compact, the quotient is below 10^x, x = ds - ts - dp + tp + 1. The dividend is
// widened with zeros below so that the integer quotient carries S + 2 fraction digits or more,
// and gets one spare 0 on top: W digits, which must fit the precision. Divisor and dividend are
// multiplied by m = 10 div (top divisor digit + 1) so that the top divisor digit is 5 or more;
// then each estimate from the top two dividend digits is at most 2 too large, the test on the
// second divisor digit makes it at most 1 too large, and the add-back fixes that. The W - dp'
// quotient digits replace the dividend's top; the remainder below is dropped and the quotient
// truncated to the scale. A one-digit divisor gets a zero appended (both operands, values
// unchanged), as the estimate needs two divisor digits.
void ZNumericString::Divide(ZNumericString* pDivisor) {
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  pDivisor->Compact();
  Compact();
  const int dp = pDivisor->m_nPrecision;
  const int tp = m_nPrecision;
  const long long x = static_cast<long long>(pDivisor->m_nScale) - m_nScale - dp + tp + 1;
  if (dp == 0) ZThrowError(ZErr::kCalcError, "ZUtlCalc::Divide", "Divide by zero.");
  if (tp == 0) {
    Scale(nPrecision, nScale, FALSE);
    m_bNegative = 0;
    return;
  }
  const int nWiden = dp == 1 ? 1 : 0;
  const int dpw = dp + nWiden;
  const int tpw = tp + nWiden;
  ZNumericString scratch;
  scratch.Reset(dpw + 1, pDivisor->m_nScale);
  const long long nShift = dpw - tpw + (x > 0 ? x : 0) + nScale + 1;
  const long long nWidth = tpw + (nShift > 0 ? nShift : 0) + 1;
  if (nWidth > nPrecision) {
    ZThrowError(ZErr::kCalcError, "ZUtlCalc::Divide",
                "Not enough digits to return precise quotient");
  }
  const int W = static_cast<int>(nWidth);
  const bool bNegative = SignsDiffer(m_bNegative, pDivisor->m_bNegative);

  // The divisor is normalised in a copy: the caller's keeps its value.
  ZNumericString divisor(*pDivisor);
  if (nWiden != 0) {
    divisor.AppendZeros(1);
    AppendZeros(1);
  }
  if (nShift > 0) AppendZeros(static_cast<int>(nShift));
  ++m_nPrecision;  // the spare top digit, already 0
  const int m = 10 / (divisor.m_digits[dpw - 1] + 1);
  if (m > 1) {
    MultiplyByDigit(m, divisor, nullptr);
    MultiplyByDigit(m, *this, nullptr);
  }
  for (int k = W - 1; k >= dpw; --k) {
    m_digits[k] = static_cast<unsigned char>(QuotientDigit(&divisor, &scratch, k));
  }
  RightShift(dpw, W);
  m_nPrecision = W - dpw;
  m_nScale = static_cast<int>(m_nPrecision - x);
  Scale(nPrecision, nScale, FALSE);
  m_bNegative = bNegative;
}

// One quotient digit (Knuth D3 to D6). REQUIRES: the window u[k - n .. k] of this dividend is
// below 10 * divisor (n = divisor precision >= 2, top divisor digit >= 5), which the previous
// step leaves. qhat from the top two window digits over the top divisor digit is corrected by
// the next digits (the loop runs at most twice) and is then the digit or one too large; a
// borrow from window - qhat * divisor shows the latter and the divisor is added back. The
// window's top digit is 0 afterwards.
int ZNumericString::QuotientDigit(ZNumericString* pDivisor, ZNumericString* pScratch, int k) {
  const int n = pDivisor->m_nPrecision;
  const int vTop = pDivisor->m_digits[n - 1];
  const int vNext = pDivisor->m_digits[n - 2];
  unsigned char* const u = m_digits;
  const int nTop2 = 10 * u[k] + u[k - 1];
  int qhat = u[k] == vTop ? 9 : nTop2 / vTop;
  int rhat = nTop2 - qhat * vTop;
  while (vNext * qhat > 10 * rhat + u[k - 2]) {
    --qhat;
    rhat += vTop;
  }
  if (qhat == 0) return 0;
  MultiplyByDigit(qhat, *pDivisor, pScratch);
  unsigned char* const window = u + (k - n);
  if (SubtractDigits(n + 1, window, pScratch->m_digits, window) != 0) {
    --qhat;
    AddDigits(n + 1, window, pDivisor->m_digits, window);
  }
  return qhat;
}
