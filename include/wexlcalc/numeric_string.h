// ZNumericString: a 42-digit decimal fixed-point number.
#ifndef WEXLCALC_NUMERIC_STRING_H_
#define WEXLCALC_NUMERIC_STRING_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// A signed decimal fixed-point value of at most 42 digits, one digit (0 to 9, not a
// character) per byte, least significant first. The value is
//
//   (-1)^m_bNegative * sum over 0 <= i < m_nPrecision of m_digits[i] * 10^(i - m_nScale)
//
// Digits 5, 2, 1 with precision 3 and scale 1 are 12.5; with scale 0 they are 125. Positions at
// or above the precision hold 0. The scale is normally 0 to the precision; a negative scale
// (1200 as digits 2, 1, scale -2) and a scale above the precision (0.005 as digit 5, scale 3)
// come out of Compact. A zero may be negative (-0).
//
// A plain value class: it owns nothing, allocates nothing and copies as its four fields. Every
// failure throws a ZErr* with code ZErr::kCalcError; after one the content is unspecified.
class WEXL_API ZNumericString {
 public:
  static constexpr int kMaxDigits = 42;

  // Zero with precision 0 and scale 0.
  ZNumericString();
  // Reset(nPrecision, nScale), then FromString / FromVariant.
  ZNumericString(const char* pszText, int nPrecision, int nScale);
  ZNumericString(VARIANT* pValue, int nPrecision, int nScale);

  // Zero with the given precision (0 to 42, else the Reset error) and scale (not checked).
  void Reset(int nPrecision, int nScale);
  // All digits 0 and the sign cleared; precision and scale stay.
  void ClearDigits();

  // Magnitude times 10^nCount (a count below 1 does nothing). Fails with the LeftShift error,
  // changing nothing, if a non-zero digit would reach position nLimit or beyond. Returns 0, the
  // dropped digit.
  int LeftShift(int nCount, int nLimit);
  // Magnitude divided by 10^nCount (a count below 1 does nothing), truncated. Returns the most
  // significant digit that fell off. Fails with the RightShift error, changing nothing, if a
  // non-zero digit would stay at position nLimit or above. A count of 42 or more gives +0 and
  // returns 0.
  int RightShift(int nCount, int nLimit);
  // To a new precision (0 to 42) and scale, rounding half up on the magnitude when bRound is
  // set, truncating otherwise. Fails with the lost-digits error when the integer part does not
  // fit the new precision, and with the Scale error when rounding up overflows it.
  //   12.3456 (p 6, s 4) -> Scale(42, 10, TRUE) -> 12.3456000000
  //   0.123456789051     -> Scale(42, 10, TRUE) -> 0.1234567891
  //   99.95 -> Scale(3, 1, TRUE) -> "Overflow error while rounding"
  void Scale(int nPrecision, int nScale, BOOL bRound);
  // Keeps only the significant digits: 1200 at (42, 10) becomes digits 2, 1 with precision 2
  // and scale -2; 0.005 becomes digit 5, precision 1, scale 3; zero gets precision 0.
  void Compact();

  // Parses a locale-neutral text (optional leading "-", digits, at most one ".", at most 41
  // digits) into the precision and scale set before, rounding half up.
  //   "12.5" -> 12.5   "-0" -> -0   "" / "-" / "." -> +0   "1e5", "+1", " 1", "1,5" -> error
  void FromString(const char* pszText);
  // Any VARIANT through its text in the thread's locale (VariantChangeTypeEx to VT_BSTR with
  // GetThreadLocale()), that locale's decimal separator swapped for ".", then FromString.
  void FromVariant(VARIANT* pValue);

  // The value as text, "." always written and the integer part never empty:
  //   12.5 -> "12.5"   -12.5 -> "-12.5"   0 -> "0.0"   -0 -> "-0.0"   7 at scale 0 -> "7."
  //   bKeepTrailingZeros: 12.5 at scale 10 -> "12.5000000000"
  //   bLeadingZeros: every integer position is written (12.5 at (42, 10) -> 30 zeros, "12.5")
  // A negative scale writes the integer zeros (1200 with scale -2 -> "1200."); a scale at or
  // above the precision writes the fraction zeros (digit 5 with scale 3 -> "0.005").
  ZString ToString(BOOL bLeadingZeros, BOOL bKeepTrailingZeros) const;
  // pResult (an initialised VARIANT) becomes VT_CY holding the value rounded half up to four
  // fraction digits; the number itself is unchanged. Fails with the lost-digits error for a
  // value of 10^15 or more, and with UtlLnStringToCurrency's error outside the CY range.
  void ToCurrency(VARIANT* pResult) const;

  // dst = a + b over nCount digits; returns the carry (0 or 1). dst may alias a or b.
  static int AddDigits(int nCount, const unsigned char* a, const unsigned char* b,
                       unsigned char* dst);
  // dst = a - b over nCount digits; returns the borrow (0 or 1). dst may alias a or b.
  static int SubtractDigits(int nCount, const unsigned char* a, const unsigned char* b,
                            unsigned char* dst);
  // Adds nCarry (at most 9) at nPosition and upwards within the precision; returns the carry
  // that ran past the precision (the digits inside are updated all the same).
  unsigned char PropagateCarry(unsigned char nCarry, int nPosition);
  // *pDst = src * nDigit (0 to 9); a null pDst means src itself. A final carry goes to position
  // src.m_nPrecision, positions above it up to pDst's precision become 0. REQUIRES: pDst's
  // precision is at least src's, and above it when a carry can occur. Returns the carry that
  // found no room in the 42-digit store (0 whenever the requirement holds).
  static int MultiplyByDigit(int nDigit, const ZNumericString& src, ZNumericString* pDst);

  // The arithmetic of the calculator, in place on this number (the left operand).
  // REQUIRES: both operands have the same precision and scale. The right operand is left
  // compacted or widened but with its value, sign aside, unchanged.
  //
  // this + other, or this - other when bSubtract: exact; "Data Overflow" when it does not fit.
  void AddSubtract(ZNumericString* pOther, BOOL bSubtract);
  // this * other rounded half up to this scale.
  void Multiply(ZNumericString* pOther);
  // this / divisor truncated towards zero to this scale.
  void Divide(ZNumericString* pDivisor);
  // One step of the long division in Divide: the quotient digit of the window ending at
  // position k of this (normalised) dividend; the window is reduced by digit * divisor.
  int QuotientDigit(ZNumericString* pDivisor, ZNumericString* pScratch, int k);

  unsigned char m_digits[kMaxDigits];
  BOOL m_bNegative;
  int m_nPrecision;
  int m_nScale;

 private:
  // True when a non-zero digit lies at position nFrom or above.
  bool HasDigitsFrom(int nFrom) const;
  // Appends nCount zero digits below the value (precision and scale grow, value unchanged).
  void AppendZeros(int nCount);
  // Compact, given the mask of the non-zero positions below the precision (bit i: position i).
  void CompactTo(unsigned long long nSignificant);
  // Multiply for contents outside the representation, in the digit store.
  void MultiplyInStore(ZNumericString* pOther);
  // Divide for contents outside the representation, by long division in the digit store.
  void DivideInStore(ZNumericString* pDivisor);
};

#endif  // WEXLCALC_NUMERIC_STRING_H_
