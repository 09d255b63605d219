// Our layer's rules where the platform's own behaviour is not pinned down: the calling
// thread's locale, CY and DECIMAL rounding on decimal digits, doubles, negative zero and
// dates. On Windows these tests show where the system library differs.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::Bstr;
using wexl_test::Ole;
using wexl_test::ScopedThreadLocale;
using wexl_test::SetBstr;
using wexl_test::Show;
using wexl_test::Text;
using wexl_test::Variant;

constexpr LCID kEnUs = 1033;
constexpr LCID kDeDe = 1031;
// Leaves out the user's own locale settings. Tests that need those settings pass 0 for the flags
// instead.
constexpr ULONG kFixed = LOCALE_NOUSEROVERRIDE;

TEST(LocaleOfChangeType, FollowsTheCallingThread) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnSystemLibrary(),
      "the system's VariantChangeType follows the user default locale, not the thread's", [&] {
        // German reads the comma as the decimal separator, so the text below is one and a half
        // here and fifteen in the en-US thread.
        ScopedThreadLocale german(kDeDe);
        Variant src, dst;
        SetBstr(&src, u"1,5");
        ASSERT_EQ(S_OK, VariantChangeType(&dst, &src, 0, VT_R8));
        EXPECT_EQ(1.5, dst->dblVal);
        double dblInOtherThread = 0;
        // The new thread sets its own locale before converting the same source. The immediate join
        // means that the two threads do not use src at the same time and that the result is
        // written before it is read.
        std::thread([&] {
          SetThreadLocale(kEnUs);
          Variant d;
          VariantChangeType(&d, &src, 0, VT_R8);  // "," groups thousands in en-US
          dblInOtherThread = d->dblVal;
        }).join();
        EXPECT_EQ(15.0, dblInOtherThread);
        // Converts again to show that the locale set in the other thread did not reach this one.
        ASSERT_EQ(S_OK, VariantChangeType(&dst, &src, 0, VT_R8));
        EXPECT_EQ(1.5, dst->dblVal);
      });
}

// Sets entries of the user default locale for a scope, as SetLocaleInfo does on Windows.
class ScopedUserLocale {
 public:
  // Saves the present value before replacing it. A failed replacement is recorded as a test
  // failure, but the test goes on.
  ScopedUserLocale(LCTYPE type, const char16_t* value) : m_type(type) {
    OLECHAR buf[32];
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 32);
    // The returned length counts the terminating NUL, which is left out of the saved text.
    m_saved = n > 0 ? Text(buf, static_cast<size_t>(n - 1)) : u"";
    EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, type, Ole(value)));
  }
  // A copy would restore the setting a second time, at the end of its own scope, so copying is
  // ruled out.
  ScopedUserLocale(const ScopedUserLocale&) = delete;
  ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;
  // Runs also when an ASSERT leaves the test body early, so the changed setting does not carry
  // over into later tests.
  ~ScopedUserLocale() { SetLocaleInfoW(LOCALE_USER_DEFAULT, m_type, Ole(m_saved)); }

 private:
  LCTYPE m_type;
  std::u16string m_saved;
};

TEST(CustomisedLocale, MultiCharacterSeparatorsReadAndWriteWhole) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 reads only the first character of a customised separator",
      [&] {
        // Both settings are in force until the lambda ends. The calls below pass
        // LOCALE_USER_DEFAULT with flags 0, which lets the customised values take part.
        ScopedUserLocale decimal(LOCALE_SDECIMAL, u"<>");
        ScopedUserLocale thousands(LOCALE_STHOUSAND, u"ab");  // only its first character counts
        double d = 0;
        EXPECT_EQ(S_OK, VarR8FromStr(Ole(u"1a000<>5"), LOCALE_USER_DEFAULT, 0, &d));
        EXPECT_EQ(1000.5, d);
        // Half of the two-character decimal separator is not a separator, so the text is no
        // number.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VarR8FromStr(Ole(u"1<5"), LOCALE_USER_DEFAULT, 0, &d));
        // After the "a" is taken as the group separator, the "b" is left over as an unknown
        // character.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VarR8FromStr(Ole(u"1ab000"), LOCALE_USER_DEFAULT, 0, &d));
        Bstr r8, cy;
        ASSERT_EQ(S_OK, VarBstrFromR8(-0.25, LOCALE_USER_DEFAULT, 0, &r8));
        EXPECT_EQ(u"-0<>25", r8.str());
        CY value;
        // CY holds ten-thousandths, so 15000 is 1.5.
        value.int64 = 15000;
        ASSERT_EQ(S_OK, VarBstrFromCy(value, LOCALE_USER_DEFAULT, 0, &cy));
        EXPECT_EQ(u"1<>5", cy.str());
        // The system's own values stay in reach.
        Bstr fixed;
        // The same number and locale with kFixed must not show the customised separator.
        ASSERT_EQ(S_OK, VarBstrFromR8(-0.25, GetUserDefaultLCID(), kFixed, &fixed));
        EXPECT_NE(u"-0<>25", fixed.str());
      });
}

// The digit text decides the rounding, not a double near it: 0.00015 is 1.5 units and goes to 2,
// and 0.00025 is 2.5 units and also goes to 2. At the upper limit, a tie between 5807 and 5808
// goes to the even 5808, which no longer fits, so the result is an overflow. The lowest value is
// written as a subtraction because its digits alone exceed LONGLONG.
TEST(CurrencyFromText, RoundsHalfToEvenOnTheDigits) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(),
      "Wine 8.0 reads text to CY through a double and overflows at the CY limits", [&] {
        struct {
          const char16_t* text;
          HRESULT hr;
          LONGLONG int64;
        } cases[] = {
            {u"0.00005", S_OK, 0},
            {u"0.00015", S_OK, 2},
            {u"0.00025", S_OK, 2},
            {u"0.000051", S_OK, 1},
            {u"-0.00015", S_OK, -2},
            {u"1.23456789", S_OK, 12346},
            {u"0.0000499999999999999999999999999999", S_OK, 0},
            {u"922337203685477.5807", S_OK, 9223372036854775807LL},
            {u"922337203685477.58074999", S_OK, 9223372036854775807LL},
            {u"922337203685477.58075", DISP_E_OVERFLOW, 0},
            {u"-922337203685477.5808", S_OK, -9223372036854775807LL - 1},
            {u"-922337203685477.58085", S_OK, -9223372036854775807LL - 1},  // tie: 5808 is even
            {u"-922337203685477.580850001", DISP_E_OVERFLOW, 0},
            {u"1e-400", S_OK, 0},
        };
        for (const auto& c : cases) {
          CY cy;
          // A marker that matches no expected result: after a refusal it must still be there.
          cy.int64 = 77;
          EXPECT_EQ(c.hr, VarCyFromStr(Ole(c.text), kEnUs, kFixed, &cy)) << Show(c.text);
          EXPECT_EQ(c.hr == S_OK ? c.int64 : 77, cy.int64) << Show(c.text);
        }
      });
}

// A DECIMAL is a 96-bit integer with a scale of 0 to 28, and the integer's largest value is
// 79228162514264337593543950335. When rounding at 28 decimals would pass that limit, one more
// decimal is given up: 7.92281625142643375935439503355 ends as ...5034 with scale 27. If there is
// no decimal left to give up, the result is an overflow.
TEST(DecimalFromText, RoundsFractionDigitsThatDoNotFit) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 overflows where fraction digits do not fit a DECIMAL", [&] {
        struct {
          const char16_t* text;
          HRESULT hr;
          const char16_t* printed;  // VarBstrFromDec of the result
          // Checked apart from the text, because it shows that trailing zeros are removed:
          // 1.000...01 rounds to 1 with scale 0, not to 1 with 28 zeros.
          int scale;
        } cases[] = {
            {u"7.9228162514264337593543950335", S_OK, u"7.9228162514264337593543950335", 28},
            {u"79228162514264337593543950335", S_OK, u"79228162514264337593543950335", 0},
            {u"79228162514264337593543950336", DISP_E_OVERFLOW, nullptr, 0},
            {u"79228162514264337593543950335.5", DISP_E_OVERFLOW, nullptr, 0},  // rounds beyond
            {u"79228162514264337593543950334.5", S_OK, u"79228162514264337593543950334", 0},
            {u"7.92281625142643375935439503355", S_OK, u"7.922816251426433759354395034", 27},
            {u"0.00000000000000000000000000005", S_OK, u"0", 0},  // 29th decimal: tie to even
            {u"0.00000000000000000000000000015", S_OK, u"0.0000000000000000000000000002", 28},
            {u"0.000000000000000000000000000051", S_OK, u"0.0000000000000000000000000001", 28},
            {u"1.00000000000000000000000000000000001", S_OK, u"1", 0},
            {u"-0.000000000000000000000000000001", S_OK, u"0", 0},
        };
        for (const auto& c : cases) {
          DECIMAL d;
          std::memset(&d, 0, sizeof(d));
          EXPECT_EQ(c.hr, VarDecFromStr(Ole(c.text), kEnUs, kFixed, &d)) << Show(c.text);
          // A refused text leaves no number to print, and its row has a null expected text.
          if (c.hr != S_OK) continue;
          EXPECT_EQ(c.scale, d.scale) << Show(c.text);
          Bstr text;
          ASSERT_EQ(S_OK, VarBstrFromDec(&d, kEnUs, kFixed, &text));
          EXPECT_EQ(Show(c.printed), Show(text.str()));
        }
      });
}

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes down to the one with the
// even last bit; 9007199254740995 goes up for the same reason. Numbers too large for a double are
// refused, while 1e-400 is too small and quietly becomes 0.
TEST(DoubleFromText, IsCorrectlyRoundedAndRefusesOverflow) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(),
      "Wine 8.0 gives 0 for the smallest subnormal and overflows on the largest double", [&] {
        struct {
          const char16_t* text;
          HRESULT hr;
          double value;
        } cases[] = {
            {u"9007199254740993", S_OK, 9007199254740992.0},  // tie: to even
            {u"9007199254740995", S_OK, 9007199254740996.0},
            {u"2.2250738585072011e-308", S_OK, 2.2250738585072011e-308},
            {u"4.9406564584124654e-324", S_OK, 4.9406564584124654e-324},
            {u"1.7976931348623157e308", S_OK, 1.7976931348623157e308},
            {u"0.1", S_OK, 0.1},
            {u"123456789012345678901234567890", S_OK, 1.2345678901234568e29},
            {u"1e309", DISP_E_OVERFLOW, 0},
            {u"-1e309", DISP_E_OVERFLOW, 0},
            {u"1e-400", S_OK, 0.0},
        };
        for (const auto& c : cases) {
          double d = 77;
          EXPECT_EQ(c.hr, VarR8FromStr(Ole(c.text), kEnUs, kFixed, &d)) << Show(c.text);
          // An exact comparison on purpose: a neighbouring double would be a rounding error that a
          // tolerance would hide.
          EXPECT_EQ(c.hr == S_OK ? c.value : 77, d) << Show(c.text);
        }
      });
}

// Output has at most 15 significant digits, so 0.1 + 0.2 prints as 0.3, and 999999999999999.9,
// with 16 digits, rounds up to 1E+15. A small number stays in fixed form while its last digit is
// within the 15th decimal; beyond that the exponent form takes over. Infinities and NaN have no
// text and are refused.
TEST(DoubleToText, KeepsFixedFormWhileFifteenDecimalsSuffice) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 writes small doubles in exponent form and prints infinities",
      [&] {
        const double inf = std::numeric_limits<double>::infinity();
        struct {
          double value;
          HRESULT hr;
          const char16_t* text;
        } cases[] = {
            {1.234567e-9, S_OK, u"0.000000001234567"},  // 9 zeros + 6 more digits: 15 decimals
            {1.2345678e-9, S_OK, u"1.2345678E-09"},     // would need 16
            {1e-15, S_OK, u"0.000000000000001"},
            {1e-16, S_OK, u"1E-16"},
            {1e100, S_OK, u"1E+100"},
            {1.5e-100, S_OK, u"1.5E-100"},
            {-1.5e20, S_OK, u"-1.5E+20"},
            {-0.25, S_OK, u"-0.25"},
            {123456789012345678.0, S_OK, u"1.23456789012346E+17"},
            {999999999999999.9, S_OK, u"1E+15"},
            {0.1 + 0.2, S_OK, u"0.3"},
            {2.384185791015625e-07, S_OK, u"2.38418579101563E-07"},  // exact tie: away from zero
            {-0.0, S_OK, u"0"},
            {inf, DISP_E_TYPEMISMATCH, nullptr},
            {-inf, DISP_E_TYPEMISMATCH, nullptr},
            {std::numeric_limits<double>::quiet_NaN(), DISP_E_TYPEMISMATCH, nullptr},
        };
        for (const auto& c : cases) {
          Bstr text;
          EXPECT_EQ(c.hr, VarBstrFromR8(c.value, kEnUs, kFixed, &text)) << c.value;
          if (c.hr == S_OK) {
            EXPECT_EQ(Show(c.text), Show(text.str())) << c.value;
          } else {
            // A refused value must leave the string pointer null, so there is nothing for the
            // caller to free.
            EXPECT_EQ(nullptr, text.b);
          }
        }
      });
}

TEST(NegativeZero, PrintsAsZeroForEveryType) {
  Bstr r8, r4, dec;
  ASSERT_EQ(S_OK, VarBstrFromR8(-0.0, kEnUs, kFixed, &r8));
  ASSERT_EQ(S_OK, VarBstrFromR4(-0.0f, kEnUs, kFixed, &r4));
  // Builds a zero that still carries a sign and three decimals. Neither may show in the text: the
  // result is "0", not "-0.000".
  DECIMAL decMinusZero;
  std::memset(&decMinusZero, 0, sizeof(decMinusZero));
  decMinusZero.sign = DECIMAL_NEG;
  decMinusZero.scale = 3;
  ASSERT_EQ(S_OK, VarBstrFromDec(&decMinusZero, kEnUs, kFixed, &dec));
  EXPECT_EQ(u"0", r8.str());
  EXPECT_EQ(u"0", r4.str());
  EXPECT_EQ(u"0", dec.str());
}

// One row serves both directions: the date must print as the text, and the text must read back as
// the date.
struct DateCase {
  LCID lcid;
  DATE date;
  const char16_t* text;
};

// A part that is zero is left out of the text: 38686.0 prints without a time, and 0.5 prints
// without a date because its day number is 0. The last row is one second past midnight, which is
// enough to bring the time back.
TEST(DateText, UsesTheLocalesShortDateAndTimePatterns) {
  const DateCase cases[] = {
      {kEnUs, 38686.5, u"11/30/2005 12:00:00 PM"},
      {kDeDe, 38686.5, u"30.11.2005 12:00:00"},
      {1036, 38686.75, u"30/11/2005 18:00:00"},
      {2057, 38686.0, u"30/11/2005"},
      {1043, 38686.5, u"30-11-2005 12:00:00"},
      {1053, 38686.5, u"2005-11-30 12:00:00"},
      {kDeDe, 0.5, u"12:00:00"},
      {kEnUs, 38686.0 + 1.0 / 86400, u"11/30/2005 12:00:01 AM"},
  };
  for (const DateCase& c : cases) {
    Bstr text;
    ASSERT_EQ(S_OK, VarBstrFromDate(c.date, c.lcid, kFixed, &text)) << c.lcid;
    EXPECT_EQ(Show(c.text), Show(text.str())) << c.lcid;
    DATE back = -1;
    ASSERT_EQ(S_OK, VarDateFromStr(Ole(c.text), c.lcid, kFixed, &back)) << Show(c.text);
    // One second is 1/86400 of a day, which has no exact binary form, so the comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(c.date, back) << Show(c.text);
  }
}

TEST(DateText, ReadsTheNeutralFormInEveryLocaleButNotWithT) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 reads dates by its own rules", [&] {
        // The locales order day, month and year differently, yet the year-first form must give the
        // same DATE in these nine. The 1753 date adds a negative value to the check.
        for (LCID lcid : {1033u, 2057u, 1031u, 1036u, 1034u, 1045u, 1043u, 1053u, 127u}) {
          DATE d = -1;
          EXPECT_EQ(S_OK, VarDateFromStr(Ole(u"2005-11-30 12:00:00"), lcid, kFixed, &d)) << lcid;
          EXPECT_EQ(38686.5, d) << lcid;
          EXPECT_EQ(S_OK, VarDateFromStr(Ole(u"1753-01-01 00:00:00"), lcid, kFixed, &d)) << lcid;
          EXPECT_EQ(-53688.0, d) << lcid;
          // The successful reads above changed d, so it is set again before checking that the
          // refusal leaves it alone.
          d = 5;
          EXPECT_EQ(DISP_E_TYPEMISMATCH,
                    VarDateFromStr(Ole(u"2005-11-30T12:00:00"), lcid, kFixed, &d))
              << lcid;
          EXPECT_EQ(5, d);
        }
      });
}

TEST(DateText, RefusesWhatIsNoDate) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 reads dates by its own rules", [&] {
        // Some rows have the right shape but name no real moment: 29 February in a common year, 31
        // April, minute 60, hour 25. Others contradict themselves, as 13:00 PM does, or fall
        // before year 100. The rest are incomplete, hold no date, or carry something extra after a
        // valid one, such as a second time.
        const char16_t* bad[] = {u"",
                                 u"   ",
                                 u"2005-02-29",
                                 u"2005-13-01",
                                 u"31.04.2005",
                                 u"12:60:00",
                                 u"25:00:00",
                                 u"13:00:00 PM",
                                 u"0099-01-01",
                                 u"2005-11-30 x",
                                 u"2005/11",
                                 u"tomorrow",
                                 u"2005-11-30 12:00:00 12:00:00"};
        for (const char16_t* text : bad) {
          DATE d = 5;
          // German puts the day first, so 31.04.2005 is read as 31 April and refused for its day.
          EXPECT_EQ(DISP_E_TYPEMISMATCH, VarDateFromStr(Ole(text), kDeDe, kFixed, &d))
              << Show(text);
          EXPECT_EQ(5, d);
        }
        DATE d = 5;
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VarDateFromStr(nullptr, kDeDe, kFixed, &d));
        Bstr text;
        // These are the first whole days outside the calendar on either side. Printing reports
        // them as an invalid argument, unlike reading, which answers unusable text with a type
        // mismatch.
        EXPECT_EQ(E_INVALIDARG, VarBstrFromDate(2958466.0, kEnUs, kFixed, &text));
        EXPECT_EQ(E_INVALIDARG, VarBstrFromDate(-657435.0, kEnUs, kFixed, &text));
      });
}

}  // namespace
