// The four operations of the calculator on ZNumericString, in place on the left operand.
#include <cstdint>
#include <cstring>

#include "calc/numeric_digits_internal.h"
#include "calc/numeric_limbs_internal.h"
#include "calc/numeric_store_internal.h"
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
using numeric_limbs::kWideDigits;
using numeric_limbs::Wide;
using numeric_limbs::WideValue;
using numeric_limbs::WideWords;
#endif

bool SignsDiffer(BOOL a, BOOL b) { return (a != 0) != (b != 0); }

// CompactTo for a number in the representation (nMask its NonZeroMask, not 0): only the words
// that hold significant digits are moved down, as every position above them is 0; the
// precision and scale become what CompactTo makes them.
void CompactOperand(ZNumericString* pNumber, uint64_t nMask) {
  const int k = MaskLow(nMask);
  const int nEnd = MaskEnd(nMask);
  if (k > 0) {
    uint64_t moved[6] = {};
    for (int j = 0; 8 * j < nEnd - k; ++j) {
      moved[j] = numeric_digits::DigitsAt(pNumber->m_digits, k + 8 * j);
    }
    numeric_digits::PutWords(pNumber->m_digits, moved);
    // As in CompactTo: near the bottom of the int range the scale wraps rather than overflow.
    pNumber->m_nScale =
        static_cast<int>(static_cast<unsigned>(pNumber->m_nScale) - static_cast<unsigned>(k));
  }
  pNumber->m_nPrecision = nEnd - k;
}

// An operand of Multiply: its significant digits [k, k + p) as n limbs.
struct Operand {
  int k;
  int p;
  int n;
  uint64_t limbs[kLimbs];
};

// The significant digits of a store (nMask, not 0) as ceil(p / 8) limbs; up to 16 digits, the
// usual operands, as two words without a loop (the second 0 for up to eight). REQUIRES: the
// store is in the representation.
void ReadOperand(const unsigned char* store, uint64_t nMask, Operand* pOut) {
  pOut->k = MaskLow(nMask);
  pOut->p = MaskEnd(nMask) - pOut->k;
  if (pOut->p <= 16) {
    const int k = pOut->k, p = pOut->p;
    pOut->limbs[0] = numeric_digits::WordValue(DigitWord(store, k, p));
    pOut->limbs[1] = p > 8 ? numeric_digits::WordValue(DigitWord(store, k + 8, p - 8)) : 0;
    pOut->n = p > 8 ? 2 : 1;
    return;
  }
  uint64_t nNot = 0;  // 0: the store holds digits only
  pOut->n = ToLimbs(store, pOut->k, pOut->k + pOut->p, 0, pOut->limbs, &nNot);
}

// The product's digits from product[0] on, over the zeros already there: column sums of limb
// products with one carry pass. Each limb product is below 10^16, a column gathers at most
// three (p1 + p2 <= 42 digits make at most six limbs) plus a carry below 10^9: far below 2^64.
static_assert(3 * (kLimb * kLimb) + 10 * kLimb < ~uint64_t{0} / 2, "a column fits its word");
void ProductDigits(const Operand& a, const Operand& b, unsigned char* product) {
  if (a.n <= 2 && b.n <= 2) {
    // The four limb products written out; the top limbs stay 0 when the product is short.
    uint64_t t = a.limbs[0] * b.limbs[0];
    uint64_t nCarry = t / kLimb;
    Store8(product, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    t = a.limbs[0] * b.limbs[1] + a.limbs[1] * b.limbs[0] + nCarry;
    nCarry = t / kLimb;
    Store8(product + 8, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    t = a.limbs[1] * b.limbs[1] + nCarry;
    if (t == 0) return;
    nCarry = t / kLimb;
    Store8(product + 16, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
    if (nCarry != 0) Store8(product + 24, EightDigits(static_cast<uint32_t>(nCarry)));
    return;
  }
  uint64_t columns[kLimbs] = {};  // a.n + b.n <= 7: ceil(p1 / 8) + ceil(p2 / 8) for p1 + p2 <= 42
  for (int i = 0; i < a.n; ++i) {
    for (int j = 0; j < b.n; ++j) columns[i + j] += a.limbs[i] * b.limbs[j];
  }
  uint64_t nCarry = 0;
  for (int c = 0; c < a.n + b.n; ++c) {
    const uint64_t t = columns[c] + nCarry;
    nCarry = t / kLimb;
    Store8(product + 8 * c, EightDigits(static_cast<uint32_t>(t - nCarry * kLimb)));
  }
}

const char kLostDigits[] = "Significant digits are lost while scaling";

#if defined(__SIZEOF_INT128__)
enum class Scaled { kDone, kLost, kRoundingOverflow, kAllDropped };

// The product of nDigits (p1 + p2) digits moved up by d positions, or down by -d rounding half
// up on the most significant dropped digit, as the digit road does it: a result with more
// digits than the precision loses digits, a rounding that carries out of the precision
// overflows, and at d <= -42 every digit drops out (a product below 10^38 has no digit at 41
// to round). REQUIRES: 0 < nProduct < 10^nDigits, nDigits + d <= 38.
Scaled ScaleProduct(Wide nProduct, int nDigits, long long d, int nPrecision, uint64_t* words) {
  const auto& kPow = numeric_limbs::kWidePowers.v;
  const int np = nProduct < kPow[nDigits - 1] ? nDigits - 1 : nDigits;
  if (d <= -ZNumericString::kMaxDigits) return Scaled::kAllDropped;
  if (np + d > nPrecision) return Scaled::kLost;
  Wide r = 0;
  if (d >= 0) {
    r = nProduct * kPow[d];
  } else if (d >= -kWideDigits) {
    const int e = static_cast<int>(-d);
    r = numeric_limbs::DividePow10(nProduct, e);
    if (nProduct - r * kPow[e] >= 5 * kPow[e - 1]) {
      ++r;
      if (nPrecision <= kWideDigits && r == kPow[nPrecision]) return Scaled::kRoundingOverflow;
    }
  }
  WideWords(r, words);
  return Scaled::kDone;
}
#endif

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
  // A precision set outside the store by hand adds within the store: above it there is no
  // position, below 0 none either.
  const int nPrecision = m_nPrecision < 0            ? 0
                         : m_nPrecision > kMaxDigits ? kMaxDigits
                                                     : m_nPrecision;
  const int n = numeric_digits::SignificantEnd(m_digits, other, nPrecision);
  const int nWords = (n + 7) & ~7;
  const int e = nWords < nPrecision ? nWords : nPrecision;
  if (bOtherNegative == (m_bNegative != 0)) {
    if (numeric_digits::AddStores(other, m_digits, m_digits, e) != 0) {
      if (e >= nPrecision) {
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
// sums of limb products with one carry pass (ProductDigits), and its digits sit in a zeroed
// buffer with room on both sides, so that rescaling to the left operand's precision and scale
// is a read at an offset: the window moved down by -d = (s1 + s2) - S positions (up when
// d > 0). The checks and the rounding are those of Scale on the product: no significant digit
// may leave the precision (the LeftShift or RightShift error), and the most significant dropped
// digit rounds half up, failing when the carry leaves the precision. After a failure this is
// compacted, as it was when the product was built in the store. Where the compiler has a
// 128-bit integer and the product and its rescaled result fit 38 digits (the usual operands),
// the product is one 128-bit integer instead, rescaled by a multiplication by 10^d or by a
// reciprocal of 10^-d (ScaleProduct), with the same checks, and its digits are written once.
// Operands outside the representation take the digit store's road (numeric_store.cpp).
void ZNumericString::Multiply(ZNumericString* pOther) {
  // The steps below compact the right operand before they are done reading the left one.
  if (pOther == this) {
    ZNumericString other(*this);
    return Multiply(&other);
  }
  const uint64_t nAll1 = NonZeroMask(m_digits);
  const uint64_t nAll2 = NonZeroMask(pOther->m_digits);
  if (!numeric_store::InRepresentation(*this, nAll1) ||
      !numeric_store::InRepresentation(*pOther, nAll2)) {
    return numeric_store::Multiply(this, pOther);
  }
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  if (nAll1 == 0 || nAll2 == 0) {
    pOther->CompactTo(nAll2);
    Reset(nPrecision, nScale);
    return;
  }
  const int k1 = MaskLow(nAll1);
  const int p1 = MaskEnd(nAll1) - k1;
  const int k2 = MaskLow(nAll2);
  const int p2 = MaskEnd(nAll2) - k2;
  const int nDigits = p1 + p2;
#if defined(__SIZEOF_INT128__)
  const Wide nProduct = nDigits <= kWideDigits
                            ? WideValue(m_digits, k1, p1) * WideValue(pOther->m_digits, k2, p2)
                            : 0;
#endif
  CompactOperand(pOther, nAll2);  // its digits from position 0 on: nAll2 >> k2
  const auto fail = [this](const char* pszOperation, const char* pszMessage) {
    Compact();
    ZThrowError(ZErr::kCalcError, pszOperation, pszMessage);
  };
  if (nDigits > kMaxDigits) {
    fail("ZUtlCalc::Multiply", "Data Overflow. Not enough digits to represent intermediate value.");
  }
  const long long d = nScale - (static_cast<long long>(m_nScale) - k1 + pOther->m_nScale);
  const BOOL bNegative = SignsDiffer(m_bNegative, pOther->m_bNegative);
  const char* const pszShift = d > 0 ? "ZNumericString::LeftShift" : "ZNumericString::RightShift";
#if defined(__SIZEOF_INT128__)
  if (nDigits <= kWideDigits && d <= kWideDigits - nDigits) {
    uint64_t words[6];
    switch (ScaleProduct(nProduct, nDigits, d, nPrecision, words)) {
      case Scaled::kLost:
        fail(pszShift, kLostDigits);
        break;
      case Scaled::kRoundingOverflow:
        fail("ZNumericString::Scale", "Overflow error while rounding");
        break;
      case Scaled::kAllDropped:
        ClearDigits();
        return;
      case Scaled::kDone:
        break;
    }
    numeric_digits::PutWords(m_digits, words);
    m_bNegative = bNegative;
    return;
  }
#endif
  Operand a, b;
  ReadOperand(m_digits, nAll1, &a);
  ReadOperand(pOther->m_digits, nAll2 >> k2, &b);
  // The product's digit 0 at kBase: the window reads 42 positions from kBase - 41 on up to
  // kBase + 41 + 41. 128 bytes are zeroed by a few vector stores, a larger buffer by a string
  // instruction that takes as long as the rest of the multiplication.
  constexpr int kBase = kMaxDigits - 1;
  unsigned char wide[128] = {};
  static_assert(kBase + 2 * kMaxDigits - 1 <= sizeof wide && kBase + 8 * kLimbs <= sizeof wide,
                "the window and the product stay in the buffer");
  unsigned char* const product = wide + kBase;
  ProductDigits(a, b, product);
  const int np = product[nDigits - 1] != 0 ? nDigits : nDigits - 1;
  if (d <= -kMaxDigits) {
    // Every digit drops out; at exactly 42 the top position of the store still rounds.
    const bool bRound = d == -kMaxDigits && product[kMaxDigits - 1] >= 5;
    ClearDigits();
    if (bRound) {
      m_digits[0] = 1;
      m_bNegative = bNegative;
    }
    return;
  }
  if (np + d > nPrecision) fail(pszShift, kLostDigits);
  unsigned char* const window = product - d;
  if (d < 0 && window[-1] >= 5) {
    int i = 0;
    while (i < nPrecision && window[i] == 9) window[i++] = 0;
    if (i == nPrecision) fail("ZNumericString::Scale", "Overflow error while rounding");
    ++window[i];
  }
  std::memcpy(m_digits, window, kMaxDigits);
  m_bNegative = bNegative;
}

// Kept as members for callers bound to them; the digit store's roads live in numeric_store.cpp.
void ZNumericString::MultiplyInStore(ZNumericString* pOther) {
  numeric_store::Multiply(this, pOther);
}

void ZNumericString::DivideInStore(ZNumericString* pDivisor) {
  numeric_store::Divide(this, pDivisor);
}

// Division in limbs of eight digits. With tp dividend and dp divisor digits (what Compact
// leaves), T and D their integers and ts, ds their scales, the quotient truncated to S fraction
// digits is T * 10^e div D with e = S + ds - ts (the divisor times 10^-e when e < 0). The checks
// come first and in their order, with both operands compacted as the long division in the
// store left them: a zero divisor; a zero dividend (+0); the scratch number of a divisor of 42
// digits (the Reset error); the working width W = tp' + max(shift, 0) + 1 of that division,
// which must fit the precision. Within that width T * 10^e has at most 39 digits, and a divisor
// with more digits than the dividend gives 0. The quotient's sign is set even when it is 0.
// Operands outside the representation take the long division in the store
// (numeric_store.cpp).
void ZNumericString::Divide(ZNumericString* pDivisor) {
  // The steps below compact the divisor before they are done reading the dividend.
  if (pDivisor == this) {
    ZNumericString divisor(*this);
    return Divide(&divisor);
  }
  const uint64_t nMask1 = NonZeroMask(m_digits);
  const uint64_t nMask2 = NonZeroMask(pDivisor->m_digits);
  if (!numeric_store::InRepresentation(*this, nMask1) ||
      !numeric_store::InRepresentation(*pDivisor, nMask2)) {
    return numeric_store::Divide(this, pDivisor);
  }
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  const int k1 = nMask1 != 0 ? MaskLow(nMask1) : 0;
  const int tp = MaskEnd(nMask1) - k1;
  const int k2 = nMask2 != 0 ? MaskLow(nMask2) : 0;
  const int dp = MaskEnd(nMask2) - k2;
  if (nMask2 != 0) {
    CompactOperand(pDivisor, nMask2);
  } else {
    pDivisor->m_nPrecision = 0;
  }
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
  // The quotient's digits written over the store in whole words: a buffer copied over it
  // would be read in loads wider than the stores that wrote it, which wait for them.
  uint64_t words[6] = {};
  const int nUp = e > 0 ? static_cast<int>(e) : 0;
  const int nDown = e < 0 ? static_cast<int>(-e) : 0;
  if (e >= 0 || dp - e <= tp) {
#if defined(__SIZEOF_INT128__)
    // Up to 38 dividend and 19 divisor digits: one division of a 128-bit integer by a 64-bit
    // one.
    if (tp + nUp <= kWideDigits && dp + nDown <= 19) {
      const Wide n = WideValue(m_digits, k1, tp) * numeric_limbs::kWidePowers.v[nUp];
      const uint64_t nDivisor = static_cast<uint64_t>(WideValue(pDivisor->m_digits, 0, dp)) *
                                static_cast<uint64_t>(numeric_limbs::kWidePowers.v[nDown]);
      WideWords(numeric_limbs::DivideBy64(n, nDivisor), words);
    } else  // NOLINT(readability/braces)
#endif
    {
      uint64_t u[kLimbs];
      uint64_t v[kLimbs];
      uint64_t q[kLimbs] = {};
      uint64_t nNot = 0;  // 0: both stores hold digits only
      const int nu = ToLimbs(m_digits, k1, k1 + tp, nUp, u, &nNot);
      const int nv = ToLimbs(pDivisor->m_digits, 0, dp, nDown, v, &nNot);
      const int nq = DivideLimbs(u, nu, v, nv, q);
      for (int i = 0; i < nq && i < 6; ++i) words[i] = EightDigits(static_cast<uint32_t>(q[i]));
    }
  }
  numeric_digits::PutWords(m_digits, words);
  m_bNegative = SignsDiffer(m_bNegative, pDivisor->m_bNegative);
  m_nPrecision = nPrecision;
  m_nScale = nScale;
}

// One quotient digit (Knuth D3 to D6), a step of the long division in the store. REQUIRES: the
// window u[k - n .. k] of this dividend is below 10 * divisor (n = divisor precision >= 2, top
// divisor digit >= 5), which the previous step leaves. qhat from the top two window digits over the
// top divisor digit is corrected by the next digits (the loop runs at most twice) and is then the
// digit or one too large; a borrow from window - qhat * divisor shows the latter and the divisor is
// added back. The window's top digit is 0 afterwards.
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
