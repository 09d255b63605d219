// Multiply, Divide and ToCurrency compute in binary words converted at the edges. These tests
// hold them against the digit-by-digit steps they replaced, transcribed here one byte at a time
// as the oracle: on every operation of a random run at all precisions and scales, and on the
// edges near the 42-digit limits, both must leave the same fields in both operands (all 42
// digits, sign, precision, scale), give the same result and raise the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calc/calc_test_util.h"
#include "platform/oleaut_test_util.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/numeric_string.h"

namespace {

// Oracle keeps decimal digits in plain bytes, least significant first, and its operations change
// the fields and throw in step with ZNumericString. Operands are drawn from fixed seeds or taken
// from a list of edge texts. Compare runs an operation on copies in both forms, and ErrorOf turns
// a thrown error into text. Fields then prints each operand for the comparison. Conversions to
// text and currency are checked by their results, and the loops that call CompareAll look at
// HasFatalFailure because a failed assert leaves only the helper.
constexpr int kStore = ZNumericString::kMaxDigits;
const char kLost[] = "Significant digits are lost while scaling";

// The steps as the calculator first took them, on a copy of ZNumericString's fields.
struct Oracle {
  unsigned char d[kStore];
  BOOL neg;
  int prec;
  int scale;

  static Oracle Of(const ZNumericString& n) {
    Oracle o;
    std::memcpy(o.d, n.m_digits, kStore);
    o.neg = n.m_bNegative;
    o.prec = n.m_nPrecision;
    o.scale = n.m_nScale;
    return o;
  }

  void Reset(int p, int s) {
    if (p < 0 || p > kStore) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::Reset", "Invalid Precision and scale values.");
    }
    prec = p;
    scale = s;
    Clear();
  }
  void Clear() {
    std::memset(d, 0, kStore);
    neg = 0;
  }
  bool HasDigitsFrom(int nFrom) const {
    for (int i = nFrom < 0 ? 0 : nFrom; i < kStore; ++i) {
      if (d[i] != 0) return true;
    }
    return false;
  }
  void LeftShift(int count, int limit) {
    if (count < 1) return;
    if (limit > kStore) limit = kStore;
    if (count >= kStore ? HasDigitsFrom(0) : HasDigitsFrom(limit - count)) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::LeftShift", kLost);
    }
    if (count >= kStore) return Clear();
    for (int i = kStore - 1; i >= 0; --i) d[i] = i >= count ? d[i - count] : 0;
  }
  int RightShift(int count, int limit) {
    if (count < 1) return 0;
    if (count >= kStore) {
      Clear();
      return 0;
    }
    const int dropped = d[count - 1];
    if (HasDigitsFrom(limit + count)) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::RightShift", kLost);
    }
    for (int i = 0; i < kStore; ++i) d[i] = i + count < kStore ? d[i + count] : 0;
    return dropped;
  }
  int PropagateCarry(int carry, int pos) {
    for (; pos < prec && carry != 0; ++pos) {
      const int v = d[pos] + carry;
      carry = v >= 10;
      d[pos] = static_cast<unsigned char>(carry ? v - 10 : v);
    }
    return carry;
  }
  void Scale(int p, int s, bool round) {
    if (p == prec && s == scale) return;
    if (p < 0 || p > kStore) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::Scale", "Invalid Precision and scale values.");
    }
    const long long shift = static_cast<long long>(s) - scale;
    const BOOL wasNegative = neg;
    int dropped = 0;
    if (shift > 0) {
      LeftShift(shift > kStore ? kStore : static_cast<int>(shift), p);
    } else if (shift < 0) {
      const int count = -shift > kStore ? kStore + 1 : static_cast<int>(-shift);
      const int top = d[kStore - 1];
      dropped = RightShift(count, p);
      if (count == kStore) dropped = top;
    } else if (p < prec && HasDigitsFrom(p)) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::RightShift", kLost);
    }
    prec = p;
    scale = s;
    if (round && dropped >= 5) {
      neg = wasNegative;
      if (PropagateCarry(1, 0) != 0) {
        ZThrowError(ZErr::kCalcError, "ZNumericString::Scale", "Overflow error while rounding");
      }
    }
  }
  void Compact() {
    int n = prec;
    while (n > 0 && d[n - 1] == 0) --n;
    int k = 0;
    while (k < n && d[k] == 0) ++k;
    RightShift(k, kStore);
    scale = static_cast<int>(static_cast<unsigned>(scale) - static_cast<unsigned>(k));  // wraps
    prec = n - k;
  }
  void AppendZeros(int n) {
    LeftShift(n, kStore);
    prec += n;
    scale += n;
  }
  // dst = src * digit, as MultiplyByDigit.
  static void MultiplyByDigit(int digit, const Oracle& src, Oracle* dst) {
    const int n = src.prec;
    int carry = 0;
    for (int i = 0; i < n; ++i) {
      const int v = src.d[i] * digit + carry;
      dst->d[i] = static_cast<unsigned char>(v % 10);
      carry = v / 10;
    }
    int from = n;
    if (carry != 0 && n < kStore) dst->d[from++] = static_cast<unsigned char>(carry);
    for (int i = from; i < dst->prec; ++i) dst->d[i] = 0;
  }

  void Multiply(Oracle* other) {
    const int P = prec, S = scale;
    // Both operands stay compacted when a later step throws, and the other operand stays so after
    // success too.
    other->Compact();
    Compact();
    const int p1 = prec, p2 = other->prec;
    // A zero product takes the original format and loses its sign, so -0 times 5 gives plain 0.
    if (p1 == 0 || p2 == 0) return Reset(P, S);
    if (p1 + p2 > kStore) {
      ZThrowError(ZErr::kCalcError, "ZUtlCalc::Multiply",
                  "Data Overflow. Not enough digits to represent intermediate value.");
    }
    Oracle product;
    product.Reset(p1 + p2, scale + other->scale);
    for (int j = 0; j < p2; ++j) {
      int carry = 0;
      for (int i = 0; i < p1; ++i) {
        // The sum is at most 81 + 9 + 9 = 99, so the carry stays a single digit.
        const int v = d[i] * other->d[j] + carry + product.d[i + j];
        product.d[i + j] = static_cast<unsigned char>(v % 10);
        carry = v / 10;
      }
      product.PropagateCarry(carry, p1 + j);
    }
    product.neg = (neg != 0) != (other->neg != 0);
    // The product is rounded to the format this number had on entry. It is still a local here, so
    // an overflow leaves this number compacted rather than half replaced.
    product.Scale(P, S, true);
    *this = product;
  }

  // One step of the long division (Knuth D3 to D6) on the window u[k - n .. k].
  int QuotientDigit(const Oracle& v, Oracle* scratch, int k) {
    const int n = v.prec;
    const int top = v.d[n - 1], next = v.d[n - 2];
    const int u0 = d[k], u1 = d[k - 1], u2 = d[k - 2];
    // Normalising a divisor with a byte above 9 can leave 0 on top, where the first steps
    // divided by zero; both roads estimate 0 there (9 when the window's top is 0 as well).
    int qhat = u0 == top ? 9 : top == 0 ? 0 : (10 * u0 + u1) / top;
    int rhat = 10 * u0 + u1 - qhat * top;
    while (next * qhat > 10 * rhat + u2) {
      --qhat;
      rhat += top;
    }
    if (qhat == 0) return 0;
    MultiplyByDigit(qhat, v, scratch);
    unsigned char* w = d + (k - n);
    int borrow = 0;
    for (int i = 0; i <= n; ++i) {
      int x = w[i] - scratch->d[i] - borrow;
      borrow = x < 0;
      w[i] = static_cast<unsigned char>(borrow ? x + 10 : x);
    }
    if (borrow != 0) {
      --qhat;
      int carry = 0;
      for (int i = 0; i <= n; ++i) {
        int x = w[i] + v.d[i] + carry;
        carry = x >= 10;
        w[i] = static_cast<unsigned char>(carry ? x - 10 : x);
      }
    }
    return qhat;
  }

  void Divide(Oracle* divisor) {
    const int P = prec, S = scale;
    divisor->Compact();
    Compact();
    const int dp = divisor->prec, tp = prec;
    const long long x = static_cast<long long>(divisor->scale) - scale - dp + tp + 1;
    // Both operands are already compacted when this is thrown, and a zero divisor is reported even
    // if the dividend is zero too.
    if (dp == 0) ZThrowError(ZErr::kCalcError, "ZUtlCalc::Divide", "Divide by zero.");
    if (tp == 0) {
      Scale(P, S, false);
      neg = 0;
      return;
    }
    // The estimate needs a second divisor digit, so a one-digit divisor gets a zero appended. The
    // dividend gets one as well, which leaves the quotient unchanged: 6 / 3 is computed as 60 /
    // 30.
    const int widen = dp == 1 ? 1 : 0;
    const int dpw = dp + widen, tpw = tp + widen;
    Oracle scratch;
    // A divisor of 42 significant digits asks for precision 43 here, so Reset's error comes before
    // the width check below.
    scratch.Reset(dpw + 1, divisor->scale);
    // Enough zeros are appended to reach past the S decimals wanted. For 1 / 3 at scale 10, x is
    // 1, shift is 2 - 2 + 1 + 10 + 1 = 12 and width is 2 + 12 + 1 = 15. That yields 13 quotient
    // digits, 12 of them decimals.
    const long long shift = dpw - tpw + (x > 0 ? x : 0) + S + 1;
    const long long width = tpw + (shift > 0 ? shift : 0) + 1;
    if (width > P) {
      ZThrowError(ZErr::kCalcError, "ZUtlCalc::Divide",
                  "Not enough digits to return precise quotient");
    }
    const int W = static_cast<int>(width);
    const BOOL quotientNegative = (neg != 0) != (divisor->neg != 0);
    // Scaling is done on a copy, so the caller's divisor ends up merely compacted.
    Oracle v = *divisor;
    if (widen != 0) {
      v.AppendZeros(1);
      AppendZeros(1);
    }
    if (shift > 0) AppendZeros(static_cast<int>(shift));
    // The extra top digit is 0. It gives the first window its leading digit and takes the carry of
    // the multiplication below.
    ++prec;
    // Scaling both numbers brings the divisor's top digit to 5 or more without changing the
    // quotient: a top digit 3 gives m = 10 / 4 = 2 and becomes 6.
    const int m = 10 / (v.d[dpw - 1] + 1);
    if (m > 1) {
      MultiplyByDigit(m, v, &v);
      MultiplyByDigit(m, *this, this);
    }
    // Quotient digits replace the dividend digits already used up, from the top down. The low dpw
    // digits end as the remainder, which the right shift then discards.
    for (int k = W - 1; k >= dpw; --k)
      d[k] = static_cast<unsigned char>(QuotientDigit(v, &scratch, k));
    RightShift(dpw, W);
    prec = W - dpw;
    scale = static_cast<int>(prec - x);
    // Surplus decimals are cut, not rounded.
    Scale(P, S, false);
    // The sign comes last because Scale may clear it, so a negative quotient cut to 0 keeps its
    // minus.
    neg = quotientNegative;
  }

  void FromString(const char* pszText) {
    const int P = prec, S = scale;
    // The fields are emptied before parsing, so a refused text leaves zero digits at precision and
    // scale 0, with the sign set if a minus was read.
    Clear();
    prec = 0;
    scale = 0;
    const char* p = pszText;
    if (*p == '-') {
      neg = 1;
      ++p;
    }
    unsigned char read[kStore];
    int n = 0, point = -1;
    for (; *p != '\0'; ++p) {
      if (*p == '.') {
        if (point >= 0) {
          ZThrowError(ZErr::kCalcError, "ZNumericString::FromString",
                      "String has more than one decimal digit.");
        }
        point = n;
        continue;
      }
      const int v = *p - '0';
      ++n;
      if (v < 0 || v > 9) {
        ZThrowError(ZErr::kCalcError, "ZNumericString::FromString",
                    "Decimal digit between 0 and 9 is expected.");
      }
      // The 42nd digit is refused, leading zeros included. This follows the character check, so a
      // bad character in that place is reported as a bad digit.
      if (n >= kStore) {
        ZThrowError(ZErr::kCalcError, "ZNumericString::FromString",
                    "Number is too large to be represented.");
      }
      read[n - 1] = static_cast<unsigned char>(v);
    }
    // A text without digits, such as an empty one, a lone minus or a lone point, becomes an
    // unsigned zero. The text -0 has a digit and keeps its sign.
    if (n == 0) {
      neg = 0;
      prec = 1;
      scale = 1;
    } else {
      for (int i = 0; i < n; ++i) d[i] = read[n - 1 - i];
      prec = n;
      // For 12.34 the point is met after 2 digits and n is 4, so the scale is 2.
      scale = point < 0 ? 0 : n - point;
    }
    Scale(P, S, true);
  }

  // The text as it was first written, digit by digit: a negative scale writes the integer
  // zeros, a scale at or above the precision the fraction zeros.
  std::string ToString(bool bLeadingZeros, bool bKeepTrailingZeros) const {
    const long long nScale = scale;
    // The lowest stored integer digit. At a scale at or above the precision there is none, and the
    // range down from nStart is empty.
    const int nIntLow = nScale <= 0 ? 0 : (nScale >= prec ? prec : int(nScale));
    int nStart = prec - 1;
    if (!bLeadingZeros) {
      while (nStart >= nIntLow && d[nStart] == 0) --nStart;
    }
    const long long nReal = nStart - nIntLow + 1;
    // A zero at negative scale without leading zeros gets none of these, so it prints as a single
    // 0 before the point.
    const long long nVirtual = nScale < 0 && (nReal > 0 || bLeadingZeros) ? -nScale : 0;
    long long nKeep = nScale > 0 ? nScale : 0;
    // Trailing zeros go, but one decimal stays: 1.2500 has nLow 2 and keeps 2 decimals, while
    // 1.0000 keeps one and prints as 1.0.
    if (!bKeepTrailingZeros && nKeep > 1) {
      const int nFracTop = nScale < prec ? int(nScale) : prec;
      int nLow = 0;
      while (nLow < nFracTop && d[nLow] == 0) ++nLow;
      nKeep = nLow < nFracTop ? nScale - nLow : 1;
    }
    std::string s = neg ? "-" : "";
    if (nReal == 0 && nVirtual == 0) s += '0';
    for (int i = nStart; i >= nIntLow; --i) s += static_cast<char>('0' + d[i]);
    s.append(static_cast<size_t>(nVirtual), '0');
    s += '.';
    for (long long i = nScale - 1; i >= nScale - nKeep; --i) {
      // Positions above the precision read as 0: digits 12 at precision 2 and scale 4 print as
      // 0.0012.
      s += i < prec ? static_cast<char>('0' + d[i]) : '0';
    }
    return s;
  }

  ZNumericString Number() const {
    ZNumericString n;
    std::memcpy(n.m_digits, d, kStore);
    n.m_bNegative = neg;
    n.m_nPrecision = prec;
    n.m_nScale = scale;
    return n;
  }

  // The CY through the text, as ToCurrency first did.
  void ToCurrency(VARIANT* pResult) const {
    Oracle copy = *this;
    // Currency counts ten-thousandths in 64 bits, hence four decimals. Scaling happens on the copy
    // and ahead of VariantClear, so an overflow here touches neither the number nor the result.
    copy.Scale(19, 4, true);
    VariantClear(pResult);
    pResult->vt = VT_CY;
    pResult->cyVal.int64 = 0;
    pResult->cyVal = UtlLnStringToCurrency(copy.Number().ToString(FALSE, FALSE));
  }
};

// All 42 digits are printed, so stray digits above the precision also make a comparison fail.
std::string Fields(const ZNumericString& n) {
  std::string s = n.m_bNegative ? "-" : "+";
  for (int i = kStore - 1; i >= 0; --i) s += static_cast<char>('0' + n.m_digits[i]);
  return s + " p" + std::to_string(n.m_nPrecision) + " s" + std::to_string(n.m_nScale);
}
std::string Fields(const Oracle& o) { return Fields(o.Number()); }

// A number at precision p and scale s: digits at [low, low + length) below p, drawn so that runs
// of 9s and 0s (where carries and borrows travel) and long operands are common.
ZNumericString Random(std::mt19937& rng, int p, int s) {
  ZNumericString n;
  n.Reset(p, s);
  n.m_bNegative = rng() % 2;
  // The sign is already drawn, so negative zeros occur as well. The test for p also keeps the
  // modulo below from dividing by zero.
  if (p == 0 || rng() % 16 == 0) return n;
  const int length = 1 + static_cast<int>(rng() % p);
  const int low = static_cast<int>(rng() % (p - length + 1));
  const int kind = static_cast<int>(rng() % 4);
  for (int i = low; i < low + length; ++i) {
    n.m_digits[i] = static_cast<unsigned char>(kind == 0   ? 9
                                               : kind == 1 ? (rng() % 3 ? 0 : 1 + rng() % 9)
                                                           : rng() % 10);
  }
  if (rng() % 2) n.m_digits[low + length - 1] = static_cast<unsigned char>(1 + rng() % 9);
  return n;
}

// A precision and scale: mostly the usual ones, also every other pair in 0 to 42 and scales
// outside the precision (negative, above it, far away).
void RandomFormat(std::mt19937& rng, int* p, int* s) {
  switch (rng() % 6) {
    case 0:
    case 1:
      *p = 42, *s = 10;
      return;
    case 2:
      *p = static_cast<int>(rng() % 43), *s = static_cast<int>(rng() % (*p + 1));
      return;
    case 3:
      *p = 42, *s = static_cast<int>(rng() % 43);
      return;
    case 4:
      *p = static_cast<int>(rng() % 43), *s = static_cast<int>(rng() % 100) - 50;
      return;
    // Scales 1000 to 1999 away on either side force shifts longer than the store.
    default:
      *p = static_cast<int>(rng() % 43);
      *s = static_cast<int>(rng() % 2 ? 1000 + rng() % 1000 : -1000 - rng() % 1000);
      return;
  }
}

// Runs the operation on the number and on the oracle; both operands must come out the same and
// the same error must be raised.
template <class Ours, class Theirs>
void Compare(const char* pszWhat, const ZNumericString& a, const ZNumericString& b, Ours ours,
             Theirs theirs) {
  // The operations change both operands, so each side works on its own copies and the originals
  // remain for the failure message.
  ZNumericString x = a, y = b;
  Oracle ox = Oracle::Of(a), oy = Oracle::Of(b);
  const std::string strError = ErrorOf([&] { ours(x, y); });
  const std::string strExpected = ErrorOf([&] { theirs(ox, oy); });
  ASSERT_EQ(strError, strExpected) << pszWhat << " of " << Fields(a) << ", " << Fields(b);
  ASSERT_EQ(Fields(x), Fields(ox)) << pszWhat << " of " << Fields(a) << ", " << Fields(b);
  ASSERT_EQ(Fields(y), Fields(oy)) << pszWhat << " of " << Fields(a) << ", " << Fields(b);
}

void CompareAll(const ZNumericString& a, const ZNumericString& b) {
  Compare(
      "Multiply", a, b, [](ZNumericString& x, ZNumericString& y) { x.Multiply(&y); },
      [](Oracle& x, Oracle& y) { x.Multiply(&y); });
  Compare(
      "Divide", a, b, [](ZNumericString& x, ZNumericString& y) { x.Divide(&y); },
      [](Oracle& x, Oracle& y) { x.Divide(&y); });
  // The result variant too: untouched after a failed rounding, VT_CY holding 0 after a refused
  // conversion.
  for (const ZNumericString* n : {&a, &b}) {
    // Starting from the integer 7 makes an untouched result recognizable by both its type and its
    // value.
    COleVariant ours(LONG{7}), theirs(LONG{7});
    const std::string strError = ErrorOf([&] { n->ToCurrency(&ours); });
    const std::string strExpected = ErrorOf([&] { Oracle::Of(*n).ToCurrency(&theirs); });
    // Wine 8.0 reads text into currency through a double (doc/wine-differences.md): beyond
    // 15 significant digits the oracle's road there loses the last ones, or overflows at the
    // limits, where ours stays exact. On Wine such a result is held to a double's precision.
    const LONGLONG kExactUnits = 1000000000000000LL;
    if (wexl_test::OnWine() && strError.empty() && ours.vt == VT_CY &&
        (ours.cyVal.int64 >= kExactUnits || ours.cyVal.int64 <= -kExactUnits)) {
      if (strExpected.empty()) {
        const double dOurs = static_cast<double>(ours.cyVal.int64);
        // The tolerance is relative: 1 unit at 10^15 and about 9,200 units near the currency
        // limit.
        EXPECT_NEAR(dOurs, static_cast<double>(theirs.cyVal.int64), std::fabs(dOurs) * 1e-15)
            << "ToCurrency of " << Fields(*n);
      }
      continue;
    }
    ASSERT_EQ(strError, strExpected) << "ToCurrency of " << Fields(*n);
    ASSERT_EQ(ours.vt, theirs.vt) << "ToCurrency of " << Fields(*n);
    ASSERT_EQ(ours.vt == VT_CY ? ours.cyVal.int64 : ours.lVal,
              theirs.vt == VT_CY ? theirs.cyVal.int64 : theirs.lVal)
        << "ToCurrency of " << Fields(*n);
  }
}

// Texts of every kind: printed numbers, digit runs with and without a point around the 41-digit
// limit, and the characters that are refused, anywhere in them.
std::string RandomText(std::mt19937& rng) {
  static const char kChars[] = "0123456789000000999999..--+ e,";
  std::string s;
  if (rng() % 2) s += '-';
  const int n = static_cast<int>(rng() % 48);
  // A third of the texts get no planned point, and a point drawn at n is never written. The odd
  // characters can add further points, which exercises the duplicate check.
  const int nPoint = rng() % 3 ? static_cast<int>(rng() % (n + 1)) : -1;
  for (int i = 0; i < n; ++i) {
    if (i == nPoint) s += '.';
    s += rng() % 24 ? static_cast<char>('0' + rng() % 10) : kChars[rng() % (sizeof kChars - 1)];
  }
  return s;
}

TEST(NumericOracleTest, TextsBothWays) {
  std::mt19937 rng(1225);
  for (int i = 0; i < 100000; ++i) {
    int p, s;
    RandomFormat(rng, &p, &s);
    const std::string strText = RandomText(rng);
    ZNumericString n;
    n.Reset(p, s);
    Oracle o = Oracle::Of(n);
    const std::string strError = ErrorOf([&] { n.FromString(strText.c_str()); });
    const std::string strExpected = ErrorOf([&] { o.FromString(strText.c_str()); });
    ASSERT_EQ(strError, strExpected) << strText << " at p" << p << " s" << s;
    ASSERT_EQ(Fields(n), Fields(o)) << strText << " at p" << p << " s" << s;
    const ZNumericString m = Random(rng, p, s);
    // Bit 0 asks for leading zeros and bit 1 for trailing ones, so the four values cover every
    // combination.
    for (int nFlags = 0; nFlags < 4; ++nFlags) {
      const BOOL bLeading = nFlags & 1, bKeep = nFlags >> 1;
      ASSERT_EQ(std::string(m.ToString(bLeading, bKeep)),
                Oracle::Of(m).ToString(bLeading != 0, bKeep != 0))
          << Fields(m) << " flags " << nFlags;
    }
  }
}

ZNumericString Text(const char* pszText, int p = 42, int s = 10) {
  return ZNumericString(pszText, p, s);
}

TEST(NumericOracleTest, RandomOperandsAtEveryPrecisionAndScale) {
  std::mt19937 rng(20261225);
  for (int i = 0; i < 200000; ++i) {
    int p, s;
    RandomFormat(rng, &p, &s);
    ZNumericString a = Random(rng, p, s);
    // Mostly one format for both, as on a calculator's stack; sometimes two.
    if (rng() % 8 == 0) RandomFormat(rng, &p, &s);
    ZNumericString b = Random(rng, p, s);
    CompareAll(a, b);
    // Without this the loop would carry on through the remaining operands after a failure.
    if (HasFatalFailure()) return;
  }
}

// A number outside the representation: Random's, then bytes above 9 among its digits and
// non-zero bytes at and above its precision, each kind alone or both.
ZNumericString Hostile(std::mt19937& rng, int p, int s) {
  ZNumericString n = Random(rng, p, s);
  const int nKind = static_cast<int>(rng() % 3);
  if (nKind != 1 && p > 0) {
    for (int i = 0, nCount = 1 + static_cast<int>(rng() % 3); i < nCount; ++i) {
      const unsigned nByte = rng() % 4 ? 10 + rng() % 10 : 10 + rng() % 246;
      n.m_digits[rng() % p] = static_cast<unsigned char>(nByte);
    }
  }
  if (nKind != 0 && p < kStore) {
    for (int i = 0, nCount = 1 + static_cast<int>(rng() % 3); i < nCount; ++i) {
      n.m_digits[p + rng() % (kStore - p)] = static_cast<unsigned char>(1 + rng() % 255);
    }
  }
  return n;
}

void CompareArithmetic(const ZNumericString& a, const ZNumericString& b) {
  Compare(
      "Multiply", a, b, [](ZNumericString& x, ZNumericString& y) { x.Multiply(&y); },
      [](Oracle& x, Oracle& y) { x.Multiply(&y); });
  Compare(
      "Divide", a, b, [](ZNumericString& x, ZNumericString& y) { x.Divide(&y); },
      [](Oracle& x, Oracle& y) { x.Divide(&y); });
}

// len digits (1 to 42) from position low of a store of precision p: all 9s, 1 and 0s, digits
// of {0, 4, 5, 9} (the rounding edges), or any; the top one not 0.
ZNumericString Digits(std::mt19937& rng, int len, int p, int s) {
  ZNumericString n;
  n.Reset(p, s);
  n.m_bNegative = rng() % 2;
  const int low = static_cast<int>(rng() % (p - len + 1));
  const int kind = static_cast<int>(rng() % 4);
  static const unsigned char kEdges[] = {0, 4, 5, 9};
  for (int i = low; i < low + len; ++i) {
    n.m_digits[i] = static_cast<unsigned char>(kind == 0   ? 9
                                               : kind == 1 ? 0
                                               : kind == 2 ? kEdges[rng() % 4]
                                                           : rng() % 10);
  }
  if (n.m_digits[low + len - 1] == 0) n.m_digits[low + len - 1] = kind == 1 ? 1 : 5;
  return n;
}

// Multiply and Divide where they change roads: operand lengths whose sum is at and around 38
// (the 128-bit product), divisors of 1, 19, 20 and 42 digits, dividends of 38 and 39 digits
// after scaling, products moved up to the top of 38 digits and down by every count (rounding on
// 4, 5 and 9 runs), and results at every precision, where the carry out of a rounding overflows.
TEST(NumericOracleTest, LengthsWhereTheRoadsChange) {
  std::mt19937 rng(20270102);
  for (int i = 0; i < 300000; ++i) {
    const int p1 = rng() % 4 ? 1 + static_cast<int>(rng() % 38) : 1 + static_cast<int>(rng() % 42);
    static const int kLengths[] = {1, 2, 18, 19, 20, 21, 37, 38, 39, 42};
    const int nPick = static_cast<int>(rng() % 3);
    const int p2 = nPick == 0 ? kLengths[rng() % 10]
                   : nPick == 1
                       ? std::max(1, std::min(42, 38 - p1 + static_cast<int>(rng() % 5) - 2))
                       : 1 + static_cast<int>(rng() % 42);
    const int nPrecision1 = p1 + static_cast<int>(rng() % (43 - p1));
    const int nPrecision2 = p2 + static_cast<int>(rng() % (43 - p2));
    const int s1 = static_cast<int>(rng() % 90) - 45, s2 = static_cast<int>(rng() % 90) - 45;
    CompareArithmetic(Digits(rng, p1, nPrecision1, s1), Digits(rng, p2, nPrecision2, s2));
    if (HasFatalFailure()) return;
  }
  // The largest products and quotients of 9s, and 9s times 1 at every precision and scale,
  // which round up into the next digit or out of the precision.
  for (int p1 = 1; p1 <= 42; ++p1) {
    for (int p2 = 1; p2 <= 42; ++p2) {
      for (int s : {-3, 0, 1, 10, 20, 37, 40, 45}) {
        ZNumericString a, b;
        a.Reset(42, s);
        b.Reset(p2, s % 7);
        for (int i = 0; i < p1; ++i) a.m_digits[i] = 9;
        for (int i = 0; i < p2; ++i) b.m_digits[i] = 9;
        CompareArithmetic(a, b);
        ZNumericString one;
        one.Reset(p2, p2 - 1 - s % 5);
        one.m_digits[p2 - 1] = 1;
        a.m_nPrecision = p1;
        CompareArithmetic(a, one);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Contents outside the representation take the digit store's road, which must give what the
// first steps gave, byte values above 9 and digits above the precision included; ToCurrency
// reads such contents as it first did too.
TEST(NumericOracleTest, ContentsOutsideTheRepresentation) {
  {
    // Digits {10, 10} times {3, 10}: 110 * 103 = 11330 at the bytes' values.
    ZNumericString a, b;
    a.Reset(42, 0);
    b.Reset(42, 0);
    a.m_digits[0] = a.m_digits[1] = 10;
    b.m_digits[0] = 3;
    b.m_digits[1] = 10;
    CompareArithmetic(a, b);
    ZNumericString x = a, y = b;
    x.Multiply(&y);
    Oracle ox = Oracle::Of(a), oy = Oracle::Of(b);
    ox.Multiply(&oy);
    EXPECT_EQ(Fields(x), Fields(ox));
    if (HasFatalFailure()) return;
  }
  std::mt19937 rng(20270101);
  for (int i = 0; i < 100000; ++i) {
    int p, s;
    RandomFormat(rng, &p, &s);
    const ZNumericString a = rng() % 2 ? Hostile(rng, p, s) : Random(rng, p, s);
    if (rng() % 8 == 0) RandomFormat(rng, &p, &s);
    const ZNumericString b = rng() % 2 ? Hostile(rng, p, s) : Random(rng, p, s);
    CompareAll(a, b);
    if (HasFatalFailure()) return;
  }
}

// Precisions outside 0 to 42 (the oracle's arithmetic would read outside such a store): the
// store's road reads no byte outside the store and raises the precision's error where it
// scales.
TEST(NumericOracleTest, PrecisionsOutsideTheStore) {
  for (int p : {-1, -42, 43, 100, 2147483647, -2147483647 - 1}) {
    for (int q : {0, 1, 42, p}) {
      ZNumericString a = Text("12.5"), b = Text("3");
      a.m_nPrecision = p;
      b.m_nPrecision = q;
      ZNumericString x = a, y = b;
      const std::string strMultiply = ErrorOf([&] { x.Multiply(&y); });
      x = a, y = b;
      const std::string strDivide = ErrorOf([&] { x.Divide(&y); });
      if (p < 0 || p > kStore) {
        EXPECT_NE(strMultiply.find("Invalid Precision and scale values."), std::string::npos)
            << p << " " << q << ": " << strMultiply;
      }
      (void)strDivide;
      // ToCurrency never reads the precision's digits: it agrees with the oracle here too.
      for (const ZNumericString* n : {&a, &b}) {
        COleVariant ours(LONG{7}), theirs(LONG{7});
        const std::string strError = ErrorOf([&] { n->ToCurrency(&ours); });
        EXPECT_EQ(strError, ErrorOf([&] { Oracle::Of(*n).ToCurrency(&theirs); })) << p << " " << q;
        EXPECT_EQ(ours.vt, theirs.vt);
        if (ours.vt == VT_CY) EXPECT_EQ(ours.cyVal.int64, theirs.cyVal.int64) << p << " " << q;
      }
    }
  }
}

// A number as its own right operand (a.Multiply(&a), a.Divide(&a)): the right operand is
// compacted while the left one is still being read, and both are the result. 10 * 10 gave 0 at
// precision 1 and 12.5 / 12.5 gave 0.
TEST(NumericOracleTest, AnOperandAsItsOwnRightOperand) {
  const auto compareSelf = [](const ZNumericString& a) {
    Compare(
        "Multiply by itself", a, a, [](ZNumericString& x, ZNumericString&) { x.Multiply(&x); },
        [](Oracle& x, Oracle&) { x.Multiply(&x); });
    Compare(
        "Divide by itself", a, a, [](ZNumericString& x, ZNumericString&) { x.Divide(&x); },
        [](Oracle& x, Oracle&) { x.Divide(&x); });
  };
  for (const char* pszText : {"10", "12.5", "-20", "0.5", "0", "99999999999999999999.9999999999",
                              "0.0000000001", "100000000"}) {
    compareSelf(Text(pszText));
    if (HasFatalFailure()) return;
  }
  ZNumericString n = Text("10");
  n.Multiply(&n);
  EXPECT_EQ(std::string(n.ToString(FALSE, FALSE)), "100.0");
  n = Text("12.5");
  n.Divide(&n);
  EXPECT_EQ(std::string(n.ToString(FALSE, FALSE)), "1.0");
  std::mt19937 rng(20270102);
  for (int i = 0; i < 20000; ++i) {
    int p, s;
    RandomFormat(rng, &p, &s);
    compareSelf(rng() % 4 ? Random(rng, p, s) : Hostile(rng, p, s));
    if (HasFatalFailure()) return;
  }
}

TEST(NumericOracleTest, EdgesNearTheLimits) {
  // These strings must outlive kTexts, which holds pointers into them. Two operands of 21 nines
  // just fit the 42-digit intermediate product, while 21 by 22 needs 43 and is refused.
  const std::string n32(32, '9'), n21(21, '9'), n22(22, '9');
  const char* const kTexts[] = {"0",
                                "-0",
                                "1",
                                "-1",
                                "5",
                                "0.0000000001",
                                "0.0000000005",
                                "-0.0000000009",
                                "0.5",
                                "9999999999999999999999999999999.9999999999",
                                "10000000000000000000000000000000",
                                "1000000000000000",
                                "999999999999999.99995",
                                "999999999999999.9999",
                                "922337203685477.5807",
                                "922337203685477.58075",
                                "-922337203685477.5808",
                                "-922337203685477.58085",
                                "922337203685477.5808",
                                "-922337203685477.5809",
                                "123456789012345678901234.5",
                                "1.000000001",
                                "12345.6789",
                                "0.1234567891",
                                "98765432109876543210.5",
                                "3",
                                "7",
                                "-7",
                                "2",
                                "0.3333333333",
                                "1.23455",
                                "-1.23455",
                                n32.c_str(),
                                n21.c_str(),
                                n22.c_str(),
                                "1234567890123456789012345678901",
                                "0.0000000001234567890123456789012345678901",
                                "4294967296",
                                "18446744073709551616",
                                "100000000",
                                "99999999",
                                "9999999999999999",
                                "10000000000000000"};
  for (const char* pszA : kTexts) {
    for (const char* pszB : kTexts) {
      CompareAll(Text(pszA), Text(pszB));
      if (HasFatalFailure()) return;
    }
  }
  // Whole stores of 9s, and operands of 41 and 42 significant digits at other formats.
  for (int p : {1, 2, 19, 20, 21, 41, 42}) {
    for (int s : {-5, 0, 4, 10, p, p + 3}) {
      ZNumericString a, b;
      a.Reset(p, s);
      b.Reset(p, s);
      for (int i = 0; i < p; ++i) a.m_digits[i] = 9;
      b.m_digits[0] = 1;
      // Non-zero digits at both ends leave Compact nothing to strip, so b has p significant
      // digits. At p = 1 both writes hit the same digit and b is 5.
      b.m_digits[p - 1] = 5;
      CompareAll(a, a);
      CompareAll(a, b);
      CompareAll(b, a);
      if (HasFatalFailure()) return;
    }
  }
}

// A store holding the decimal digits of a number text (most significant first) from position
// nLow up, at precision p and scale s, without the parser: the digits may sit anywhere.
ZNumericString Placed(const std::string& strDigits, int nLow, int p, int s, BOOL bNegative) {
  ZNumericString n;
  n.Reset(p, s);
  n.m_bNegative = bNegative;
  const int nLen = static_cast<int>(strDigits.size());
  for (int i = 0; i < nLen && nLow + i < kStore; ++i) {
    n.m_digits[nLow + i] = static_cast<unsigned char>(strDigits[nLen - 1 - i] - '0');
  }
  return n;
}

// Decimal text of a*b+c on digit strings (schoolbook), for operands picked at the binary
// road's edges: products just below and above 2^64, 2^127 and 10^38, dividends at d * 2^64.
std::string TimesPlus(const std::string& a, const std::string& b, long long c) {
  std::vector<long long> r(a.size() + b.size() + 2, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      r[i + j] += (a[a.size() - 1 - i] - '0') * (b[b.size() - 1 - j] - '0');
    }
  }
  r[0] += c;
  for (size_t i = 0; i + 1 < r.size(); ++i) {
    long long q = r[i] / 10, m = r[i] % 10;
    if (m < 0) m += 10, --q;
    r[i] = m;
    r[i + 1] += q;
  }
  std::string s;
  for (size_t i = r.size(); i-- > 0;) {
    if (!s.empty() || r[i] != 0) s += static_cast<char>('0' + r[i]);
  }
  return s.empty() ? "0" : s;
}

std::string RandomDigits(std::mt19937& rng, int n) {
  std::string s(1, static_cast<char>('1' + rng() % 9));
  for (int i = 1; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// The binary road's edges: products and dividends just below and above 2^64, 2^127 and 10^38,
// divisors of 10^k, 2^64 - 1 and 10^19 - 1, quotients at the two divq guard edges (the high
// word just below and at the divisor), results that are 999..95 or round at exactly half.
TEST(NumericOracleTest, TheBinaryRoadsEdges) {
  const std::string k2p64 = "18446744073709551616",
                    k2p127 = "170141183460469231731687303715884105728";
  const std::string k10p38 = "1" + std::string(38, '0');
  std::mt19937 rng(20270103);
  const auto format = [&](int nLen, int* p, int* nLow) {
    *p = std::min(42, nLen + static_cast<int>(rng() % 4));
    if (rng() % 3 == 0) *p = nLen + static_cast<int>(rng() % (43 - std::min(42, nLen)));
    *p = std::max(*p, std::min(42, nLen));
    *nLow = static_cast<int>(rng() % (*p - std::min(*p, nLen) + 1));
  };
  static const int kScales[] = {0,  1,  2,  10, 19, 20, 36, 37, 38,
                                39, 40, 41, 42, 43, 50, -1, -5, -38};
  for (int i = 0; i < 20000; ++i) {
    // A target near an edge, split into a random left factor and the quotient as right one.
    const std::string& strTarget = (rng() % 3 == 0) ? k2p64 : (rng() % 2 ? k2p127 : k10p38);
    const int nTargetLen = static_cast<int>(strTarget.size());
    const int p1 = 1 + static_cast<int>(rng() % std::min(17, nTargetLen - 1));
    const std::string a = rng() % 4 ? RandomDigits(rng, p1) : std::string(p1, '9');
    // b = target div a, a long division by a word (the remainder stays below a < 10^17).
    std::string b;
    const long long nDiv = std::stoll(a);
    long long nRem = 0;
    for (char ch : strTarget) {
      const long long t = nRem * 10 + (ch - '0');
      nRem = t % nDiv;
      if (!b.empty() || t / nDiv != 0) b += static_cast<char>('0' + t / nDiv);
    }
    if (b.empty()) b = "1";
    const long long nDelta = static_cast<long long>(rng() % 5) - 2;
    std::string strB = TimesPlus(b, "1", nDelta);
    if (strB == "0" || strB[0] == '-') strB = "1";
    int pa, la, pb, lb;
    format(static_cast<int>(a.size()), &pa, &la);
    format(static_cast<int>(strB.size()), &pb, &lb);
    const int sa = kScales[rng() % 18], sb = kScales[rng() % 18];
    ZNumericString x = Placed(a, la, pa, sa + la, rng() % 2);
    ZNumericString y = Placed(strB, lb, pb, sb + lb, rng() % 2);
    x.m_nScale = static_cast<int>(rng() % 90) - 45;
    CompareArithmetic(x, y);
    // Divide: a dividend of d * 2^64 + c over d, and d * 10^k + 5 * 10^(k-1) - style halves.
    const int nd = 1 + static_cast<int>(rng() % 19);
    std::string d = rng() % 4 ? RandomDigits(rng, nd) : std::string(nd, '9');
    if (rng() % 5 == 0) d = "1" + std::string(nd - 1, '0');
    const std::string n = TimesPlus(d, rng() % 2 ? k2p64 : TimesPlus(k2p64, "1", -1),
                                    static_cast<long long>(rng() % 5) - 2);
    if (n.size() <= 38 && n[0] != '-' && n != "0") {
      int pn, ln, pd, ld;
      format(static_cast<int>(n.size()), &pn, &ln);
      format(static_cast<int>(d.size()), &pd, &ld);
      ZNumericString u =
          Placed(n, ln, std::max(pn, 42 - static_cast<int>(rng() % 3)), ln, rng() % 2);
      u.m_nScale =
          ln + static_cast<int>(rng() % 4) - (rng() % 2 ? 0 : static_cast<int>(rng() % 20));
      ZNumericString v = Placed(d, ld, pd, ld + static_cast<int>(rng() % 5) - 2, rng() % 2);
      CompareArithmetic(u, v);
    }
    // Products that round at exactly half or up into a new digit at every precision.
    {
      const int e = 1 + static_cast<int>(rng() % 40);
      const int nTop = 1 + static_cast<int>(rng() % 10);
      std::string r = rng() % 2 ? std::string(nTop, '9') : RandomDigits(rng, nTop);
      r += rng() % 2 ? "5" + std::string(e - 1, '0') : std::string(e - 1, '4') + "9";
      if (r.size() <= 41) {
        const int nPrec = 1 + static_cast<int>(rng() % 42);
        ZNumericString w = Placed(r, 0, 42, e, rng() % 2);
        w.m_nPrecision = std::max(nPrec, static_cast<int>(r.size()));
        w.m_nScale = e - (static_cast<int>(rng() % 3) - 1);
        ZNumericString one = Placed("1", 0, 1 + static_cast<int>(rng() % 42), 0, rng() % 2);
        one.m_nScale = static_cast<int>(rng() % 3) - 1;
        ZNumericString z = w;
        z.m_nPrecision = nPrec;
        if (static_cast<int>(r.size()) <= nPrec) CompareArithmetic(z, one);
        CompareArithmetic(w, one);
      }
    }
    if (HasFatalFailure()) return;
  }
}

// Compacting an operand whose scale lies at the bottom of the int range: the scale wraps, as
// CompactTo makes it, rather than overflow (which the sanitizer reported on the binary road).
TEST(NumericOracleTest, ScalesAtTheBottomOfTheIntRange) {
  const int kMin = -2147483647 - 1;
  for (int nScale : {kMin, kMin + 1, kMin + 4}) {
    for (int nOther : {-10, 0}) {
      // 5 at position 5 as the right operand (its compaction moves it down by 5).
      ZNumericString a = Placed("5", 5, 42, nScale, 0);
      ZNumericString b = Placed("25", 0, 42, nOther, 1);
      CompareArithmetic(b, a);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
