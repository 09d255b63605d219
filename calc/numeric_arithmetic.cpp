// The four operations of the calculator on ZNumericString, in place on the left operand.
#include <cstdint>
#include <cstring>

#include "calc/numeric_digits_internal.h"
#include "calc/numeric_limbs_internal.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/zerr.h"

namespace {

using numeric_digits::BelowPosition;
using numeric_digits::Load8;
using numeric_digits::MaskEnd;
using numeric_digits::MaskLow;
using numeric_digits::NonZeroMask;
using numeric_digits::Store8;
using numeric_digits::StoreWord;
using numeric_limbs::DigitWord;
using numeric_limbs::DivideLimbs;
using numeric_limbs::EightDigits;
using numeric_limbs::kLimb;
using numeric_limbs::kLimbs;
using numeric_limbs::ToLimbs;
#if defined(__SIZEOF_INT128__)
using numeric_limbs::FromLimbs;
using numeric_limbs::TimesPower;
using numeric_limbs::WideToLimbs;
#endif

bool SignsDiffer(BOOL a, BOOL b) { return (a != 0) != (b != 0); }

// Both precisions within 0 to 42, the only ones the limb roads handle.
bool LimbPrecisions(const ZNumericString& a, const ZNumericString& b) {
  return a.m_nPrecision >= 0 && a.m_nPrecision <= ZNumericString::kMaxDigits &&
         b.m_nPrecision >= 0 && b.m_nPrecision <= ZNumericString::kMaxDigits;
}

// Bytes 0 to 3 of x moved to 16-bit lanes 0 to 3.
uint64_t ToLanes(uint64_t x) {
  x &= 0xFFFFFFFFull;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Four column sums of 16-bit lanes l0 to l3 as l0 + 10 l1 + 100 l2 + 1000 l3: pairs in 32-bit
// lanes first (each below 1702 * 11).
uint64_t ColumnValue(uint64_t v) {
  constexpr uint64_t kLow = 0x0000FFFF0000FFFFull;
  const uint64_t nPairs = (v & kLow) + 10 * ((v >> 16) & kLow);
  return (nPairs & 0xFFFFFFFFull) + 100 * (nPairs >> 32);
}

// The 128-bit product of a and b as its high and low halves.
uint64_t MultiplyWide(uint64_t a, uint64_t b, uint64_t* pHigh) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide p = static_cast<Wide>(a) * b;
  *pHigh = static_cast<uint64_t>(p >> 64);
  return static_cast<uint64_t>(p);
#else
  const uint64_t ll = (a & 0xFFFFFFFFu) * (b & 0xFFFFFFFFu);
  const uint64_t lh = (a & 0xFFFFFFFFu) * (b >> 32);
  const uint64_t hl = (a >> 32) * (b & 0xFFFFFFFFu);
  const uint64_t nMiddle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  *pHigh = (a >> 32) * (b >> 32) + (lh >> 32) + (hl >> 32) + (nMiddle >> 32);
  return (nMiddle << 32) | (ll & 0xFFFFFFFFu);
#endif
}

// The n digits of a store in 16-bit lanes, four a word (block k holds digits 4k to 4k + 3).
void ToBlocks(const unsigned char* store, int n, uint64_t* blocks) {
  for (int i = 0; i < n; i += 8) {
    const uint64_t v = StoreWord(store, i, n);
    blocks[i / 4] = ToLanes(v);
    blocks[i / 4 + 1] = ToLanes(v >> 32);
  }
}

// out = a * b exactly: the na + nb digits of the product and 0 above, over the whole 42-digit
// store. REQUIRES: a and b are 42-digit stores, na, nb >= 1, na + nb <= 42.
//
// Column sums first, one carry pass after. Both operands are held in blocks of four digits in
// 16-bit lanes; the 128-bit product of two blocks, as integers, is their convolution: lane k
// holds the sum of a_i * b_j over i + j = k, at most 4 * 81, with no carry between lanes. Block
// products i, j add to column blocks i + j (low half) and i + j + 1 (high half). A column
// gathers at most min(na, nb) <= 21 products of at most 81, so a lane stays below 1702. The
// carry pass reads eight columns at a time as one value (sum of column i * 10^i, below
// 2 * 10^10), adds the carry and keeps its eight low digits.
void ColumnProduct(const unsigned char* a, int na, const unsigned char* b, int nb,
                   unsigned char* out) {
  constexpr int kWords = 12;  // 48 columns: na + nb <= 42 and the blocks' spare lanes
  uint64_t blocksA[kWords];
  uint64_t blocksB[kWords];
  ToBlocks(a, na, blocksA);
  ToBlocks(b, nb, blocksB);
  uint64_t columns[kWords] = {};
  for (int i = 0; i < (na + 3) / 4; ++i) {
    for (int j = 0; j < (nb + 3) / 4; ++j) {
      uint64_t nHigh;
      columns[i + j] += MultiplyWide(blocksA[i], blocksB[j], &nHigh);
      columns[i + j + 1] += nHigh;
    }
  }
  unsigned char digits[8 * kWords / 2] = {};
  uint64_t nCarry = 0;
  for (int c = 0; c < na + nb; c += 8) {
    const uint64_t v =
        ColumnValue(columns[c / 4]) + 10000 * ColumnValue(columns[c / 4 + 1]) + nCarry;
    nCarry = v / 100000000;
    Store8(digits + c, EightDigits(static_cast<uint32_t>(v - nCarry * 100000000)));
  }
  std::memcpy(out, digits, numeric_digits::kStore);
}

const char kLostDigits[] = "Significant digits are lost while scaling";

// The estimate of a quotient digit from the top three window digits u0, u1, u2 and the top two
// divisor digits (Knuth D3): qhat = (10 u0 + u1) div vTop, or 9 when u0 = vTop, lowered while
// vNext * qhat > 10 * rhat + u2. The division is a multiplication by 65536 div vTop + 1, exact
// for dividends up to 99 (the error stays below 99 / 65536 and a remainder fraction below 8/9).
// A top digit of 0 (no normalised divisor has one) estimates 0 rather than dividing by it.
struct DivisorTop {
  int nTop;
  int nNext;
  int nReciprocal;

  DivisorTop(const unsigned char* v, int n)
      : nTop(v[n - 1]), nNext(v[n - 2]), nReciprocal(v[n - 1] != 0 ? 65536 / v[n - 1] + 1 : 0) {}

  int Estimate(int u0, int u1, int u2) const {
    const int nTop2 = 10 * u0 + u1;
    int qhat = u0 == nTop ? 9 : (nTop2 * nReciprocal) >> 16;
    int rhat = nTop2 - qhat * nTop;
    while (nNext * qhat > 10 * rhat + u2) {
      --qhat;
      rhat += nTop;
    }
    return qhat;
  }
};

}  // namespace

// Signed addition on sign and magnitude, over the n positions up to the higher of the two
// top digits (above them both operands are 0), rounded up to whole words where the precision
// allows: the positions added then are 0 + 0 + carry. Same effective signs: the magnitudes are
// added; a carry out of the top lands in the next position, or is an overflow when that lies
// outside the precision. Different signs: the magnitudes are compared from the top; the
// smaller is taken from the larger, whose equal leading digits thereby become 0, and the
// result takes the sign of the larger. Equal magnitudes give +0. Exact: nothing is rounded.
void ZNumericString::AddSubtract(ZNumericString* pOther, BOOL bSubtract) {
  const bool bOtherNegative = SignsDiffer(pOther->m_bNegative, bSubtract);
  unsigned char* const other = pOther->m_digits;
  const int n = numeric_digits::SignificantEnd(m_digits, other, m_nPrecision);
  const int nWords = (n + 7) & ~7;
  const int e = nWords < m_nPrecision ? nWords : m_nPrecision;
  if (bOtherNegative == (m_bNegative != 0)) {
    if (numeric_digits::AddStores(other, m_digits, m_digits, e) != 0) {
      if (e >= m_nPrecision) {
        ZThrowError(ZErr::kCalcError, "ZUtlCalc::AddSubtract", "Data Overflow");
      }
      m_digits[e] = 1;
    }
    return;
  }
  const int nDiffer = numeric_digits::HighestDifference(m_digits, other, n);
  if (nDiffer < 0) {
    std::memset(m_digits, 0, static_cast<size_t>(n));
    m_bNegative = 0;
  } else if (m_digits[nDiffer] > other[nDiffer]) {
    numeric_digits::SubtractStores(m_digits, other, m_digits, e);
  } else {
    numeric_digits::SubtractStores(other, m_digits, m_digits, e);
    m_bNegative = bOtherNegative;
  }
}

// Multiplication in limbs of eight digits. With p1 and p2 significant digits (what Compact
// leaves) the product has at most p1 + p2 <= 42 digits, at scale s1 + s2; its limbs are column
// sums of limb products (each below 10^16, at most three a column) with one carry pass, and
// its digits sit in a zeroed buffer with room on both sides, so that rescaling to the left
// operand's precision and scale is a read at an offset: the window moved down by -d = (s1 + s2)
// - S positions (up when d > 0). The checks and the rounding are those of Scale on the product:
// no significant digit may leave the precision (the LeftShift or RightShift error), and the
// most significant dropped digit rounds half up, failing when the carry leaves the precision.
// After a failure this is compacted, as it was when the product was built in the store.
// Contents outside the representation (a precision outside 0 to 42, a byte above 9 among the
// significant digits) take the digit store's road, which gives what it always gave.
void ZNumericString::Multiply(ZNumericString* pOther) {
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  if (!LimbPrecisions(*this, *pOther)) return MultiplyInStore(pOther);
  const uint64_t nMask1 = BelowPosition(NonZeroMask(m_digits), nPrecision);
  const uint64_t nMask2 = BelowPosition(NonZeroMask(pOther->m_digits), pOther->m_nPrecision);
  if (nMask1 == 0 || nMask2 == 0) {
    pOther->CompactTo(nMask2);
    Reset(nPrecision, nScale);
    return;
  }
  const int k1 = MaskLow(nMask1);
  const int k2 = MaskLow(nMask2);
  const int p1 = MaskEnd(nMask1) - k1;
  const int p2 = MaskEnd(nMask2) - k2;
  uint64_t a[kLimbs];
  uint64_t b[kLimbs];
  uint64_t nNot = 0;
  int la, lb;
  if (p1 <= 16 && p2 <= 16) {
    // The usual operands, read as two words each without a loop.
    using numeric_digits::NotDigits;
    using numeric_digits::WordValue;
    const uint64_t a0 = DigitWord(m_digits, k1, p1);
    const uint64_t a1 = p1 > 8 ? DigitWord(m_digits, k1 + 8, p1 - 8) : 0;
    const uint64_t b0 = DigitWord(pOther->m_digits, k2, p2);
    const uint64_t b1 = p2 > 8 ? DigitWord(pOther->m_digits, k2 + 8, p2 - 8) : 0;
    nNot = NotDigits(a0) | NotDigits(a1) | NotDigits(b0) | NotDigits(b1);
    a[0] = WordValue(a0);
    a[1] = WordValue(a1);
    b[0] = WordValue(b0);
    b[1] = WordValue(b1);
    la = lb = 2;
  } else {
    la = ToLimbs(m_digits, k1, k1 + p1, 0, a, &nNot);
    lb = ToLimbs(pOther->m_digits, k2, k2 + p2, 0, b, &nNot);
  }
  if (nNot != 0) return MultiplyInStore(pOther);
  pOther->CompactTo(nMask2);
  const auto fail = [this](const char* pszOperation, const char* pszMessage) {
    Compact();
    ZThrowError(ZErr::kCalcError, pszOperation, pszMessage);
  };
  if (p1 + p2 > kMaxDigits) {
    fail("ZUtlCalc::Multiply", "Data Overflow. Not enough digits to represent intermediate value.");
  }
  constexpr int kBase = 48;  // the product's digit 0; the window reads 42 from kBase - 41 on
  unsigned char wide[kBase + 8 * kLimbs + kBase] = {};
  unsigned char* const product = wide + kBase;
  if (p1 <= 16 && p2 <= 16) {
    // The four limb products written out.
    const uint64_t a1 = a[1];
    const uint64_t b1 = b[1];
    uint64_t t = a[0] * b[0];
    uint64_t nCarry = t / kLimb;
    Store8(product, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    t = a[0] * b1 + a1 * b[0] + nCarry;
    nCarry = t / kLimb;
    Store8(product + 8, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    t = a1 * b1 + nCarry;
    if (t != 0) {
      nCarry = t / kLimb;
      Store8(product + 16, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
      if (nCarry != 0) Store8(product + 24, EightDigits(static_cast<uint32_t>(nCarry)));
    }
  } else {
    uint64_t columns[kLimbs] = {};
    for (int i = 0; i < la; ++i) {
      for (int j = 0; j < lb; ++j) columns[i + j] += a[i] * b[j];
    }
    uint64_t nCarry = 0;
    for (int c = 0; c < la + lb; ++c) {
      const uint64_t t = columns[c] + nCarry;
      nCarry = t / kLimb;
      Store8(product + 8 * c, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    }
  }
  const int np = product[p1 + p2 - 1] != 0 ? p1 + p2 : p1 + p2 - 1;
  const long long d = nScale - (static_cast<long long>(m_nScale) - k1 + pOther->m_nScale);
  const BOOL bNegative = SignsDiffer(m_bNegative, pOther->m_bNegative);
  if (d <= -kMaxDigits) {
    // Every digit drops out; at exactly 42 the top position of the store still rounds.
    const bool bRound = d == -kMaxDigits && product[kMaxDigits - 1] >= 5;
    ClearDigits();
    m_nPrecision = nPrecision;
    m_nScale = nScale;
    if (bRound) {
      m_digits[0] = 1;
      m_bNegative = bNegative;
    }
    return;
  }
  if (np + d > nPrecision) {
    fail(d > 0 ? "ZNumericString::LeftShift" : "ZNumericString::RightShift", kLostDigits);
  }
  unsigned char* const window = product - d;
  if (d < 0 && window[-1] >= 5) {
    int i = 0;
    while (i < nPrecision && window[i] == 9) window[i++] = 0;
    if (i == nPrecision) fail("ZNumericString::Scale", "Overflow error while rounding");
    ++window[i];
  }
  std::memcpy(m_digits, window, kMaxDigits);
  m_bNegative = bNegative;
  m_nPrecision = nPrecision;
  m_nScale = nScale;
}

// The product built in the digit store (ColumnProduct), for contents outside the
// representation.
void ZNumericString::MultiplyInStore(ZNumericString* pOther) {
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
  ColumnProduct(m_digits, p1, pOther->m_digits, p2, product.m_digits);
  product.m_bNegative = SignsDiffer(m_bNegative, pOther->m_bNegative);
  product.Scale(nPrecision, nScale, TRUE);
  *this = product;
}

// Division in limbs of eight digits. With tp dividend and dp divisor digits (what Compact
// leaves), T and D their integers and ts, ds their scales, the quotient truncated to S fraction
// digits is T * 10^e div D with e = S + ds - ts (the divisor times 10^-e when e < 0). The checks
// come first and in their order, with both operands compacted as the long division in the
// store left them: a zero divisor; a zero dividend (+0); the scratch number of a divisor of 42
// digits (the Reset error); the working width W = tp' + max(shift, 0) + 1 of that division,
// which must fit the precision. Within that width T * 10^e has at most 39 digits, and a divisor
// with more digits than the dividend gives 0. The quotient's sign is set even when it is 0.
// Contents outside the representation (a precision outside 0 to 42, a digit stored above the
// precision, a byte above 9) take the long division in the store, which gives what it gave.
void ZNumericString::Divide(ZNumericString* pDivisor) {
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  if (!LimbPrecisions(*this, *pDivisor)) return DivideInStore(pDivisor);
  const uint64_t nAll1 = NonZeroMask(m_digits);
  const uint64_t nAll2 = NonZeroMask(pDivisor->m_digits);
  const uint64_t nMask1 = BelowPosition(nAll1, nPrecision);
  const uint64_t nMask2 = BelowPosition(nAll2, pDivisor->m_nPrecision);
  if (nMask1 != nAll1 || nMask2 != nAll2) return DivideInStore(pDivisor);
  const int k1 = nMask1 != 0 ? MaskLow(nMask1) : 0;
  const int tp = MaskEnd(nMask1) - k1;
  const int k2 = nMask2 != 0 ? MaskLow(nMask2) : 0;
  const int dp = MaskEnd(nMask2) - k2;
  pDivisor->CompactTo(nMask2);
  const auto fail = [this, nMask1](const char* pszOperation, const char* pszMessage) {
    CompactTo(nMask1);
    ZThrowError(ZErr::kCalcError, pszOperation, pszMessage);
  };
  if (dp == 0) fail("ZUtlCalc::Divide", "Divide by zero.");
  if (tp == 0) {
    ClearDigits();
    m_nPrecision = nPrecision;
    m_nScale = nScale;
    return;
  }
  if (dp + 1 > kMaxDigits) fail("ZNumericString::Reset", "Invalid Precision and scale values.");
  const long long ts = static_cast<long long>(m_nScale) - k1;
  const long long ds = pDivisor->m_nScale;
  const long long x = ds - ts - dp + tp + 1;
  const int nWiden = dp == 1 ? 1 : 0;
  const long long nShift = dp - tp + (x > 0 ? x : 0) + nScale + 1;
  if (tp + nWiden + (nShift > 0 ? nShift : 0) + 1 > nPrecision) {
    fail("ZUtlCalc::Divide", "Not enough digits to return precise quotient");
  }
  const long long e = nScale + ds - ts;
  // The checks above count digits only, and raise for any content what the long division in
  // the store raises; a byte that is not a digit shows only now.
  uint64_t u[kLimbs];
  uint64_t v[kLimbs];
  uint64_t q[kLimbs] = {};
  int nq = 0;
  const int nUp = e > 0 ? static_cast<int>(e) : 0;
  const int nDown = e < 0 ? static_cast<int>(-e) : 0;
  if (e >= 0 || dp - e <= tp) {
    uint64_t nNot = 0;
#if defined(__SIZEOF_INT128__)
    // Up to 38 dividend and 19 divisor digits: one 128-bit by 64-bit division.
    if (tp + nUp <= 38 && dp + nDown <= 19) {
      const int nu = ToLimbs(m_digits, k1, k1 + tp, 0, u, &nNot);
      const int nv = ToLimbs(pDivisor->m_digits, 0, dp, 0, v, &nNot);
      if (nNot != 0) return DivideInStore(pDivisor);
      nq = WideToLimbs(TimesPower(FromLimbs(u, nu), nUp) / TimesPower(FromLimbs(v, nv), nDown), q);
    } else  // NOLINT(readability/braces)
#endif
    {
      const int nu = ToLimbs(m_digits, k1, k1 + tp, nUp, u, &nNot);
      const int nv = ToLimbs(pDivisor->m_digits, 0, dp, nDown, v, &nNot);
      if (nNot != 0) return DivideInStore(pDivisor);
      nq = DivideLimbs(u, nu, v, nv, q);
    }
  } else if (!numeric_digits::DigitsInRange(m_digits, kMaxDigits) ||
             !numeric_digits::DigitsInRange(pDivisor->m_digits, kMaxDigits)) {
    return DivideInStore(pDivisor);
  }
  unsigned char digits[8 * kLimbs] = {};
  for (int i = 0; i < nq && i < 6; ++i)
    Store8(digits + 8 * i, EightDigits(static_cast<uint32_t>(q[i])));
  std::memcpy(m_digits, digits, kMaxDigits);
  m_bNegative = SignsDiffer(m_bNegative, pDivisor->m_bNegative);
  m_nPrecision = nPrecision;
  m_nScale = nScale;
}

// The long division in the store, digit by digit (QuotientDigit), for contents outside the
// representation. The dividend is widened with zeros below so that the integer quotient carries
// S + 2 fraction digits or more, and gets one spare 0 on top: W digits, which must fit the
// precision. Divisor and dividend are multiplied by m = 10 div (top divisor digit + 1) so that
// the top divisor digit is 5 or more. The W - dp' quotient digits replace the dividend's top;
// the remainder below is dropped and the quotient truncated to the scale. A one-digit divisor
// gets a zero appended (both operands, values unchanged), as the estimate needs two digits.
void ZNumericString::DivideInStore(ZNumericString* pDivisor) {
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
  const DivisorTop top(pDivisor->m_digits, n);
  unsigned char* const u = m_digits;
  int qhat = top.Estimate(u[k], u[k - 1], u[k - 2]);
  if (qhat == 0) return 0;
  MultiplyByDigit(qhat, *pDivisor, pScratch);
  unsigned char* const window = u + (k - n);
  if (SubtractDigits(n + 1, window, pScratch->m_digits, window) != 0) {
    --qhat;
    AddDigits(n + 1, window, pDivisor->m_digits, window);
  }
  return qhat;
}
