// The arithmetic works eight digits a word, over the significant digits only; these tests hold
// it against plain digit-by-digit references at every length, so that each place where a run
// ends inside a word, at a word's end or at the precision is met with carries running through.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calc/calc_test_util.h"
#include "wexlcalc/numeric_string.h"

namespace {

using Digits = std::vector<int>;  // least significant first

// Random digits; often runs of 9s and 0s, where carries and borrows travel furthest.
Digits RandomDigits(std::mt19937& rng, int n) {
  Digits d(static_cast<size_t>(n));
  // One kind is drawn for the whole number: all 9s, digits at random, or mostly 0s with a 9 in
  // about one place of four. An n of 0 gives the empty vector, the form zero has here.
  const int nKind = static_cast<int>(rng() % 3);
  for (int& x : d)
    x = nKind == 0 ? 9 : nKind == 1 ? static_cast<int>(rng() % 10) : (rng() % 4 ? 0 : 9);
  // A top digit of 0 is replaced by 1 to 9, so the number has exactly n digits. Divisors made with
  // n of 1 or more are therefore never zero.
  if (n > 0 && d.back() == 0) d.back() = 1 + static_cast<int>(rng() % 9);
  return d;
}

// Writes the digits straight into a number of scale 0, without the parser. The size of d is not
// checked against nPrecision and must not exceed kMaxDigits.
ZNumericString Number(const Digits& d, int nPrecision, BOOL bNegative = FALSE) {
  ZNumericString n;
  n.Reset(nPrecision, 0);
  for (size_t i = 0; i < d.size(); ++i) n.m_digits[i] = static_cast<unsigned char>(d[i]);
  n.m_bNegative = bNegative;
  return n;
}

// Leaves one form for each value, with zero as the empty vector; Compare and the EXPECT_EQ on
// digits depend on it.
void Trim(Digits* d) {
  while (!d->empty() && d->back() == 0) d->pop_back();
}

// The integer an integer number holds (a compacted one has a scale of 0 or below).
Digits Value(const ZNumericString& n) {
  // A scale of -2 stands for two zeros below the stored digits, so a stored 5 becomes 0, 0, 5,
  // that is 500. All kMaxDigits places are read, so a stray digit above the precision fails the
  // comparison.
  Digits d(static_cast<size_t>(n.m_nScale < 0 ? -n.m_nScale : 0), 0);
  d.insert(d.end(), n.m_digits, n.m_digits + ZNumericString::kMaxDigits);
  Trim(&d);
  return d;
}

Digits Add(const Digits& a, const Digits& b) {
  // The extra place takes the last carry: 99 + 1 gives 0, 0, 1.
  Digits s(std::max(a.size(), b.size()) + 1, 0);
  int nCarry = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int v = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + nCarry;
    s[i] = v % 10;
    nCarry = v / 10;
  }
  Trim(&s);
  return s;
}

// a - b for a >= b.
Digits Subtract(const Digits& a, const Digits& b) {
  Digits d(a);
  int nBorrow = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    int v = d[i] - (i < b.size() ? b[i] : 0) - nBorrow;
    // For 100 - 1 the lowest two places both come to -1 and are kept as 9 with a borrow; the top
    // one is 1 - 0 - 1 = 0, which Trim drops to leave 99.
    nBorrow = v < 0;
    d[i] = nBorrow ? v + 10 : v;
  }
  Trim(&d);
  return d;
}

int Compare(const Digits& a, const Digits& b) {
  // The longer number is the larger only because neither has leading zeros.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Digits Multiply(const Digits& a, const Digits& b) {
  Digits p(a.size() + b.size() + 1, 0);
  for (size_t j = 0; j < b.size(); ++j) {
    int nCarry = 0;
    // The row runs on past a while a carry is left: 99 x 9 gives 1 carry 8, then 9 carry 8, then
    // the 8 itself, so 891.
    for (size_t i = 0; i < a.size() || nCarry != 0; ++i) {
      const int v = p[i + j] + (i < a.size() ? a[i] * b[j] : 0) + nCarry;
      p[i + j] = v % 10;
      nCarry = v / 10;
    }
  }
  Trim(&p);
  return p;
}

TEST(CalcNumericWordsTest, DigitHelpersAtEveryCount) {
  std::mt19937 rng(11);
  for (int n = 0; n <= ZNumericString::kMaxDigits; ++n) {
    for (int round = 0; round < 20; ++round) {
      const Digits a = RandomDigits(rng, n);
      const Digits b = RandomDigits(rng, n);
      // 48 leaves room for the guard digit at dst[n] even at the largest count.
      unsigned char ua[48], ub[48], dst[48];
      std::memset(dst, 7, sizeof dst);
      for (int i = 0; i < n; ++i) {
        ua[i] = static_cast<unsigned char>(a[static_cast<size_t>(i)]);
        ub[i] = static_cast<unsigned char>(b[static_cast<size_t>(i)]);
      }
      Digits sum = Add(a, b);
      const int nCarry = ZNumericString::AddDigits(n, ua, ub, dst);
      EXPECT_EQ(nCarry, static_cast<int>(sum.size()) > n) << n;
      // The carry is returned, not stored: for 99 + 99 at a count of 2, dst holds 98 and the 1 of
      // 198 comes off the expected sum.
      if (nCarry != 0) sum.pop_back();
      Trim(&sum);
      EXPECT_EQ(Value(Number(Digits(dst, dst + n), n)), sum) << n;
      EXPECT_EQ(dst[n], 7) << "wrote past the count " << n;

      const bool bLess = Compare(a, b) < 0;
      // The larger number goes first, so no borrow may be left. The result overwrites ua, which is
      // the first operand in one case and the second in the other, so both kinds of overlap are
      // met.
      const int nBorrow = ZNumericString::SubtractDigits(n, bLess ? ub : ua, bLess ? ua : ub, ua);
      EXPECT_EQ(nBorrow, 0) << n;
      EXPECT_EQ(Value(Number(Digits(ua, ua + n), n)), bLess ? Subtract(b, a) : Subtract(a, b));

      const int nDigit = round % 10;
      const ZNumericString src = Number(b, n);
      ZNumericString product = Number(Digits(), ZNumericString::kMaxDigits);
      // Places that MultiplyByDigit failed to write would still hold 3 and show up in Value.
      std::memset(product.m_digits, 3, sizeof product.m_digits);
      const int nLost = ZNumericString::MultiplyByDigit(nDigit, src, &product);
      Digits expected = Multiply(b, Digits{nDigit});
      EXPECT_EQ(nLost != 0, static_cast<int>(expected.size()) > ZNumericString::kMaxDigits);
      if (nLost != 0) expected.pop_back();
      Trim(&expected);
      EXPECT_EQ(Value(product), expected) << n << " x " << nDigit;
    }
  }
}

TEST(CalcNumericWordsTest, AddSubtractAtEveryPrecision) {
  std::mt19937 rng(12);
  for (int p = 1; p <= ZNumericString::kMaxDigits; ++p) {
    for (int round = 0; round < 40; ++round) {
      const Digits a = RandomDigits(rng, 1 + static_cast<int>(rng() % p));
      const Digits b = RandomDigits(rng, 1 + static_cast<int>(rng() % p));
      const BOOL bNegative = static_cast<BOOL>(rng() % 2);
      ZNumericString x = Number(a, p, bNegative);
      ZNumericString y = Number(b, p, bNegative);
      const BOOL bSubtract = static_cast<BOOL>(rng() % 2);
      const std::string error = ErrorOf([&] { x.AddSubtract(&y, bSubtract); });
      if (!bSubtract) {
        const Digits sum = Add(a, b);
        // The sum must fit the precision: at p = 2, 99 + 1 needs three digits and is refused. A
        // difference of equal signs cannot outgrow its operands, so the other branch expects no
        // error.
        if (static_cast<int>(sum.size()) > p) {
          EXPECT_EQ(error, "ZUtlCalc::AddSubtract: Data Overflow") << p;
          continue;
        }
        EXPECT_EQ(error, "") << p;
        EXPECT_EQ(Value(x), sum) << p;
        EXPECT_EQ(x.m_bNegative, bNegative);
      } else {
        EXPECT_EQ(error, "") << p;
        const int nOrder = Compare(a, b);
        EXPECT_EQ(Value(x), nOrder < 0 ? Subtract(b, a) : Subtract(a, b)) << p;
        // Equal operands give a zero without a sign, and a larger right operand turns the sign: -3
        // less -5 is 2.
        EXPECT_EQ(x.m_bNegative, nOrder == 0 ? 0 : nOrder > 0 ? bNegative : !bNegative) << p;
      }
      EXPECT_EQ(Value(y), b) << "the right operand keeps its value";
    }
  }
}

// Integers at scale 0: the product is exact and the quotient is the integer part, so both
// can be checked on the digits.
TEST(CalcNumericWordsTest, MultiplyAndDivideAtEveryLength) {
  std::mt19937 rng(13);
  int nRefused = 0;
  for (int na = 1; na <= 41; ++na) {
    for (int round = 0; round < 30; ++round) {
      // na + nb is at most 42, so the product fits the precision and no error is allowed.
      const int nb = 1 + static_cast<int>(rng() % (42 - na));
      const Digits a = RandomDigits(rng, na);
      const Digits b = RandomDigits(rng, nb);
      ZNumericString x = Number(a, 42);
      ZNumericString y = Number(b, 42);
      ASSERT_EQ(ErrorOf([&] { x.Multiply(&y); }), "") << na << " x " << nb;
      EXPECT_EQ(Value(x), Multiply(a, b)) << na << " x " << nb;

      // Divisors of 1 to 30 digits: windows of one to four words. A quotient too wide for the
      // long division is refused; most are not.
      const Digits d = RandomDigits(rng, 1 + static_cast<int>(rng() % 30));
      const Digits u = RandomDigits(rng, 1 + static_cast<int>(rng() % 41));
      ZNumericString dividend = Number(u, 42);
      ZNumericString divisor = Number(d, 42);
      const std::string error = ErrorOf([&] { dividend.Divide(&divisor); });
      if (!error.empty()) {
        EXPECT_EQ(error, "ZUtlCalc::Divide: Not enough digits to return precise quotient");
        ++nRefused;
        continue;
      }
      const Digits q = Value(dividend);
      // No reference division is needed: q is the integer part exactly when q * d <= u < (q + 1) *
      // d. For 7 / 2, q is 3, as 6 <= 7 and 8 > 7.
      const Digits qd = Multiply(q, d);
      EXPECT_LE(Compare(qd, u), 0) << u.size() << " / " << d.size();
      EXPECT_GT(Compare(Add(qd, d), u), 0) << u.size() << " / " << d.size();
      EXPECT_EQ(Value(divisor), d) << "the divisor keeps its value";
    }
  }
  // Refused quotients skip the checks above, so they must stay below half of the 1230 rounds.
  EXPECT_LT(nRefused, 41 * 30 / 2);
}

}  // namespace
