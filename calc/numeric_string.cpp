#include "wexlcalc/numeric_string.h"

#include <cstring>

#include "calc/numeric_digits_internal.h"
#include "wexlcalc/zerr.h"

namespace {

using numeric_digits::AddWord;
using numeric_digits::Load8;
using numeric_digits::Store8;
using numeric_digits::StoreWord;
using numeric_digits::SubtractWord;

// dst[0, n) = src[0, n) * nDigit; returns the carry out of position n - 1. One pass of
// schoolbook multiplication by a single digit, eight digits a word: each byte times the digit
// is at most 81 and stays in its byte; its tens move one position up and are added to the units
// with the decimal carry (units + tens + carry <= 9 + 8 + 1). Invariant after word w:
// dst[0, 8w + 8) + (tens out + carry) * 10^(8w + 8) = src[0, 8w + 8) * nDigit.
// REQUIRES: 0 <= nDigit <= 9, src[0, n) digits 0 to 9; src and dst 42-digit stores (may be one).
int MultiplyWords(int nDigit, const unsigned char* src, int n, unsigned char* dst) {
  uint64_t nTensIn = 0;
  unsigned nCarry = 0;
  for (int i = 0; i < n; i += 8) {
    const uint64_t p = StoreWord(src, i, n) * static_cast<unsigned>(nDigit);
    const uint64_t nTens = numeric_digits::TensOfProducts(p);
    const uint64_t v = AddWord(p - nTens * 10, (nTens << 8) | nTensIn, &nCarry);
    nTensIn = nTens >> 56;
    numeric_digits::PutStoreWord(dst, i, n, v);
    // A last word with room above n holds the carry out in byte n - i; it cannot carry on.
    if (n - i < 8) return static_cast<int>((v >> (8 * (n - i))) & 0xFF);
  }
  return static_cast<int>(nTensIn + nCarry);
}

// The same position by position, for any digit and any byte values.
int MultiplyBytes(int nDigit, const unsigned char* src, int n, unsigned char* dst) {
  long long nCarry = 0;  // a digit out of range may be any int
  for (int i = 0; i < n; ++i) {
    const long long v = src[i] * static_cast<long long>(nDigit) + nCarry;
    dst[i] = static_cast<unsigned char>(v % 10);
    nCarry = v / 10;
  }
  return static_cast<int>(nCarry);
}

// Moves the 42 digits of a store down by nCount (0 to 41) positions, the top ones becoming 0:
// read as aligned words, written back funnelled by the count.
void ShiftDown(unsigned char* store, int nCount) {
  uint64_t moved[6];
  for (int j = 0; j < 6; ++j) moved[j] = numeric_digits::DigitsAt(store, nCount + 8 * j);
  numeric_digits::PutWords(store, moved);
}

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
  if (nFrom >= kMaxDigits) return false;
  return numeric_digits::SignificantEnd(m_digits, kMaxDigits) > (nFrom < 0 ? 0 : nFrom);
}

// Shifts move the whole 42-digit store and check it before they move anything, so positions at
// or above the limit stay 0; a refused shift leaves the number as it was. A count below 1 moves
// nothing.
int ZNumericString::LeftShift(int nCount, int nLimit) {
  if (nCount < 1) return 0;
  // Limits outside the store check as its ends do, and keep nLimit - nCount inside an int.
  if (nLimit > kMaxDigits) nLimit = kMaxDigits;
  if (nLimit < 0) nLimit = 0;
  // A digit at p lands at p + nCount; no non-zero digit may reach the limit.
  if (nCount >= kMaxDigits ? HasDigitsFrom(0) : HasDigitsFrom(nLimit - nCount)) {
    Fail("ZNumericString::LeftShift", kLostDigits);
  }
  if (nCount >= kMaxDigits) {
    ClearDigits();
  } else {
    // Through a buffer of zeros and the store: fixed-size copies, no call.
    unsigned char moved[2 * kMaxDigits] = {};
    std::memcpy(moved + kMaxDigits, m_digits, kMaxDigits);
    std::memcpy(m_digits, moved + kMaxDigits - nCount, kMaxDigits);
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
  // A digit at p lands at p - nCount; none may stay at or above the limit (a limit above the
  // store checks as its top does, and keeps nLimit + nCount inside an int).
  if (nLimit > kMaxDigits) nLimit = kMaxDigits;
  if (HasDigitsFrom(nLimit + nCount)) Fail("ZNumericString::RightShift", kLostDigits);
  ShiftDown(m_digits, nCount);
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
  CompactTo(numeric_digits::BelowPosition(numeric_digits::NonZeroMask(m_digits), m_nPrecision));
}

void ZNumericString::CompactTo(unsigned long long nSignificant) {
  if (nSignificant == 0) {
    m_nPrecision = 0;
    return;
  }
  const int k = numeric_digits::MaskLow(nSignificant);
  if (k > 0) ShiftDown(m_digits, k);  // RightShift(k, 42): it drops only zeros, and cannot fail
  // Scales are not checked: near the bottom of the int range the new one wraps rather than
  // overflow.
  m_nScale = static_cast<int>(static_cast<unsigned>(m_nScale) - static_cast<unsigned>(k));
  m_nPrecision = numeric_digits::MaskEnd(nSignificant) - k;
}

// Addition and subtraction, least significant first, eight digits a word (AddWord,
// SubtractWord) and the rest one by one: each position sees at most 9 + 9 + 1 (or 0 - 9 - 1),
// so the carry or borrow is 0 or 1 and one pass suffices. A word is read before it is written,
// which lets dst alias a or b.
int ZNumericString::AddDigits(int nCount, const unsigned char* a, const unsigned char* b,
                              unsigned char* dst) {
  unsigned nCarry = 0;
  int i = 0;
  for (; i + 8 <= nCount; i += 8) Store8(dst + i, AddWord(Load8(a + i), Load8(b + i), &nCarry));
  for (; i < nCount; ++i) {
    const unsigned s = a[i] + b[i] + nCarry;
    nCarry = s >= 10;
    dst[i] = static_cast<unsigned char>(nCarry ? s - 10 : s);
  }
  return static_cast<int>(nCarry);
}

int ZNumericString::SubtractDigits(int nCount, const unsigned char* a, const unsigned char* b,
                                   unsigned char* dst) {
  unsigned nBorrow = 0;
  int i = 0;
  for (; i + 8 <= nCount; i += 8) {
    Store8(dst + i, SubtractWord(Load8(a + i), Load8(b + i), &nBorrow));
  }
  for (; i < nCount; ++i) {
    const int d = a[i] - b[i] - static_cast<int>(nBorrow);
    nBorrow = d < 0;
    dst[i] = static_cast<unsigned char>(nBorrow ? d + 10 : d);
  }
  return static_cast<int>(nBorrow);
}

// Adds a carry of at most 9 from nPosition up: the digit plus the carry stays below 19, so the
// carry after the first position is 0 or 1 and the walk stops at the first digit below 9.
// A position or precision outside the store (fields set by hand) adds nothing there.
unsigned char ZNumericString::PropagateCarry(unsigned char nCarry, int nPosition) {
  const int nEnd = m_nPrecision < kMaxDigits ? m_nPrecision : kMaxDigits;
  if (nPosition < 0) return nCarry;
  for (; nPosition < nEnd && nCarry != 0; ++nPosition) {
    int v = m_digits[nPosition] + nCarry;
    nCarry = v >= 10;
    m_digits[nPosition] = static_cast<unsigned char>(nCarry ? v - 10 : v);
  }
  return nCarry;
}

int ZNumericString::MultiplyByDigit(int nDigit, const ZNumericString& src, ZNumericString* pDst) {
  ZNumericString* dst = pDst != nullptr ? pDst : const_cast<ZNumericString*>(&src);
  // Precisions outside the store (fields set by hand) reach only its 42 positions.
  const int n = src.m_nPrecision < 0            ? 0
                : src.m_nPrecision > kMaxDigits ? kMaxDigits
                                                : src.m_nPrecision;
  const int nEnd = dst->m_nPrecision < kMaxDigits ? dst->m_nPrecision : kMaxDigits;
  const int nLeft = nDigit >= 0 && nDigit <= 9 && numeric_digits::DigitsInRange(src.m_digits, n)
                        ? MultiplyWords(nDigit, src.m_digits, n, dst->m_digits)
                        : MultiplyBytes(nDigit, src.m_digits, n, dst->m_digits);
  int nClearFrom = n;
  int nLost = 0;
  if (nLeft != 0) {
    if (n < kMaxDigits) {
      dst->m_digits[n] = static_cast<unsigned char>(nLeft);
      nClearFrom = n + 1;
    } else {
      nLost = nLeft;
    }
  }
  for (int i = nClearFrom; i < nEnd; ++i) dst->m_digits[i] = 0;
  return nLost;
}

void ZNumericString::AppendZeros(int nCount) {
  LeftShift(nCount, kMaxDigits);
  m_nPrecision += nCount;
  m_nScale += nCount;
}
