#include "wexlcalc/numeric_string.h"

#include <cstring>

#include "wexlcalc/zerr.h"

namespace {

const char kLostDigits[] = "Significant digits are lost while scaling";

[[noreturn]] void Fail(const char* pszOperation, const char* pszMessage) {
  ZThrowError(ZErr::kCalcError, pszOperation, pszMessage);
}

}  // namespace

ZNumericString::ZNumericString() : m_digits{}, m_bNegative(0), m_nPrecision(0), m_nScale(0) {}

ZNumericString::ZNumericString(const char* pszText, int nPrecision, int nScale) {
  Reset(nPrecision, nScale);
  FromString(pszText);
}

ZNumericString::ZNumericString(VARIANT* pValue, int nPrecision, int nScale) {
  Reset(nPrecision, nScale);
  FromVariant(pValue);
}

void ZNumericString::Reset(int nPrecision, int nScale) {
  if (nPrecision < 0 || nPrecision > kMaxDigits) {
    Fail("ZNumericString::Reset", "Invalid Precision and scale values.");
  }
  m_nPrecision = nPrecision;
  m_nScale = nScale;
  ClearDigits();
}

void ZNumericString::ClearDigits() {
  std::memset(m_digits, 0, sizeof m_digits);
  m_bNegative = 0;
}

bool ZNumericString::HasDigitsFrom(int nFrom) const {
  for (int i = nFrom < 0 ? 0 : nFrom; i < kMaxDigits; ++i) {
    if (m_digits[i] != 0) return true;
  }
  return false;
}

// Shifts move the whole 42-digit store and check it before they move anything, so positions at
// or above the limit stay 0; a refused shift leaves the number as it was. A count below 1 moves
// nothing.
int ZNumericString::LeftShift(int nCount, int nLimit) {
  if (nCount < 1) return 0;
  if (nLimit > kMaxDigits) nLimit = kMaxDigits;
  // A digit at p lands at p + nCount; no non-zero digit may reach the limit.
  if (nCount >= kMaxDigits ? HasDigitsFrom(0) : HasDigitsFrom(nLimit - nCount)) {
    Fail("ZNumericString::LeftShift", kLostDigits);
  }
  if (nCount >= kMaxDigits) {
    ClearDigits();
  } else {
    std::memmove(m_digits + nCount, m_digits, static_cast<size_t>(kMaxDigits - nCount));
    std::memset(m_digits, 0, static_cast<size_t>(nCount));
  }
  return 0;
}

int ZNumericString::RightShift(int nCount, int nLimit) {
  if (nCount < 1) return 0;
  if (nCount >= kMaxDigits) {
    ClearDigits();
    return 0;
  }
  const int nDropped = m_digits[nCount - 1];
  // A digit at p lands at p - nCount; none may stay at or above the limit.
  if (HasDigitsFrom(nLimit + nCount)) Fail("ZNumericString::RightShift", kLostDigits);
  std::memmove(m_digits, m_digits + nCount, static_cast<size_t>(kMaxDigits - nCount));
  std::memset(m_digits + kMaxDigits - nCount, 0, static_cast<size_t>(nCount));
  return nDropped;
}

// Rescaling. Moving from scale s to S multiplies the digit string by 10^(S - s) (shifting left
// when the scale grows) or divides it, truncating; the new precision is the shift's limit, so
// an integer part that does not fit fails before anything moves. Half-up rounding adds one unit
// in the last place when the most significant dropped digit is 5 or more; the carry may run
// through a block of 9s and fails if it leaves the precision.
void ZNumericString::Scale(int nPrecision, int nScale, BOOL bRound) {
  if (nPrecision == m_nPrecision && nScale == m_nScale) return;
  if (nPrecision < 0 || nPrecision > kMaxDigits) {
    Fail("ZNumericString::Scale", "Invalid Precision and scale values.");
  }
  // 64-bit: the scales are unchecked and their difference may not fit an int. Shifts of 42 or
  // more all behave alike.
  const long long nShift = static_cast<long long>(nScale) - m_nScale;
  const BOOL bNegative = m_bNegative;
  int nDropped = 0;
  if (nShift > 0) {
    LeftShift(nShift > kMaxDigits ? kMaxDigits : static_cast<int>(nShift), nPrecision);
  } else if (nShift < 0) {
    const int nCount = -nShift > kMaxDigits ? kMaxDigits + 1 : static_cast<int>(-nShift);
    // A shift by exactly 42 drops the whole store: its top digit still decides the rounding.
    const int nTop = m_digits[kMaxDigits - 1];
    nDropped = RightShift(nCount, nPrecision);
    if (nCount == kMaxDigits) nDropped = nTop;
  } else if (nPrecision < m_nPrecision && HasDigitsFrom(nPrecision)) {
    // A smaller precision at the same scale: the digits above it would drop out of the value.
    Fail("ZNumericString::RightShift", kLostDigits);
  }
  m_nPrecision = nPrecision;
  m_nScale = nScale;
  if (bRound && nDropped >= 5) {
    m_bNegative = bNegative;  // a shift by 42 cleared it with the digits
    if (PropagateCarry(1, 0) != 0) Fail("ZNumericString::Scale", "Overflow error while rounding");
  }
}

// Drops leading zeros (precision only) and trailing zeros (a right shift by k and k off the
// scale): the value is kept and the precision is the count of significant digits, 0 for zero.
void ZNumericString::Compact() {
  int n = m_nPrecision;
  while (n > 0 && m_digits[n - 1] == 0) --n;
  int k = 0;
  while (k < n && m_digits[k] == 0) ++k;
  if (k > 0) RightShift(k, kMaxDigits);
  m_nScale -= k;
  m_nPrecision = n - k;
}

// Digit-serial addition and subtraction, least significant first: each position sees at most
// 9 + 9 + 1 (or 0 - 9 - 1), so the carry or borrow is 0 or 1 and one pass suffices. Position i
// is read before it is written, which lets dst alias a or b.
int ZNumericString::AddDigits(int nCount, const unsigned char* a, const unsigned char* b,
                              unsigned char* dst) {
  int nCarry = 0;
  for (int i = 0; i < nCount; ++i) {
    int s = a[i] + b[i] + nCarry;
    nCarry = s >= 10;
    dst[i] = static_cast<unsigned char>(nCarry ? s - 10 : s);
  }
  return nCarry;
}

int ZNumericString::SubtractDigits(int nCount, const unsigned char* a, const unsigned char* b,
                                   unsigned char* dst) {
  int nBorrow = 0;
  for (int i = 0; i < nCount; ++i) {
    int d = a[i] - b[i] - nBorrow;
    nBorrow = d < 0;
    dst[i] = static_cast<unsigned char>(nBorrow ? d + 10 : d);
  }
  return nBorrow;
}

// Adds a carry of at most 9 from nPosition up: the digit plus the carry stays below 19, so the
// carry after the first position is 0 or 1 and the walk stops at the first digit below 9.
unsigned char ZNumericString::PropagateCarry(unsigned char nCarry, int nPosition) {
  for (; nPosition < m_nPrecision && nCarry != 0; ++nPosition) {
    int v = m_digits[nPosition] + nCarry;
    nCarry = v >= 10;
    m_digits[nPosition] = static_cast<unsigned char>(nCarry ? v - 10 : v);
  }
  return nCarry;
}

// One pass of schoolbook multiplication by a single digit. Invariant: after position i,
// dst[0..i] * 1 + carry * 10^(i+1) = src[0..i] * nDigit, with carry <= 8 (9 * 9 + 8 < 90).
int ZNumericString::MultiplyByDigit(int nDigit, const ZNumericString& src, ZNumericString* pDst) {
  ZNumericString* dst = pDst != nullptr ? pDst : const_cast<ZNumericString*>(&src);
  const int n = src.m_nPrecision;
  int nCarry = 0;
  for (int i = 0; i < n; ++i) {
    int v = src.m_digits[i] * nDigit + nCarry;
    dst->m_digits[i] = static_cast<unsigned char>(v % 10);
    nCarry = v / 10;
  }
  int nClearFrom = n;
  int nLost = 0;
  if (nCarry != 0) {
    if (n < kMaxDigits) {
      dst->m_digits[n] = static_cast<unsigned char>(nCarry);
      nClearFrom = n + 1;
    } else {
      nLost = nCarry;
    }
  }
  for (int i = nClearFrom; i < dst->m_nPrecision; ++i) dst->m_digits[i] = 0;
  return nLost;
}

void ZNumericString::AppendZeros(int nCount) {
  LeftShift(nCount, kMaxDigits);
  m_nPrecision += nCount;
  m_nScale += nCount;
}
