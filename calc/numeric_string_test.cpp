#include "wexlcalc/numeric_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "calc/calc_test_util.h"
#include "platform/oleaut_test_util.h"
#include "runtime/allocation_hook.h"

namespace {

// Each expected error is the operation's name, a colon and its message, so it also fixes which
// step refused. The RightShift text is shared: Scale raises it too, without shifting, when the
// scale stays and the smaller precision would cut off a non-zero digit.
const char kLeftShift[] = "ZNumericString::LeftShift: Significant digits are lost while scaling";
const char kRightShift[] = "ZNumericString::RightShift: Significant digits are lost while scaling";
const char kRounding[] = "ZNumericString::Scale: Overflow error while rounding";
const char kBadDigit[] = "ZNumericString::FromString: Decimal digit between 0 and 9 is expected.";
const char kTooLarge[] = "ZNumericString::FromString: Number is too large to be represented.";

// The text of FromString(text) at the target, or the error it raises.
std::string Parse(const std::string& text, int nPrecision = 42, int nScale = 10) {
  std::string result;
  std::string error = ErrorOf([&] {
    ZNumericString n(text.c_str(), nPrecision, nScale);
    // With both flags off the text has no padding zeros in front, and of the trailing fraction
    // zeros only one directly after the point can remain, as in "5.0".
    result = n.ToString(FALSE, FALSE);
  });
  return error.empty() ? result : error;
}

// A number from its digits, most significant first: Make("125", 1) is 12.5 with precision 3.
ZNumericString Make(const std::string& digits, int nScale, bool bNegative = false) {
  ZNumericString n;
  // Reset zeroes the whole store and refuses more than 42 digits, so the loop below cannot write
  // past it.
  n.Reset(static_cast<int>(digits.size()), nScale);
  for (size_t i = 0; i < digits.size(); ++i) {
    // Position 0 is the least significant digit, so the text is stored reversed: for "125" the 1
    // goes to position 2 and the 5 to position 0.
    n.m_digits[digits.size() - 1 - i] = static_cast<unsigned char>(digits[i] - '0');
  }
  n.m_bNegative = bNegative;
  return n;
}

std::string Digits(const ZNumericString& n) {
  std::string s;
  // Prints as many positions as the precision says, zeros at the top included; a precision of 0
  // gives an empty string.
  for (int i = n.m_nPrecision - 1; i >= 0; --i) s += static_cast<char>('0' + n.m_digits[i]);
  return s;
}

// Every public field: sign, precision, scale and all 42 digit bytes.
std::string Fields(const ZNumericString& n) {
  std::string s = std::to_string(n.m_bNegative) + " " + std::to_string(n.m_nPrecision) + " " +
                  std::to_string(n.m_nScale) + " ";
  // Runs from position 0 up, the opposite of Digits, and beyond the precision, so a stray digit
  // left above it makes two results differ.
  for (unsigned char d : n.m_digits) s += static_cast<char>('0' + d);
  return s;
}

// A target of (42, 10) has 42 - 10 = 32 integer positions. Text without any digit loses its minus
// sign, while "-0" keeps it. Rounding looks at one digit: 0.123456789051 drops "51", and the 5
// lifts the last kept 0 to 1; 0.123456789049 drops "49" and stays. After 41 digits, an "x" is
// reported as a bad digit rather than as a number too large, since the digit check runs first.
TEST(CalcNumericStringTest, FromStringAtTheDefaultTarget) {
  const std::string k32(32, '9');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "0.0"},
      {"-", "0.0"},
      {".", "0.0"},
      {"-.", "0.0"},
      {"-0", "-0.0"},
      {"12.3456", "12.3456"},
      {"5.", "5.0"},
      {".5", "0.5"},
      {"-12.5", "-12.5"},
      // Half up on the first dropped digit only.
      {"0.123456789051", "0.1234567891"},
      {"0.123456789049", "0.123456789"},
      {"-0.00000000005", "-0.0000000001"},
      {"-0.00000000004", "-0.0"},
      {"0.99999999995", "1.0"},
      // 32 integer digits exist; leading zeros count toward the 41 accepted digits only.
      {k32, k32 + ".0"},
      {"1" + std::string(32, '0'), kLeftShift},
      {"0" + k32, k32 + ".0"},
      {std::string(9, '0') + k32, k32 + ".0"},
      {std::string(41, '1'), kLeftShift},
      {std::string(42, '1'), kTooLarge},
      {std::string(41, '0') + "1", kTooLarge},
      {"0." + std::string(40, '0') + "1", kTooLarge},
      {std::string(41, '1') + "x", kBadDigit},
      {"1.2.3", "ZNumericString::FromString: String has more than one decimal digit."},
      {"+5", kBadDigit},
      {" 5", kBadDigit},
      {"5 ", kBadDigit},
      {"1e5", kBadDigit},
      {"1,5", kBadDigit},
      {"--5", kBadDigit},
      {"5-", kBadDigit},
      {"\xC2\xB5", kBadDigit},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << '"' << c.text << '"';
}

// FromString as it reads every text, digit by digit, then rescales: kept as the oracle of the
// one-pass reading of plain texts. The fields after the call, or the error.
std::string ReferenceFromString(const char* pszText, int nPrecision, int nScale) {
  ZNumericString n;
  n.Reset(nPrecision, nScale);
  std::string error = ErrorOf([&] {
    // Raises under FromString's own name, so that the two error texts can be equal.
    const auto fail = [](const char* pszMessage) {
      ZThrowError(ZErr::kCalcError, "ZNumericString::FromString", pszMessage);
    };
    n.ClearDigits();
    n.m_nPrecision = 0;
    n.m_nScale = 0;
    const char* p = pszText;
    if (*p == '-') {
      n.m_bNegative = 1;
      ++p;
    }
    // Room for 41 digits is enough, because the 42nd raises an error before it would be stored.
    unsigned char read[ZNumericString::kMaxDigits - 1];
    int nDigits = 0;
    int nPoint = -1;
    for (; *p != '\0'; ++p) {
      if (*p == '.') {
        if (nPoint >= 0) fail("String has more than one decimal digit.");
        // Remembers how many digits stand before the point; "12.50" gives 2 of 4 digits, hence a
        // scale of 2 below.
        nPoint = nDigits;
        continue;
      }
      const int v = *p - '0';
      ++nDigits;
      // This check must stay ahead of the length check: a 42nd character that is no digit is
      // reported as a bad digit.
      if (v < 0 || v > 9) fail("Decimal digit between 0 and 9 is expected.");
      if (nDigits >= ZNumericString::kMaxDigits) fail("Number is too large to be represented.");
      read[nDigits - 1] = static_cast<unsigned char>(v);
    }
    if (nDigits == 0) {
      // Text without digits becomes an unsigned zero of precision 1 and scale 1, the same starting
      // point FromString hands to Scale.
      n.m_bNegative = 0;
      n.m_nPrecision = 1;
      n.m_nScale = 1;
    } else {
      for (int i = 0; i < nDigits; ++i) n.m_digits[i] = read[nDigits - 1 - i];
      n.m_nPrecision = nDigits;
      n.m_nScale = nPoint < 0 ? 0 : nDigits - nPoint;
    }
    // Always goes through Scale, whereas FromString places the digits directly when it only has to
    // append zeros. Comparing the fields shows whether both routes end in the same state.
    n.Scale(nPrecision, nScale, TRUE);
  });
  return error.empty() ? Fields(n) : error;
}

TEST(CalcNumericStringTest, FromStringReadsAsDigitByDigit) {
  const char* const texts[] = {
      "0",
      "-0",
      "7",
      "-7",
      "12345.6789",
      "0.1234567891",
      "-0.0000000001",
      ".5",
      "5.",
      "-.",
      ".",
      "",
      "-",
      "00012.50",
      "1.2.3",
      "12a",
      "--1",
      "+1",
      "1e5",
      "0.00000000005",
      "99999999999.99",
      "98765432109876543210.5",
      "12345678901234567890123456789012",
      "123456789012345678901234567890123",
      "12345678901234567890123456789012345678901",
      "123456789012345678901234567890123456789012",
      "0.12345678901234567890123456789012345678",
  };
  // The shapes sit on both sides of the direct placement. For an integer text, (42, 41) is the
  // largest shift still placed at once and (42, 42) must go through Scale. The others force
  // dropped digits, a scale below 0, a scale above the precision and a target without any
  // positions.
  const struct {
    int nPrecision, nScale;
  } shapes[] = {{42, 10}, {42, 0}, {42, 41}, {42, 42}, {20, 4},
                {5, 2},   {3, 3},  {0, 0},   {42, -2}, {10, 12}};
  for (const auto& shape : shapes) {
    for (const char* pszText : texts) {
      std::string actual;
      ZNumericString n;
      // FromString takes its target from the object's own precision and scale and overwrites both
      // while it works, so each text starts from a fresh, reset number.
      n.Reset(shape.nPrecision, shape.nScale);
      const std::string error = ErrorOf([&] { n.FromString(pszText); });
      actual = error.empty() ? Fields(n) : error;
      EXPECT_EQ(actual, ReferenceFromString(pszText, shape.nPrecision, shape.nScale))
          << '"' << pszText << "\" at (" << shape.nPrecision << ", " << shape.nScale << ")";
    }
  }
}

// 99.95 at (3, 1) first becomes 999 with a dropped 5; the carry then runs through all three 9s and
// out of the precision, which is the rounding error. 123 at (4, 2) would need its 1 at position 4,
// just past the limit. 0023.45 fits (4, 2) because leading zeros hold no value.
TEST(CalcNumericStringTest, FromStringIntoSmallTargets) {
  struct Case {
    const char* text;
    int nPrecision;
    int nScale;
    std::string expected;
  } cases[] = {
      {"99.95", 3, 1, kRounding},
      {"99.94", 3, 1, "99.9"},
      {"123", 4, 2, kLeftShift},
      {"12345.6", 4, 0, kRightShift},
      {"1234.5", 4, 0, "1235."},
      {"0", 0, 0, "0."},
      {"5", 0, 0, kRightShift},
      {"99.99", 4, 2, "99.99"},
      // Same scale, fewer positions: the digits above the precision may not drop out.
      {"123.45", 4, 2, kRightShift},
      {"0023.45", 4, 2, "23.45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text, c.nPrecision, c.nScale), c.expected)
        << c.text << " at (" << c.nPrecision << ", " << c.nScale << ")";
  }
}

TEST(CalcNumericStringTest, ResetChecksThePrecision) {
  // The nearest values outside the accepted range of 0 to 42.
  for (int nPrecision : {-1, 43}) {
    EXPECT_EQ(ErrorOf([&] { ZNumericString("1", nPrecision, 0); }),
              "ZNumericString::Reset: Invalid Precision and scale values.");
  }
  ZNumericString n("-7", 42, 10);
  // Reset also drops the old digits and the sign, and it takes a scale of any size or sign
  // unchecked.
  n.Reset(5, -3);
  EXPECT_EQ(n.m_nPrecision, 5);
  EXPECT_EQ(n.m_nScale, -3);
  EXPECT_FALSE(n.m_bNegative);
  EXPECT_EQ(Digits(n), "00000");
}

// Leading zeros fill the integer positions of the precision: (42, 10) has 32, so 12.5 gets 30
// zeros in front. A scale of -2 appends two zeros to the digits, turning 21 into 2100; with no
// digits at all those zeros appear only when leading zeros are asked for.
TEST(CalcNumericStringTest, ToStringFlags) {
  struct Case {
    ZNumericString n;
    BOOL bLeadingZeros;
    BOOL bKeepTrailingZeros;
    std::string expected;
  } cases[] = {
      {ZNumericString("12.5", 42, 10), 0, 0, "12.5"},
      {ZNumericString("12.5", 42, 10), 0, 1, "12.5000000000"},
      {ZNumericString("12.5", 42, 10), 1, 0, std::string(30, '0') + "12.5"},
      {ZNumericString("-12.5", 42, 10), 1, 1, "-" + std::string(30, '0') + "12.5000000000"},
      {ZNumericString("0.05", 42, 10), 0, 0, "0.05"},
      {ZNumericString("100", 42, 10), 0, 0, "100.0"},
      {ZNumericString("0", 42, 10), 0, 1, "0.0000000000"},
      {ZNumericString("7", 42, 0), 0, 0, "7."},
      {ZNumericString("7", 3, 0), 1, 0, "007."},
      // Scales outside 0 to the precision still read as the value.
      {Make("21", -2), 0, 0, "2100."},
      {Make("21", -2), 1, 0, "2100."},
      {Make("5", 3), 0, 0, "0.005"},
      {Make("5", 3, true), 0, 1, "-0.005"},
      {Make("50", 4), 0, 0, "0.005"},
      {Make("50", 4), 0, 1, "0.0050"},
      {Make("", 3), 0, 0, "0.0"},
      {Make("", -2), 0, 0, "0."},
      {Make("", -2), 1, 0, "00."},
      {Make("12", 2), 0, 0, "0.12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.n.ToString(c.bLeadingZeros, c.bKeepTrailingZeros)), c.expected)
        << Digits(c.n) << " scale " << c.n.m_nScale;
  }
}

// The fields are public: a precision below 0 holds no digits, and writing the number reads
// none (nor anything before the store).
TEST(CalcNumericStringTest, ToStringOfANegativePrecisionReadsNoDigits) {
  for (int nScale : {-1, 0, 2}) {
    ZNumericString n;
    n.Reset(5, nScale);
    // Set after Reset, which would refuse a precision below 0.
    n.m_nPrecision = -3;
    // At scale 2 the first fraction digit is still written, as 0. At -1 no zero is appended, since
    // there is no integer digit for it to follow.
    EXPECT_EQ(std::string(n.ToString(FALSE, FALSE)), nScale > 1 ? "0.0" : "0.") << nScale;
  }
}

// 1200 at scale 10 is 12 followed by 12 zeros, so compacting takes 12 off the scale and leaves -2.
// Zero has no significant digit: its precision becomes 0 and its scale stays 10.
TEST(CalcNumericStringTest, CompactKeepsTheValue) {
  struct Case {
    ZNumericString n;
    std::string digits;
    int nScale;
  } cases[] = {
      {ZNumericString("0", 42, 10), "", 10},         {ZNumericString("-0", 42, 10), "", 10},
      {ZNumericString("0.005", 42, 10), "5", 3},     {ZNumericString("1200", 42, 10), "12", -2},
      {ZNumericString("-10.01", 42, 10), "1001", 2},
  };
  for (Case& c : cases) {
    const BOOL bNegative = c.n.m_bNegative;
    const std::string before(c.n.ToString(0, 0));
    c.n.Compact();
    EXPECT_EQ(Digits(c.n), c.digits) << before;
    EXPECT_EQ(c.n.m_nPrecision, static_cast<int>(c.digits.size())) << before;
    EXPECT_EQ(c.n.m_nScale, c.nScale) << before;
    EXPECT_EQ(c.n.m_bNegative, bNegative) << before;
    // Scaling back to the first shape must restore the same text, which shows that only the
    // representation changed.
    c.n.Scale(42, 10, FALSE);
    EXPECT_EQ(std::string(c.n.ToString(0, 0)), before);
  }
}

TEST(CalcNumericStringTest, ShiftsReportAndRefuse) {
  ZNumericString n = Make("1234", 0);
  // Widens the view so that Digits shows the whole store; the shifts themselves go by their limit
  // argument, not by the precision.
  n.m_nPrecision = 42;
  EXPECT_EQ(n.RightShift(2, 42), 3);  // the most significant digit that fell off
  EXPECT_EQ(Digits(n), std::string(40, '0') + "12");
  EXPECT_EQ(n.LeftShift(40, 42), 0);
  EXPECT_EQ(Digits(n), "12" + std::string(40, '0'));
  // A refused shift changes nothing.
  EXPECT_EQ(ErrorOf([&] { n.LeftShift(1, 42); }), kLeftShift);
  // The digit at position 41 would land at 40, which is not below the limit of 40. With a limit of
  // 41 the same shift passes further down.
  EXPECT_EQ(ErrorOf([&] { n.RightShift(1, 40); }), kRightShift);
  EXPECT_EQ(Digits(n), "12" + std::string(40, '0'));
  EXPECT_EQ(n.RightShift(1, 41), 0);

  ZNumericString all = Make(std::string(42, '9'), 0, true);
  // A count of 42 or more clears the store and the sign before the limit is looked at, and returns
  // 0 rather than the top 9. Scale therefore reads that top digit itself.
  EXPECT_EQ(all.RightShift(42, 0), 0);
  EXPECT_EQ(Digits(all), std::string(42, '0'));
  EXPECT_FALSE(all.m_bNegative);
  EXPECT_EQ(ErrorOf([&] { Make("1", 0).LeftShift(42, 42); }), kLeftShift);
  ZNumericString zero = Make("0", 0);
  // Zero can be shifted by any count under any limit, as no non-zero digit can be lost.
  EXPECT_EQ(zero.LeftShift(50, 1), 0);
}

TEST(CalcNumericStringTest, ScaleRoundsHalfUpOnTheMagnitude) {
  // A shift by the whole store still rounds on its top digit, keeping the sign.
  ZNumericString n = Make("5" + std::string(41, '0'), 42, true);
  n.Scale(42, 0, TRUE);
  EXPECT_EQ(std::string(n.ToString(0, 0)), "-1.");
  ZNumericString below = Make("4" + std::string(41, '9'), 42);
  below.Scale(42, 0, TRUE);
  EXPECT_EQ(std::string(below.ToString(0, 0)), "0.");

  // 1.995 cut to two places is 199, or 1.99; rounded, the dropped 5 makes it 200, written as 2.0.
  ZNumericString t = Make("1995", 3);
  t.Scale(4, 2, FALSE);
  EXPECT_EQ(std::string(t.ToString(0, 0)), "1.99");
  t = Make("1995", 3);
  t.Scale(4, 2, TRUE);
  EXPECT_EQ(std::string(t.ToString(0, 0)), "2.0");
  EXPECT_EQ(ErrorOf([&] { Make("1", 0).Scale(43, 0, FALSE); }),
            "ZNumericString::Scale: Invalid Precision and scale values.");
}

// The arrays hold the least significant digit first, so {9, 9, 1} is 199.
TEST(CalcNumericStringTest, DigitHelpers) {
  const unsigned char a[] = {9, 9, 1};
  const unsigned char b[] = {1, 0, 8};
  unsigned char dst[3];
  EXPECT_EQ(ZNumericString::AddDigits(3, a, b, dst), 1);  // 199 + 801 = 1000
  EXPECT_EQ(std::string(dst, dst + 3), std::string("\0\0\0", 3));
  EXPECT_EQ(ZNumericString::SubtractDigits(3, a, b, dst), 1);  // 199 - 801 = -602 -> 398
  EXPECT_EQ(std::string(dst, dst + 3), std::string("\x08\x09\x03", 3));
  unsigned char c[] = {5, 5};
  EXPECT_EQ(ZNumericString::AddDigits(2, c, c, c), 1);  // in place: 55 + 55 = 110
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 1);

  ZNumericString n = Make("0999", 0);
  EXPECT_EQ(n.PropagateCarry(1, 0), 0);
  EXPECT_EQ(Digits(n), "1000");
  ZNumericString nines = Make("999", 0);
  // Position 1 gives 9 + 3 = 12, leaving 2 and a carry of 1; position 2 gives 10, leaving 0, and
  // the carry comes out at the top.
  EXPECT_EQ(nines.PropagateCarry(3, 1), 1);  // ran past the precision; the digits moved anyway
  EXPECT_EQ(Digits(nines), "029");

  ZNumericString src = Make("87", 0);
  ZNumericString dst4 = Make("9999", 0);
  // 87 * 9 = 783: the carry 7 takes the position above the source's two digits, and the rest of
  // the target up to its own precision is zeroed. The target's precision stays 4.
  EXPECT_EQ(ZNumericString::MultiplyByDigit(9, src, &dst4), 0);
  EXPECT_EQ(Digits(dst4), "0783");
  ZNumericString dst2 = Make("77", 0);
  dst2.m_nPrecision = 4;
  // A leftover digit above the product, which the multiplication must clear.
  dst2.m_digits[3] = 4;
  EXPECT_EQ(ZNumericString::MultiplyByDigit(2, src, &dst2), 0);
  EXPECT_EQ(Digits(dst2), "0174");
  ZNumericString self = Make("25", 0);
  // A null target multiplies the source in place, even though it is passed as const.
  ZNumericString::MultiplyByDigit(3, self, nullptr);
  EXPECT_EQ(Digits(self), "75");
  ZNumericString full = Make("5" + std::string(41, '0'), 0);
  EXPECT_EQ(ZNumericString::MultiplyByDigit(2, full, nullptr), 1);  // no room for the carry
}

// A CY counts ten-thousandths, and the value is first scaled to (19, 4), which leaves 15 integer
// digits. So 10^15 is refused by the shift, and 999999999999999.99995 by the rounding carry.
// 999999999999999.9999 fits those 19 digits but exceeds the 64-bit range, so the conversion from
// text refuses it.
TEST(CalcNumericStringTest, ToCurrencyRoundsAndRefuses) {
  struct Case {
    const char* text;
    std::string expected;  // the raw CY, or the error
  } cases[] = {
      {"1.23455", "12346"},
      {"-1.23455", "-12346"},
      {"-0", "0"},
      {"-99999999999.99995", "-1000000000000000"},
      {"1000000000000000", kRightShift},
      {"999999999999999.99995", kRounding},
      {"999999999999999.9999", "UtlLnStringToCurrency: Input Value"},
  };
  for (const Case& c : cases) {
    ZNumericString n(c.text, 42, 10);
    const std::string before(n.ToString(0, 0));
    // Starts as another type, so that the VT_CY below must come from the call.
    COleVariant result(LONG{7});
    std::string raw;
    std::string error = ErrorOf([&] {
      n.ToCurrency(&result);
      EXPECT_EQ(result.vt, VT_CY);
      raw = std::to_string(result.cyVal.int64);
    });
    EXPECT_EQ(error.empty() ? raw : error, c.expected) << c.text;
    // ToCurrency rescales a copy; the number keeps its digits whether the call succeeds or fails.
    EXPECT_EQ(std::string(n.ToString(0, 0)), before) << c.text;
  }
}

}  // namespace

// The currency is the number's own value in every locale. Read back from its text, as it once
// was, it depended on the locale: a negative sign of "9" (a user's override) made 95 read as -5.
TEST(CalcNumericStringTest, ToCurrencyIsTheValueInEveryLocale) {
  // The locale belongs to the thread and would carry over into later tests, so it is saved here
  // and put back.
  const LCID lcidSaved = GetThreadLocale();
  // -12.34565 is 123456.5 units and rounds away from zero to -123457; the last text is exactly the
  // largest 64-bit count.
  const char* const kTexts[] = {"95", "-12.34565", "922337203685477.5807"};
  const LONGLONG kExpected[] = {950000, -123457, 9223372036854775807LL};
  for (LCID lcid : {LCID{1033}, LCID{1031}}) {
    ASSERT_TRUE(SetThreadLocale(lcid));
    for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
      COleVariant result;
      // Built from plain text, since FromString takes "." as the point whatever the locale, while
      // FromVariant converts in the thread's locale.
      ZNumericString(kTexts[i], 42, 10).ToCurrency(&result);
      EXPECT_EQ(result.cyVal.int64, kExpected[i]) << kTexts[i] << " in " << lcid;
    }
  }
  SetThreadLocale(lcidSaved);
  // The system's SetLocaleInfoW would change the user's settings for good.
  if (wexl_test::OnSystemLibrary()) return;
  OLECHAR saved[16] = {};
  GetLocaleInfoW(1033, LOCALE_SNEGATIVESIGN, saved, 16);
  ASSERT_TRUE(SetLocaleInfoW(1033, LOCALE_SNEGATIVESIGN, OLESTR("9")));
  ASSERT_TRUE(SetThreadLocale(1033));
  COleVariant result;
  ZNumericString("95", 42, 10).ToCurrency(&result);
  // The sign and the locale are put back before the result is checked.
  SetLocaleInfoW(1033, LOCALE_SNEGATIVESIGN, saved);
  SetThreadLocale(lcidSaved);
  EXPECT_EQ(result.cyVal.int64, 950000);
}

// A value in the CY range becomes its currency without any text, so without the heap; one
// outside it takes the text to be refused.
TEST(CalcNumericStringTest, ToCurrencyInTheRangeAllocatesNothing) {
  if (!wexlcalc_test::AllocationsAreCounted()) {
    GTEST_SKIP() << "the library's allocations cannot be counted here";
  }
  // The fifth decimal is rounded before the range is judged: -922337203685477.58074 comes down to
  // the limit and still needs no text, and 0.00005 becomes one unit.
  for (const char* pszText :
       {"12345.6789", "-0", "922337203685477.5807", "-922337203685477.58074", "0.00005"}) {
    // Built before the count is taken, so only the conversion is measured.
    const ZNumericString n(pszText, 42, 10);
    // A plain VARIANT needs no clearing afterwards, because a currency value owns no memory.
    VARIANT result;
    VariantInit(&result);
    const long nStart = wexlcalc_test::AllocationCount();
    n.ToCurrency(&result);
    EXPECT_EQ(wexlcalc_test::AllocationCount() - nStart, 0) << pszText;
    EXPECT_EQ(result.vt, VT_CY) << pszText;
  }
}

namespace {

// Runs f; true when it returned or threw a ZErr* (deleted here). Any other exception leaves
// it and fails the test.
template <class F>
bool ReturnsOrZErr(F&& f) {
  try {
    f();
  } catch (ZErr* pErr) {
    delete pErr;
  }
  return true;
}

// Every entry point with the extreme precisions and scales a caller can give (the scale is
// never checked, and the fields are public): each returns or fails with a ZErr*, never
// another exception, and never reads or writes outside the number.
TEST(CalcNumericStringTest, ExtremePrecisionsAndScalesFailOnlyWithZErr) {
  const int kScales[] = {INT_MIN, INT_MIN + 1, -1000000, -84,        -43,         -42,    -41,
                         -1,      0,           1,        4,          10,          41,     42,
                         43,      84,          1000000,  0x3FFFFFFF, INT_MAX - 1, INT_MAX};
  const int kPrecisions[] = {0, 1, 19, 41, 42};
  const int kFields[] = {INT_MIN, -1, 43, 100, INT_MAX};  // precisions only the fields hold
  const char* kTexts[] = {
      "0", "-0", "1", "-12.5", "0.00000000005", "", "99999999999999999999999999999999.9999999999"};
  for (int nScale : kScales) {
    for (int nPrecision : kPrecisions) {
      for (const char* pszText : kTexts) {
        SCOPED_TRACE(std::to_string(nPrecision) + " " + std::to_string(nScale) + " " + pszText);
        ZNumericString n;
        ReturnsOrZErr([&] { n = ZNumericString(pszText, nPrecision, nScale); });
        for (BOOL bLead : {FALSE, TRUE}) {
          for (BOOL bKeep : {FALSE, TRUE}) {
            ReturnsOrZErr([&] { n.ToString(bLead, bKeep); });
          }
        }
        ReturnsOrZErr([&] {
          VARIANT v;
          VariantInit(&v);
          n.ToCurrency(&v);
        });
        for (int nOther : kScales) {
          ZNumericString m = n;
          ReturnsOrZErr([&] { m.Scale(nPrecision, nOther, TRUE); });
          ReturnsOrZErr([&] { m.ToString(FALSE, FALSE); });
          m = n;
          ReturnsOrZErr([&] { m.LeftShift(nOther, nPrecision); });
          m = n;
          ReturnsOrZErr([&] { m.RightShift(nOther, nOther); });
        }
        ZNumericString c = n;
        ReturnsOrZErr([&] { c.Compact(); });
        ReturnsOrZErr([&] { c.ToString(TRUE, TRUE); });
        ZNumericString same;
        ReturnsOrZErr([&] { same = ZNumericString("3", nPrecision, nScale); });
        for (int nOp = 0; nOp < 4; ++nOp) {
          ZNumericString left = n;
          ZNumericString right = same;
          ReturnsOrZErr([&] {
            if (nOp == 0) left.AddSubtract(&right, FALSE);
            if (nOp == 1) left.AddSubtract(&right, TRUE);
            if (nOp == 2) left.Multiply(&right);
            if (nOp == 3) left.Divide(&right);
          });
        }
        for (int nField : kFields) {
          ZNumericString f = n;
          f.m_nPrecision = nField;
          for (BOOL bLead : {FALSE, TRUE}) {
            for (BOOL bKeep : {FALSE, TRUE}) {
              ReturnsOrZErr([&] { f.ToString(bLead, bKeep); });
            }
          }
          ReturnsOrZErr([&] {
            VARIANT v;
            VariantInit(&v);
            f.ToCurrency(&v);
          });
          ReturnsOrZErr([&] { f.Scale(42, 10, TRUE); });
        }
      }
    }
  }
}

// Precisions, limits and scales set by hand outside the store reach the arithmetic and the
// shifts: they stay inside the 42 bytes and inside an int. A precision of INT_MAX had
// AddSubtract read words 2 GB past the number, 43 had it and the long division write past the
// store, and a limit or scale at the ends of the int range overflowed.
TEST(CalcNumericStringTest, FieldsOutsideTheStoreInTheArithmetic) {
  const char kOverflow[] = "ZUtlCalc::AddSubtract: Data Overflow";
  const char kBadPrecision[] = "ZNumericString::Scale: Invalid Precision and scale values.";
  for (int nPrecision : {43, 100, INT_MAX}) {
    SCOPED_TRACE(nPrecision);
    ZNumericString a = Make(std::string(42, '9'), 0), b = Make("1", 0);
    a.m_nPrecision = b.m_nPrecision = nPrecision;
    EXPECT_EQ(ErrorOf([&] { a.AddSubtract(&b, FALSE); }), kOverflow);
    a = Make("12", 0), b = Make("3", 0);
    a.m_nPrecision = b.m_nPrecision = nPrecision;
    EXPECT_EQ(ErrorOf([&] { a.AddSubtract(&b, FALSE); }), "");
    EXPECT_EQ(a.m_digits[0], 5);
    EXPECT_EQ(ErrorOf([&] { a.AddSubtract(&b, TRUE); }), "");
    EXPECT_EQ(a.m_digits[0], 2);
    EXPECT_EQ(a.m_nPrecision, nPrecision);
    b = Make("3", 0);
    EXPECT_EQ(ErrorOf([&] { a.Divide(&b); }), kBadPrecision);
  }
  for (int nPrecision : {-1, INT_MIN}) {
    ZNumericString a = Make("12", 0), b = Make("3", 0);
    a.m_nPrecision = b.m_nPrecision = nPrecision;
    EXPECT_EQ(ErrorOf([&] { a.AddSubtract(&b, FALSE); }), "") << nPrecision;
    EXPECT_EQ(ErrorOf([&] { a.AddSubtract(&b, TRUE); }), "") << nPrecision;
  }
  // The digit steps: a source precision of 43 wrote position 42, a destination's of INT_MAX
  // cleared 2 GB, a position of -1 carried into the byte below the store.
  ZNumericString src = Make(std::string(42, '5'), 0), dst;
  src.m_nPrecision = 43;
  dst.m_nPrecision = INT_MAX;
  EXPECT_EQ(ZNumericString::MultiplyByDigit(2, src, &dst), 1);
  EXPECT_EQ(dst.m_digits[0], 0);
  EXPECT_EQ(dst.m_digits[1], 1);
  EXPECT_EQ(dst.m_digits[41], 1);
  src.m_nPrecision = -1;
  EXPECT_EQ(ZNumericString::MultiplyByDigit(2, src, nullptr), 0);
  ZNumericString nines = Make(std::string(42, '9'), 0);
  nines.m_nPrecision = 43;
  EXPECT_EQ(nines.PropagateCarry(1, 0), 1);
  EXPECT_EQ(nines.m_digits[41], 0);
  ZNumericString n = Make("5", 0);
  EXPECT_EQ(n.PropagateCarry(1, -1), 1);
  EXPECT_EQ(Digits(n), "5");
  n = Make("1", 0);
  EXPECT_EQ(ErrorOf([&] { n.LeftShift(1, INT_MIN); }), kLeftShift);
  n = Make("10", 0);
  EXPECT_EQ(n.RightShift(1, INT_MAX), 0);
  EXPECT_EQ(Digits(n), "01");
  // Scales are not checked: at the ends of the int range they wrap.
  n = Make("5000", INT_MIN + 1);
  n.Compact();
  EXPECT_EQ(n.m_nScale, INT_MAX - 1);
  for (int nScale : {INT_MAX, INT_MIN}) {
    ZNumericString a = Make("125", nScale), b = Make("3", nScale);
    a.m_digits[1] = 10;  // the digit store's road
    EXPECT_TRUE(ReturnsOrZErr([&] { a.Divide(&b); }));
    a = Make("125", nScale), b = Make("3", 0);
    a.m_digits[1] = 10;
    EXPECT_TRUE(ReturnsOrZErr([&] { a.Divide(&b); }));
  }
}

// A text the scale makes longer than a ZString can be is refused with the calculator's error.
TEST(CalcNumericStringTest, ATextBeyondAnyLengthIsRefusedWithTheCalculatorsError) {
  const std::string kError = "ZNumericString::ToString: Invalid Precision and scale values.";
  EXPECT_EQ(ErrorOf([] { ZNumericString("0", 42, INT_MAX).ToString(FALSE, TRUE); }), kError);
  EXPECT_EQ(ErrorOf([] { ZNumericString("0", 42, INT_MIN).ToString(TRUE, FALSE); }), kError);
  ZNumericString n("0", 42, INT_MAX);
  EXPECT_EQ(std::string(n.ToString(FALSE, FALSE)), "0.0") << "the usual form is short";
  ZNumericString wide("0", 42, 100000);
  EXPECT_EQ(wide.ToString(FALSE, TRUE).GetLength(), 100002);
}

}  // namespace
