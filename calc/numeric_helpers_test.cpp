// The word and limb helpers under Multiply, Divide and the digit loops, each against the plain
// arithmetic it stands for: exhaustively where the domain is small (every byte value at every
// position of a word, every product of two digits), at the edges and at random elsewhere,
// DivideLimbs against 128-bit integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "calc/numeric_digits_internal.h"
#include "calc/numeric_limbs_internal.h"

namespace {

using namespace numeric_digits;  // NOLINT(build/namespaces): the helpers under test
using numeric_limbs::DigitWord;
using numeric_limbs::EightDigits;
using numeric_limbs::kLimb;

uint64_t Byte(uint64_t v, int i) { return (v >> (8 * i)) & 0xFF; }

uint64_t RandomDigitWord(std::mt19937& rng) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(rng() % 10) << (8 * i);
  return v;
}

TEST(NumericHelpersTest, EveryByteValueAtEveryPosition) {
  std::mt19937 rng(1);
  for (int nPos = 0; nPos < 8; ++nPos) {
    for (unsigned nByte = 0; nByte < 256; ++nByte) {
      const uint64_t nBase = RandomDigitWord(rng) & ~(uint64_t{0xFF} << (8 * nPos));
      const uint64_t v = nBase | static_cast<uint64_t>(nByte) << (8 * nPos);
      EXPECT_EQ(NotDigits(v) != 0, nByte > 9) << nPos << " " << nByte;
      // TensOfProducts for the bytes a digit times a digit gives.
      if (nByte <= 81) {
        const uint64_t nTens = TensOfProducts(v);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(Byte(nTens, i), Byte(v, i) / 10) << nByte;
      }
      // A store with this byte at every position: the range and non-zero masks.
      for (int nAt = nPos; nAt < kStore; nAt += 8) {
        unsigned char store[kStore] = {};
        store[nAt] = static_cast<unsigned char>(nByte);
        EXPECT_EQ(StoreInRange(store), nByte <= 9) << nAt << " " << nByte;
        EXPECT_EQ(DigitsInRange(store, kStore), nByte <= 9) << nAt << " " << nByte;
        EXPECT_EQ(NonZeroMask(store), nByte != 0 ? uint64_t{1} << nAt : 0) << nAt;
      }
    }
  }
}

TEST(NumericHelpersTest, WordArithmeticAgainstDigits) {
  std::mt19937 rng(2);
  for (int round = 0; round < 200000; ++round) {
    uint64_t a = RandomDigitWord(rng), b = RandomDigitWord(rng);
    if (round % 4 == 0) a = 0x0909090909090909ull;  // carries through every byte
    if (round % 8 == 1) b = 0;
    for (unsigned nIn = 0; nIn <= 1; ++nIn) {
      unsigned nCarry = nIn;
      const uint64_t nSum = AddWord(a, b, &nCarry);
      unsigned nBorrow = nIn;
      const uint64_t nDiff = SubtractWord(a, b, &nBorrow);
      unsigned c = nIn, w = nIn;
      for (int i = 0; i < 8; ++i) {
        const unsigned s = static_cast<unsigned>(Byte(a, i) + Byte(b, i)) + c;
        c = s >= 10;
        ASSERT_EQ(Byte(nSum, i), c ? s - 10 : s) << std::hex << a << " + " << b;
        const int d =
            static_cast<int>(Byte(a, i)) - static_cast<int>(Byte(b, i)) - static_cast<int>(w);
        w = d < 0;
        ASSERT_EQ(Byte(nDiff, i), static_cast<uint64_t>(w ? d + 10 : d)) << std::hex << a;
      }
      ASSERT_EQ(nCarry, c);
      ASSERT_EQ(nBorrow, w);
    }
    uint64_t nValue = 0;
    for (int i = 7; i >= 0; --i) nValue = 10 * nValue + Byte(a, i);
    ASSERT_EQ(WordValue(a), nValue) << std::hex << a;
    ASSERT_EQ(EightDigits(static_cast<uint32_t>(nValue)), a);
  }
}

// EightDigits for every value below 2 * 10^5 and around every multiple of 10^4 (where the
// halves and pairs change), and WordValue back.
TEST(NumericHelpersTest, EightDigitsAtItsEdges) {
  const auto check = [](uint32_t x) {
    const uint64_t v = EightDigits(x);
    uint32_t n = x;
    for (int i = 0; i < 8; ++i, n /= 10) ASSERT_EQ(Byte(v, i), n % 10) << x;
    ASSERT_EQ(WordValue(v), x);
  };
  for (uint32_t x = 0; x < 200000; ++x) check(x);
  for (uint32_t x = 10000; x < kLimb; x += 10000) {
    for (uint32_t d = 0; d < 3; ++d) {
      check(x - 1 - d);
      check(x + d);
    }
  }
  check(static_cast<uint32_t>(kLimb - 1));
}

// ShiftDown's words: every shift of a store written back whole, the bytes after it untouched.
TEST(NumericHelpersTest, WordsOfAStoreAtEveryOffset) {
  unsigned char block[kStore + 8];
  for (int i = 0; i < kStore; ++i) block[i] = static_cast<unsigned char>(1 + i % 9);
  std::memset(block + kStore, 0xAB, 8);
  for (int i = kStore; i < 2 * kStore + 8; ++i) {
    ASSERT_EQ(DigitsAt(block, i), 0u) << i;
  }
  for (int nShift = 0; nShift < kStore; ++nShift) {
    unsigned char copy[kStore + 8];
    std::memcpy(copy, block, sizeof copy);
    uint64_t words[6];
    for (int j = 0; j < 6; ++j) words[j] = DigitsAt(copy, nShift + 8 * j);
    PutWords(copy, words);
    for (int i = 0; i < kStore; ++i) {
      ASSERT_EQ(copy[i], i + nShift < kStore ? block[i + nShift] : 0) << nShift << " " << i;
    }
    for (int i = kStore; i < kStore + 8; ++i) ASSERT_EQ(copy[i], 0xAB) << "wrote past the store";
  }
}

TEST(NumericHelpersTest, DigitWordAndStoreWordStayInTheStore) {
  unsigned char store[kStore];
  for (int i = 0; i < kStore; ++i) store[i] = static_cast<unsigned char>(i % 10);
  for (int i = 0; i < kStore; ++i) {
    for (int nCount = 1; nCount <= 8 && i + nCount <= kStore; ++nCount) {
      const uint64_t v = DigitWord(store, i, nCount);
      for (int j = 0; j < 8; ++j) {
        ASSERT_EQ(Byte(v, j), j < nCount ? store[i + j] : 0u) << i << " " << nCount;
      }
    }
    const uint64_t nAt = DigitsAt(store, i);
    for (int j = 0; j < 8; ++j) ASSERT_EQ(Byte(nAt, j), i + j < kStore ? store[i + j] : 0u) << i;
    for (int nEnd = i + 1; nEnd <= kStore; ++nEnd) {
      const uint64_t v = StoreWord(store, i, nEnd);
      for (int j = 0; j < 8; ++j) {
        ASSERT_EQ(Byte(v, j), i + j < nEnd ? store[i + j] : 0u) << i << " " << nEnd;
      }
    }
  }
}

#if defined(__SIZEOF_INT128__)
using numeric_limbs::FromLimbs;
using numeric_limbs::TimesPower;
using numeric_limbs::Wide;
using numeric_limbs::WideToLimbs;

// Limbs of a random value of n limbs, runs of 99999999 and 0 and a top limb that is not 0.
void RandomLimbs(std::mt19937& rng, int n, uint64_t* limbs) {
  for (int i = 0; i < n; ++i) {
    const unsigned nKind = rng() % 4;
    limbs[i] = nKind == 0 ? kLimb - 1 : nKind == 1 ? 0 : rng() % kLimb;
  }
  if (limbs[n - 1] == 0) limbs[n - 1] = 1 + rng() % (kLimb - 1);
}

TEST(NumericHelpersTest, DivideLimbsAgainstWideIntegers) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300000; ++round) {
    // Up to four limbs each: 32 digits, within 128 bits.
    const int nu = 1 + static_cast<int>(rng() % 4);
    const int nv = 1 + static_cast<int>(rng() % 4);
    uint64_t u[numeric_limbs::kLimbs] = {}, v[numeric_limbs::kLimbs] = {};
    uint64_t q[numeric_limbs::kLimbs] = {};
    RandomLimbs(rng, nu, u);
    RandomLimbs(rng, nv, v);
    if (round % 16 == 0) v[nv - 1] = kLimb / 2 - rng() % 2;  // at the normalisation's edge
    const Wide wu = FromLimbs(u, nu), wv = FromLimbs(v, nv);
    const int nq = numeric_limbs::DivideLimbs(u, nu, v, nv, q);
    ASSERT_EQ(nq, nu >= nv ? nu - nv + 1 : 0) << nu << " " << nv;
    ASSERT_TRUE(FromLimbs(q, nq) == wu / wv)
        << static_cast<uint64_t>(wu) << " / " << static_cast<uint64_t>(wv);
    uint64_t back[numeric_limbs::kLimbs] = {};
    const int nBack = WideToLimbs(wu, back);
    ASSERT_TRUE(FromLimbs(back, nBack) == wu);
    ASSERT_EQ(back[nBack - 1] != 0 || nBack == 1, true);
  }
}

TEST(NumericHelpersTest, TimesPowerToTheTopOf128Bits) {
  Wide x = 1;
  for (int n = 0; n <= 38; ++n) {
    ASSERT_TRUE(TimesPower(1, n) == x) << n;
    ASSERT_TRUE(TimesPower(3, n) == 3 * x) << n;
    x *= 10;
  }
}
// x div 10^e by reciprocal against the division, at every e: next to multiples of 10^e, at the
// top of the domain (2^127 - 1) and at random values of every width.
TEST(NumericHelpersTest, DividePow10AgainstTheDivision) {
  std::mt19937_64 rng(5);
  const Wide kTop = (Wide{1} << 127) - 1;
  for (int e = 1; e <= numeric_limbs::kWideDigits; ++e) {
    const Wide d = numeric_limbs::kWidePowers.v[e];
    const auto check = [&](Wide x) {
      ASSERT_TRUE(numeric_limbs::DividePow10(x, e) == x / d)
          << "e " << e << " x " << static_cast<uint64_t>(x >> 64) << ":"
          << static_cast<uint64_t>(x);
    };
    for (Wide x :
         {Wide{0}, Wide{1}, d - 1, d, d + 1, kTop, kTop - 1, kTop / d * d, kTop / d * d - 1}) {
      check(x);
    }
    for (int i = 0; i < 20000; ++i) {
      const Wide x = ((static_cast<Wide>(rng()) << 64) | rng()) >> (1 + rng() % 127);
      check(x);
      const Wide k = x / d;
      if (k > 0) check(k * d - 1);
      check(k * d);
      if (HasFatalFailure()) return;
    }
  }
}

// DivideBy64 against the division: quotients that fit 64 bits and those that do not, divisors
// of 1, of every width and next to the dividend's high word.
TEST(NumericHelpersTest, DivideBy64AgainstTheDivision) {
  std::mt19937_64 rng(8);
  for (int i = 0; i < 300000; ++i) {
    const Wide n = ((static_cast<Wide>(rng()) << 64) | rng()) >> (rng() % 128);
    const uint64_t nHigh = static_cast<uint64_t>(n >> 64);
    uint64_t d = rng() >> (rng() % 64);
    if (i % 8 == 0) d = nHigh + (rng() % 3) - 1;
    if (i % 16 == 1) d = 1;
    if (d == 0) d = 1;
    ASSERT_TRUE(numeric_limbs::DivideBy64(n, d) == n / d)
        << static_cast<uint64_t>(n >> 64) << ":" << static_cast<uint64_t>(n) << " / " << d;
  }
}

// Words of digits written by WideWords read back by WideValue, and by the digit loop: random
// values of every width below 2^127, powers of ten, runs of 9s and the top of the domain.
TEST(NumericHelpersTest, WideWordsAndWideValueRoundTrip) {
  std::mt19937_64 rng(6);
  const auto check = [](Wide x) {
    uint64_t words[6];
    numeric_limbs::WideWords(x, words);
    unsigned char store[kStore];
    std::memset(store, 0xEE, sizeof store);
    PutWords(store, words);
    Wide nDigits = 0;
    for (int i = kStore - 1; i >= 0; --i) {
      ASSERT_LE(store[i], 9) << i;
      nDigits = nDigits * 10 + store[i];
    }
    ASSERT_TRUE(nDigits == x) << static_cast<uint64_t>(x);
    if (x < numeric_limbs::kWidePowers.v[numeric_limbs::kWideDigits]) {
      for (int k = 0; k <= 4; ++k) {
        // The value read from position 0 over 38 digits, and shifted up to k.
        unsigned char shifted[kStore] = {};
        std::memcpy(shifted + k, store, kStore - k);
        ASSERT_TRUE(numeric_limbs::WideValue(shifted, k, numeric_limbs::kWideDigits) == x);
      }
    }
  };
  for (int e = 0; e <= numeric_limbs::kWideDigits; ++e) {
    const Wide d = numeric_limbs::kWidePowers.v[e];
    for (Wide x : {d - 1, d, d + 1, 5 * d, 9 * d}) check(x);
  }
  check((Wide{1} << 127) - 1);
  check(Wide{1} << 64);
  check((Wide{1} << 64) - 1);
  for (int i = 0; i < 200000; ++i) {
    check(((static_cast<Wide>(rng()) << 64) | rng()) >> (1 + rng() % 127));
    if (HasFatalFailure()) return;
  }
}

// Every length of digits at every position: WideValue against the digit-by-digit sum.
TEST(NumericHelpersTest, WideValueAtEveryLengthAndPosition) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    unsigned char store[kStore];
    for (unsigned char& c : store) c = static_cast<unsigned char>(round % 3 == 0 ? 9 : rng() % 10);
    for (int k = 0; k < kStore; ++k) {
      for (int p = 1; p <= numeric_limbs::kWideDigits && k + p <= kStore; ++p) {
        Wide nExpected = 0;
        for (int i = k + p - 1; i >= k; --i) nExpected = nExpected * 10 + store[i];
        ASSERT_TRUE(numeric_limbs::WideValue(store, k, p) == nExpected) << k << " " << p;
      }
    }
  }
}
#endif

}  // namespace
