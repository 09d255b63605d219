// Word-at-a-time helpers on runs of one-digit bytes (least significant first), shared by the
// digit helpers and the arithmetic of ZNumericString.
//
// Eight digits are read as one little-endian 64-bit word, so byte i of the word is digit i and
// comparing two words as integers compares their digits from the top. A digit is 0 to 9, so a
// byte holds a + b + carry (at most 19) or a - b - borrow (at least -10) without touching its
// neighbours until the hardware carry or borrow moves between bytes, which is the decimal carry
// once each byte is biased (see AddWord and SubtractWord).
#ifndef WEXLCALC_CALC_NUMERIC_DIGITS_INTERNAL_H_
#define WEXLCALC_CALC_NUMERIC_DIGITS_INTERNAL_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the digit words assume a little-endian target"
#endif

namespace numeric_digits {

constexpr int kStore = 42;  // ZNumericString::kMaxDigits
constexpr uint64_t kOnes = 0x0101010101010101ull;

inline uint64_t Load8(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store8(unsigned char* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// The low nBytes bytes of v (0 to 8), the others 0.
inline uint64_t LowBytes(uint64_t v, int nBytes) {
  return nBytes >= 8 ? v : nBytes <= 0 ? 0 : v & (~0ull >> (64 - 8 * nBytes));
}

// Digits [i, i + 8) of a 42-digit store as a word, those at or above nEnd read as 0.
// REQUIRES: 0 <= i < 42. Reads nothing outside the store.
inline uint64_t StoreWord(const unsigned char* store, int i, int nEnd) {
  // Past position 34 the store's last eight bytes are read and moved down.
  const uint64_t v =
      i + 8 <= kStore ? Load8(store + i) : Load8(store + kStore - 8) >> (8 * (i + 8 - kStore));
  return LowBytes(v, nEnd - i);
}

// Writes the digits of v to positions [i, min(i + 8, nEnd)) of a 42-digit store; the other
// positions keep what they hold. REQUIRES: 0 <= i < nEnd <= 42.
inline void PutStoreWord(unsigned char* store, int i, int nEnd, uint64_t v) {
  const int n = nEnd - i;
  if (n >= 8) {
    Store8(store + i, v);
  } else if (i + 8 <= kStore) {
    const uint64_t nMask = LowBytes(~0ull, n);
    Store8(store + i, (Load8(store + i) & ~nMask) | (v & nMask));
  } else {
    std::memcpy(store + i, &v, static_cast<size_t>(n));
  }
}

// Word j of a 42-digit store: positions 8j to 8j + 7; word 5 holds positions 40 and 41 (its
// other bytes 0), words above it are 0. Eight-byte loads at multiples of 8, and at 34 for the
// top: each lies inside one of the wider stores a copy of the number makes, so they are
// forwarded from them, where a load across two stores waits for both to reach the cache.
inline uint64_t AlignedWord(const unsigned char* store, int j) {
  return j < 5 ? Load8(store + 8 * j) : j == 5 ? Load8(store + kStore - 8) >> 48 : 0;
}

// Positions [i, i + 8) of a store as a word from its aligned words, those at or above 42 read as
// 0. REQUIRES: 0 <= i.
inline uint64_t DigitsAt(const unsigned char* store, int i) {
  const int j = i >> 3;
  const int r = 8 * (i & 7);
  return (AlignedWord(store, j) >> r) | ((AlignedWord(store, j + 1) << 1) << (63 - r));
}

// Writes six words of digits over a store: words 0 to 4 whole, positions 40 and 41 from word 5.
inline void PutWords(unsigned char* store, const uint64_t* words) {
  for (int j = 0; j < 5; ++j) Store8(store + 8 * j, words[j]);
  const uint16_t nTop = static_cast<uint16_t>(words[5]);
  std::memcpy(store + 40, &nTop, sizeof nTop);
}

// dst = a + b + carry over eight digits; carry (0 or 1) in and out. Biased by 246, a byte whose
// sum reaches 10 passes 255 and carries into the next one, keeping sum - 10; the others keep
// their bias, which is taken off again (their top bit tells them apart).
inline uint64_t AddWord(uint64_t a, uint64_t b, unsigned* pCarry) {
  const uint64_t t = a + b + 0xF6 * kOnes + *pCarry;
  const uint64_t nKept = (t >> 7) & kOnes;
  *pCarry = static_cast<unsigned>(nKept >> 56) ^ 1;
  return t - nKept * 0xF6;
}

// dst = a - b - borrow over eight digits; borrow (0 or 1) in and out. A byte that goes below 0
// borrows from the next one and holds 246 + its difference + 10; taking 246 off leaves the digit.
inline uint64_t SubtractWord(uint64_t a, uint64_t b, unsigned* pBorrow) {
  const uint64_t t = a - b - *pBorrow;
  const uint64_t nBorrowed = (t >> 7) & kOnes;
  *pBorrow = static_cast<unsigned>(nBorrowed >> 56);
  return t - nBorrowed * 0xF6;
}

// dst = a + b over positions [0, n) of 42-digit stores (dst may be a or b); the positions above
// keep what they hold. Returns the carry out of position n - 1, which a last part word, its
// positions above n read as 0, holds in byte n - i. REQUIRES: 0 <= n <= 42.
inline unsigned AddStores(const unsigned char* a, const unsigned char* b, unsigned char* dst,
                          int n) {
  unsigned nCarry = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) Store8(dst + i, AddWord(Load8(a + i), Load8(b + i), &nCarry));
  if (i < n) {
    const uint64_t v = AddWord(StoreWord(a, i, n), StoreWord(b, i, n), &nCarry);
    PutStoreWord(dst, i, n, v);
    nCarry = static_cast<unsigned>(v >> (8 * (n - i))) & 1;
  }
  return nCarry;
}

// dst = a - b over positions [0, n) of 42-digit stores, as AddStores; returns the borrow out of
// position n - 1 (in a part word it runs through the zeros above n to the word's top).
inline unsigned SubtractStores(const unsigned char* a, const unsigned char* b, unsigned char* dst,
                               int n) {
  unsigned nBorrow = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) Store8(dst + i, SubtractWord(Load8(a + i), Load8(b + i), &nBorrow));
  if (i < n) {
    PutStoreWord(dst, i, n, SubtractWord(StoreWord(a, i, n), StoreWord(b, i, n), &nBorrow));
  }
  return nBorrow;
}

// Not 0 when a byte of v is not a digit: a byte of 10 or more has its top bit set, or gets it
// from adding 118 (a carry out of a byte of 138 or more comes from a byte already caught). The
// results of several words may be ORed together.
inline uint64_t NotDigits(uint64_t v) { return (v | (v + 0x76 * kOnes)) & (0x80 * kOnes); }

// The value of eight digits, sum of byte i * 10^i (below 10^8). REQUIRES: every byte is 0 to
// 9. Each byte gains ten times the next one and the even bytes keep the pairs p0 to p3 (at most
// 99, so no byte overflows); then p0 + 10^4 p2 and 100 p1 + 10^6 p3 come out as the high halves
// of two products whose low halves (below 10^6 and 10^8) carry nothing into them.
inline uint64_t WordValue(uint64_t v) {
  constexpr uint64_t kPair02 = 0x000000FF000000FFull;
  const uint64_t nPairs = (v + 10 * (v >> 8)) & 0x00FF00FF00FF00FFull;
  return ((nPairs & kPair02) * (10000 + (uint64_t{1} << 32)) +
          ((nPairs >> 16) & kPair02) * (1000000 + (uint64_t{100} << 32))) >>
         32;
}

// Byte-wise v div 10 for bytes of at most 81 (a digit times a digit): x * 205 >> 11 is exact
// there, done in 16-bit lanes on the even and the odd bytes.
inline uint64_t TensOfProducts(uint64_t v) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kQuotient = 0x000F000F000F000Full;
  const uint64_t nEven = (((v & kLanes) * 205) >> 11) & kQuotient;
  const uint64_t nOdd = ((((v >> 8) & kLanes) * 205) >> 11) & kQuotient;
  return nEven | (nOdd << 8);
}

// Number of digits below nEnd up to the highest position where a or b is not 0 (0 when both
// are all 0). Words are read at multiples of 8 from the top, the part word first.
// REQUIRES: 0 <= nEnd <= 42.
inline int SignificantEnd(const unsigned char* a, const unsigned char* b, int nEnd) {
  int i = nEnd & ~7;
  uint64_t v = i < nEnd ? StoreWord(a, i, nEnd) | StoreWord(b, i, nEnd) : 0;
  while (v == 0 && i > 0) {
    i -= 8;
    v = Load8(a + i) | Load8(b + i);
  }
  return v == 0 ? 0 : i + 8 - __builtin_clzll(v) / 8;
}

#if defined(__SSE2__)
// Positions 32 to 41 of a store in bytes 0 to 9 of a vector, the others 0: read as eight bytes
// and two, loads that a caller's wider stores of the store (a copy of the number) can forward.
inline __m128i TopTen(const unsigned char* store) {
  uint16_t nTop;
  std::memcpy(&nTop, store + 40, sizeof nTop);
  return _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(store + 32)), nTop, 4);
}
#endif

// Bit i set when position i of a 42-digit store holds a byte other than 0.
inline uint64_t NonZeroMask(const unsigned char* store) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto zeros = [&](int i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(store + i));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
  };
  const uint64_t nZeros = zeros(0) | (zeros(16) << 16) |
                          static_cast<uint64_t>(static_cast<uint32_t>(
                              _mm_movemask_epi8(_mm_cmpeq_epi8(TopTen(store), zero))))
                              << 32;
  return ~nZeros & ((uint64_t{1} << kStore) - 1);
#else
  // A byte's top bit tells it is not 0; the eight top bits of a word gather into one byte.
  uint64_t nMask = 0;
  for (int i = 0; i < kStore; i += 8) {
    const uint64_t v = StoreWord(store, i, kStore);
    const uint64_t nTop = (((v & 0x7F * kOnes) + 0x7F * kOnes) | v) & (0x80 * kOnes);
    nMask |= (((nTop >> 7) * 0x0102040810204080ull) >> 56) << i;
  }
  return nMask;
#endif
}

// The bits of positions [0, nEnd) of a mask.
inline uint64_t BelowPosition(uint64_t nMask, int nEnd) {
  return nEnd >= kStore ? nMask : nEnd <= 0 ? 0 : nMask & ((uint64_t{1} << nEnd) - 1);
}

// Number of digits up to the highest set bit of a mask (0 when none is set).
inline int MaskEnd(uint64_t nMask) { return nMask == 0 ? 0 : 64 - __builtin_clzll(nMask); }

// Number of clear bits at the bottom of a mask that is not 0.
inline int MaskLow(uint64_t nMask) { return __builtin_ctzll(nMask); }

inline int SignificantEnd(const unsigned char* store, int nEnd) {
  return MaskEnd(BelowPosition(NonZeroMask(store), nEnd));
}

// Number of zero digits at the bottom of [0, nEnd) of a store (nEnd when all are 0).
// REQUIRES: 0 <= nEnd <= 42.
inline int LowZeros(const unsigned char* store, int nEnd) {
  const uint64_t nMask = BelowPosition(NonZeroMask(store), nEnd);
  return nMask == 0 ? nEnd : MaskLow(nMask);
}

// True when every digit of [0, nEnd) of a store is 0 to 9. REQUIRES: 0 <= nEnd <= 42.
inline bool DigitsInRange(const unsigned char* store, int nEnd) {
  uint64_t nNot = 0;
  for (int i = 0; i < nEnd; i += 8) nNot |= NotDigits(StoreWord(store, i, nEnd));
  return nNot == 0;
}

// True when every byte of a 42-digit store is 0 to 9.
inline bool StoreInRange(const unsigned char* store) {
#if defined(__SSE2__)
  // A byte above 9 stays above 0 after a saturating subtraction of 9.
  const __m128i nine = _mm_set1_epi8(9);
  const auto above = [&](int i) {
    return _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(store + i)), nine);
  };
  const __m128i v =
      _mm_or_si128(_mm_or_si128(above(0), above(16)), _mm_subs_epu8(TopTen(store), nine));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
#else
  return DigitsInRange(store, kStore);
#endif
}

// The highest position below nEnd where two stores differ, -1 when they agree; read as
// SignificantEnd reads. REQUIRES: 0 <= nEnd <= 42.
inline int HighestDifference(const unsigned char* a, const unsigned char* b, int nEnd) {
  int i = nEnd & ~7;
  uint64_t v = i < nEnd ? StoreWord(a, i, nEnd) ^ StoreWord(b, i, nEnd) : 0;
  while (v == 0 && i > 0) {
    i -= 8;
    v = Load8(a + i) ^ Load8(b + i);
  }
  return v == 0 ? -1 : i + 7 - __builtin_clzll(v) / 8;
}

}  // namespace numeric_digits

#endif  // WEXLCALC_CALC_NUMERIC_DIGITS_INTERNAL_H_
