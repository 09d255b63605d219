// Limbs of eight decimal digits (values below 10^8 in 64-bit words, least significant first):
// the binary form in which Multiply and Divide compute, converted from and to the digit store
// at the edges.
#ifndef WEXLCALC_CALC_NUMERIC_LIMBS_INTERNAL_H_
#define WEXLCALC_CALC_NUMERIC_LIMBS_INTERNAL_H_

#include <cstdint>

#include "calc/numeric_digits_internal.h"

namespace numeric_limbs {

using numeric_digits::Load8;
using numeric_digits::StoreWord;

constexpr uint64_t kLimb = 100000000;  // a limb holds eight digits
constexpr int kLimbs = 7;              // of up to 42 digits at any offset, or of a product

// The eight decimal digits of x < 10^8 as bytes, least significant first: halves of four
// digits in 32-bit lanes, pairs in 16-bit lanes, then digits. x * 5243 >> 19 is x div 100 for
// x < 43699 and x * 103 >> 10 is x div 10 for x < 179, and no lane spills into the next.
inline uint64_t EightDigits(uint32_t x) {
  const uint64_t nQuads = (x % 10000) | (static_cast<uint64_t>(x / 10000) << 32);
  const uint64_t nHundreds = ((nQuads * 5243) >> 19) & 0x0000007F0000007Full;
  const uint64_t nPairs = (nQuads - nHundreds * 100) | (nHundreds << 16);
  const uint64_t nTens = ((nPairs * 103) >> 10) & 0x000F000F000F000Full;
  return (nPairs - nTens * 10) | (nTens << 8);
}

// The nCount digits (1 to 8) at position i of a store as a word, the bytes above them 0: the
// store's last eight bytes are read past position 34. REQUIRES: i + nCount <= 42.
inline uint64_t DigitWord(const unsigned char* store, int i, int nCount) {
  constexpr int kLast = numeric_digits::kStore - 8;
  const uint64_t v = i <= kLast ? Load8(store + i) : Load8(store + kLast) >> (8 * (i - kLast));
  return nCount >= 8 ? v : v & ((uint64_t{1} << (8 * nCount)) - 1);
}

// Digits [nLow, nEnd) of a store times 10^nUp as limbs of eight digits, least significant
// first: limb w holds the store's positions from nLow - nUp + 8w on, those below 0 read as 0.
// Returns the limb count and ORs NotDigits of the words read into *pNot.
// REQUIRES: 0 <= nLow < nEnd <= 42, 0 <= nUp, nEnd - nLow + nUp <= 8 * kLimbs.
inline int ToLimbs(const unsigned char* store, int nLow, int nEnd, int nUp, uint64_t* limbs,
                   uint64_t* pNot) {
  using numeric_digits::NotDigits;
  using numeric_digits::WordValue;
  int n = 0;
  uint64_t nNot = 0;
  int i = nLow - nUp;
  for (; i <= -8; i += 8) limbs[n++] = 0;
  if (i < 0) {
    const uint64_t v = numeric_digits::LowBytes(Load8(store), nEnd) << (8 * -i);
    nNot |= NotDigits(v);
    limbs[n++] = WordValue(v);
    i += 8;
  }
  for (; i + 8 <= nEnd; i += 8) {
    const uint64_t v = Load8(store + i);
    nNot |= NotDigits(v);
    limbs[n++] = WordValue(v);
  }
  if (i < nEnd) {
    const uint64_t v = DigitWord(store, i, nEnd - i);
    nNot |= NotDigits(v);
    limbs[n++] = WordValue(v);
  }
  *pNot |= nNot;
  return n;
}

#if defined(__SIZEOF_INT128__)
// Where the compiler has a 128-bit integer type (the 64-bit targets).
__extension__ typedef unsigned __int128 Wide;

// The value of n limbs (n <= 5, below 10^40); pairs of limbs are joined in 64 bits first.
inline Wide FromLimbs(const uint64_t* limbs, int n) {
  const auto pair = [&](int i) {
    return i + 1 < n ? limbs[i] + kLimb * limbs[i + 1] : i < n ? limbs[i] : 0;
  };
  const uint64_t nLow = pair(0);
  if (n <= 2) return nLow;
  return (static_cast<Wide>(pair(4)) * (kLimb * kLimb) + pair(2)) * (kLimb * kLimb) + nLow;
}

// x * 10^n. REQUIRES: the product is below 2^128.
inline Wide TimesPower(Wide x, int n) {
  static const uint64_t kPowers[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};
  for (; n > 19; n -= 19) x *= kPowers[19];
  return x * kPowers[n];
}

// The limbs of x (below 10^40), least significant first; returns their count (at most 5).
// Parts of 16 digits come off by 128-bit divisions only while x needs more than 64 bits.
inline int WideToLimbs(Wide x, uint64_t* limbs) {
  constexpr uint64_t kHalf = kLimb * kLimb;
  int n = 0;
  while ((x >> 64) != 0) {
    const Wide h = x / kHalf;
    const uint64_t nPart = static_cast<uint64_t>(x - h * kHalf);
    limbs[n++] = nPart % kLimb;
    limbs[n++] = nPart / kLimb;
    x = h;
  }
  for (uint64_t y = static_cast<uint64_t>(x); y != 0; y /= kLimb) limbs[n++] = y % kLimb;
  return n;
}
#endif

#if defined(__SIZEOF_INT128__)
// The binary road of Multiply and Divide: operands of up to 38 digits (10^38 < 2^127) as one
// 128-bit integer, powers of ten by table, division by 10^e as a multiplication by a
// reciprocal, and the result's digits written once, in words.
constexpr int kWideDigits = 38;

// 10^0 to 10^38.
struct WidePowers {
  Wide v[kWideDigits + 1];
  constexpr WidePowers() : v() {
    Wide p = 1;
    for (int i = 0; i <= kWideDigits; ++i, p *= 10) v[i] = p;
  }
};
constexpr WidePowers kWidePowers{};

// The reciprocal of 10^e for dividends below 2^127 (Granlund and Montgomery): with
// l = ceil(log2 10^e), m = ceil(2^(127 + l) / 10^e) lies below 2^128 and m * 10^e exceeds
// 2^(127 + l) by less than 2^l, so x div 10^e = (x * m) >> (127 + l) for every x below 2^127.
struct Reciprocal {
  Wide m;
  int nShift;  // l - 1, applied to the high 128 bits of x * m
};

struct Reciprocals {
  Reciprocal v[kWideDigits + 1];
  constexpr Reciprocals() : v() {
    for (int e = 1; e <= kWideDigits; ++e) {
      const Wide d = kWidePowers.v[e];
      int l = 0;
      while ((Wide{1} << l) < d) ++l;
      // 2^(127 + l) div d bit by bit from the top; the remainder stays below d < 2^127.
      Wide q = 0, r = 0;
      for (int nBit = 127 + l; nBit >= 0; --nBit) {
        r = 2 * r + (nBit == 127 + l ? 1 : 0);
        if (r >= d) {
          r -= d;
          q |= Wide{1} << nBit;  // the quotient is below 2^128: nBit < 128 here
        }
      }
      v[e] = Reciprocal{q + (r != 0 ? 1 : 0), l - 1};
    }
  }
};
constexpr Reciprocals kReciprocals{};

// The high 128 bits of the 256-bit product x * m.
inline Wide MulHigh(Wide x, Wide m) {
  if ((x >> 64) == 0) {
    // Two products: the high half of x * m0 and x * m1 do not overflow 128 bits together.
    const uint64_t x64 = static_cast<uint64_t>(x);
    const Wide nLow = static_cast<Wide>(x64) * static_cast<uint64_t>(m);
    return (static_cast<Wide>(x64) * static_cast<uint64_t>(m >> 64) + (nLow >> 64)) >> 64;
  }
  const uint64_t x0 = static_cast<uint64_t>(x), x1 = static_cast<uint64_t>(x >> 64);
  const uint64_t m0 = static_cast<uint64_t>(m), m1 = static_cast<uint64_t>(m >> 64);
  const Wide p00 = static_cast<Wide>(x0) * m0, p01 = static_cast<Wide>(x0) * m1;
  const Wide p10 = static_cast<Wide>(x1) * m0, p11 = static_cast<Wide>(x1) * m1;
  const Wide nMiddle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (nMiddle >> 64);
}

// x div 10^e. REQUIRES: x < 2^127, 1 <= e <= 38.
inline Wide DividePow10(Wide x, int e) {
  const Reciprocal& r = kReciprocals.v[e];
  return MulHigh(x, r.m) >> r.nShift;
}

// n div d for a 64-bit d (not 0). On x86-64 one or two divq: the library's 128-bit division
// is a call that tests and normalises first.
inline Wide DivideBy64(Wide n, uint64_t d) {
#if defined(__x86_64__) && defined(__GNUC__)
  const uint64_t nHigh = static_cast<uint64_t>(n >> 64);
  const auto divq = [d](uint64_t nUpper, uint64_t nLower) {
    // REQUIRES: nUpper < d, so that the quotient fits 64 bits.
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "0"(nLower), "1"(nUpper), "rm"(d) : "cc");
    return q;
  };
  if (nHigh < d) return divq(nHigh, static_cast<uint64_t>(n));
  const uint64_t q1 = nHigh / d;
  return (static_cast<Wide>(q1) << 64) | divq(nHigh - q1 * d, static_cast<uint64_t>(n));
#else
  return n / d;
#endif
}

// The value of the p digits (17 to 38) of a store from position k on: five limbs joined in
// 64 bits by pairs. REQUIRES: every byte read is 0 to 9, k + p <= 42.
inline Wide LongWideValue(const unsigned char* store, int k, int p) {
  using numeric_digits::WordValue;
  const auto limb = [&](int i) {
    return i < p ? WordValue(DigitWord(store, k + i, p - i < 8 ? p - i : 8)) : 0;
  };
  const uint64_t nLow = limb(0) + kLimb * limb(8);
  const Wide nHigh = static_cast<Wide>(limb(32)) * (kLimb * kLimb) + (limb(16) + kLimb * limb(24));
  return nHigh * (kLimb * kLimb) + nLow;
}

// The value of the p digits (1 to 38) of a store from position k on; up to 16 digits, the
// usual operands, as two words without a 128-bit step. REQUIRES: every byte read is 0 to 9,
// k + p <= 42.
inline Wide WideValue(const unsigned char* store, int k, int p) {
  using numeric_digits::WordValue;
  if (p <= 8) return WordValue(DigitWord(store, k, p));
  if (p > 16) return LongWideValue(store, k, p);
  // Past eight digits k <= 33: the first word lies in the store.
  return WordValue(Load8(store + k)) + kLimb * WordValue(DigitWord(store, k + 8, p - 8));
}

#if defined(__SSE2__)
// Four groups of four digits (each below 10^4, in 16-bit lanes 0 to 3, least significant first)
// as 16 digit bytes: g div 100 is (g * 5243) >> 19 below 43699 and p div 10 is (p * 6554) >> 16
// below 100 (the error stays under 1/10 of a unit), the high halves of 16-bit products.
inline __m128i GroupDigits(__m128i g) {
  const __m128i h = _mm_srli_epi16(_mm_mulhi_epu16(g, _mm_set1_epi16(5243)), 3);
  const __m128i l = _mm_sub_epi16(g, _mm_mullo_epi16(h, _mm_set1_epi16(100)));
  const __m128i nPairs = _mm_unpacklo_epi16(l, h);
  const __m128i t = _mm_mulhi_epu16(nPairs, _mm_set1_epi16(6554));
  const __m128i u = _mm_sub_epi16(nPairs, _mm_mullo_epi16(t, _mm_set1_epi16(10)));
  return _mm_or_si128(u, _mm_slli_epi16(t, 8));
}
#endif

// Words 0 and 1 of digits of y < 10^16.
inline void SixteenDigits(uint64_t y, uint64_t* words) {
  const uint64_t nHigh = y / kLimb;
  const uint32_t nLow = static_cast<uint32_t>(y - nHigh * kLimb);
#if defined(__SSE2__)
  const uint32_t nHigh32 = static_cast<uint32_t>(nHigh);
  const uint64_t nGroups = (nLow % 10000) | (static_cast<uint64_t>(nLow / 10000) << 16) |
                           (static_cast<uint64_t>(nHigh32 % 10000) << 32) |
                           (static_cast<uint64_t>(nHigh32 / 10000) << 48);
  const __m128i v = GroupDigits(_mm_cvtsi64_si128(static_cast<long long>(nGroups)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words), v);
#else
  words[0] = EightDigits(nLow);
  words[1] = 0;
  if (nHigh != 0) words[1] = EightDigits(static_cast<uint32_t>(nHigh));
#endif
}

// The six words of digits of x (below 2^127, at most 39 digits) as PutWords takes them, the
// parts that are 0 not converted. Parts of 16 digits: the top one divides a 64-bit integer, as
// 10^22 > x div 10^16 = 2^16 * h + l gives x div 10^32 = h div 5^16, and a 64-bit x needs no
// 128-bit step at all.
inline void WideWords(Wide x, uint64_t* words) {
  constexpr uint64_t kHalf = kLimb * kLimb;
  constexpr uint64_t kFives16 = 152587890625ull;  // 5^16
  static_assert(kFives16 << 16 == kHalf, "10^16 = 5^16 * 2^16");
  words[2] = words[3] = words[4] = words[5] = 0;
  uint64_t nLow;
  if ((x >> 64) == 0) {
    nLow = static_cast<uint64_t>(x);
    if (nLow >= kHalf) {
      const uint64_t nMiddle = nLow / kHalf;  // below 1845
      nLow -= nMiddle * kHalf;
      words[2] = EightDigits(static_cast<uint32_t>(nMiddle));
    }
  } else {
    const Wide h = DividePow10(x, 16);
    nLow = static_cast<uint64_t>(x) - static_cast<uint64_t>(h) * kHalf;
    const uint64_t nTop = static_cast<uint64_t>(h >> 16) / kFives16;
    SixteenDigits(static_cast<uint64_t>(h) - nTop * kHalf, words + 2);
    if (nTop != 0) words[4] = EightDigits(static_cast<uint32_t>(nTop));
  }
  SixteenDigits(nLow, words);
}
#endif

// q = u div v on limbs (least significant first), the remainder dropped; returns the count of
// quotient limbs (nu - nv + 1, or 0 when u has fewer limbs). Knuth's algorithm D in base 10^8:
// u and v are multiplied by B div (top limb of v + 1), which makes v's top limb B / 2 or more;
// then the estimate from u's top two limbs over v's top one, tested on v's second limb, is the
// limb or one too large, which a borrow from u - qhat * v shows and adding v back corrects.
// Every intermediate stays below 10^16 * 2. REQUIRES: v's top limb is not 0, nu <= kLimbs,
// nv <= kLimbs.
inline int DivideLimbs(const uint64_t* pU, int nu, const uint64_t* pV, int nv, uint64_t* q) {
  if (nu < nv) return 0;
  if (nv == 1) {
    const uint64_t d = pV[0];
    uint64_t r = 0;
    for (int i = nu - 1; i >= 0; --i) {
      const uint64_t t = r * kLimb + pU[i];
      q[i] = t / d;
      r = t - q[i] * d;
    }
    return nu;
  }
  const uint64_t m = kLimb / (pV[nv - 1] + 1);
  uint64_t u[kLimbs + 1];
  uint64_t v[kLimbs];
  uint64_t nCarry = 0;
  for (int i = 0; i < nu; ++i) {
    const uint64_t t = pU[i] * m + nCarry;
    nCarry = t / kLimb;
    u[i] = t - nCarry * kLimb;
  }
  u[nu] = nCarry;
  nCarry = 0;
  for (int i = 0; i < nv; ++i) {
    const uint64_t t = pV[i] * m + nCarry;
    nCarry = t / kLimb;
    v[i] = t - nCarry * kLimb;
  }
  const uint64_t vTop = v[nv - 1];
  const uint64_t vNext = v[nv - 2];
  for (int j = nu - nv; j >= 0; --j) {
    const uint64_t nTop2 = u[j + nv] * kLimb + u[j + nv - 1];
    uint64_t qhat = nTop2 / vTop;
    uint64_t rhat = nTop2 - qhat * vTop;
    while (qhat >= kLimb || qhat * vNext > rhat * kLimb + u[j + nv - 2]) {
      --qhat;
      rhat += vTop;
      if (rhat >= kLimb) break;
    }
    uint64_t nMul = 0;
    uint64_t nBorrow = 0;
    for (int i = 0; i < nv; ++i) {
      const uint64_t p = qhat * v[i] + nMul;
      nMul = p / kLimb;
      const uint64_t nSub = p - nMul * kLimb + nBorrow;
      nBorrow = u[i + j] < nSub;
      u[i + j] = u[i + j] + (nBorrow ? kLimb : 0) - nSub;
    }
    // The window's top limb becomes 0 either way and is not read again.
    if (u[j + nv] < nMul + nBorrow) {
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < nv; ++i) {
        const uint64_t t = u[i + j] + v[i] + c;
        c = t >= kLimb;
        u[i + j] = c ? t - kLimb : t;
      }
    }
    q[j] = qhat;
  }
  return nu - nv + 1;
}

}  // namespace numeric_limbs

#endif  // WEXLCALC_CALC_NUMERIC_LIMBS_INTERNAL_H_
