#include "wexlcalc/ln_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/oleaut_test_util.h"
#include "runtime/zerr_test_util.h"
#include "wexlcalc/zerr.h"

namespace {

// English separates decimals with "." and German with ",", so a loop over both runs the
// conversions once without a swap and once with one.
constexpr LCID kEnUs = 1033;
constexpr LCID kDeDe = 1031;

// Runs the test body in a given thread locale and puts the old one back.
class LnStringTest : public ::testing::Test {
 protected:
  void SetUp() override { m_lcidSaved = GetThreadLocale(); }
  void TearDown() override { SetThreadLocale(m_lcidSaved); }
  // A failed ASSERT_TRUE returns from this helper, not from the test that called it.
  static void Use(LCID lcid) { ASSERT_TRUE(SetThreadLocale(lcid)); }

  LCID m_lcidSaved = 0;
};

// A decimal separator set for one test on the given locale, restored afterwards.
class SeparatorOverride {
 public:
  // Whether the new separator took effect is judged by reading it back, not by the result of
  // SetLocaleInfoW; Applied() reports the outcome.
  SeparatorOverride(LCID lcid, const OLECHAR* pszSeparator) : m_lcid(lcid) {
    OLECHAR saved[16] = {};
    GetLocaleInfoW(lcid, LOCALE_SDECIMAL, saved, 16);
    m_saved = saved;
    SetLocaleInfoW(lcid, LOCALE_SDECIMAL, pszSeparator);
    OLECHAR now[16] = {};
    GetLocaleInfoW(lcid, LOCALE_SDECIMAL, now, 16);
    m_bApplied = std::basic_string<OLECHAR>(now) == pszSeparator;
  }
  ~SeparatorOverride() { SetLocaleInfoW(m_lcid, LOCALE_SDECIMAL, m_saved.c_str()); }
  bool Applied() const { return m_bApplied; }

 private:
  LCID m_lcid;
  std::basic_string<OLECHAR> m_saved;
  bool m_bApplied = false;
};

// Runs f, which must throw the "Input Value" error of pszOperation; returns its status.
template <class F>
HRESULT InputValueStatus(const char* pszOperation, F&& f) {
  const ZErrCaught caught = CatchZErr(f);
  if (!caught.bThrown) {
    ADD_FAILURE() << pszOperation << ": no error";
    // ADD_FAILURE does not end the function, so a value is still needed; S_OK differs from the
    // failure codes the tests expect.
    return S_OK;
  }
  EXPECT_EQ(caught.nCode, ZErr::kCalcError);
  EXPECT_EQ(caught.strOperation, pszOperation);
  EXPECT_EQ(caught.strMessage, "Input Value");
  return caught.hrStatus;
}

// Builds a currency from its raw integer, which counts ten-thousandths: 15000 is 1.5.
CY Cy(LONGLONG n) {
  CY cy;
  cy.int64 = n;
  return cy;
}

// The value is lo divided by ten to the power of scale: Dec(1500, 3) is 1.500. The upper 32 bits
// of the number stay zero from the initializer.
DECIMAL Dec(ULONGLONG lo, BYTE scale, bool bNegative = false) {
  DECIMAL d = {};
  d.Lo64 = lo;
  d.scale = scale;
  d.sign = bNegative ? DECIMAL_NEG : 0;
  return d;
}

TEST_F(LnStringTest, ValuesWriteTheSameTextInEveryLocale) {
  for (LCID lcid : {kEnUs, kDeDe}) {
    Use(lcid);
    SCOPED_TRACE(lcid);
    EXPECT_EQ(UtlLongToLnString(1234), "1234");
    // Written as a subtraction because 2147483648 on its own does not fit a 32-bit integer.
    EXPECT_EQ(UtlLongToLnString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(UtlDoubleToLnString(1234.5), "1234.5");
    EXPECT_EQ(UtlDoubleToLnString(-0.25), "-0.25");
    // A large double comes out of the variant conversion in exponent form, and the writer leaves
    // that form alone.
    EXPECT_EQ(UtlDoubleToLnString(1e15), "1E+15");
    EXPECT_EQ(UtlCurrencyToLnString(Cy(15000)), "1.5");
    EXPECT_EQ(UtlCurrencyToLnString(Cy(-9)), "-0.0009");
    EXPECT_EQ(UtlCurrencyToLnString(Cy(INT64_MAX)), "922337203685477.5807");
    EXPECT_EQ(UtlDecimalToLnString(Dec(1500, 3)), "1.5");
    EXPECT_EQ(UtlDecimalToLnString(Dec(15, 1, true)), "-1.5");
    // OLE dates count days from 1899-12-30, and the fraction .5 is noon.
    EXPECT_EQ(UtlDateToLnString(38686.5), "2005-11-30 12:00:00");
  }
}

TEST_F(LnStringTest, TextsReadTheSameValueInEveryLocale) {
  for (LCID lcid : {kEnUs, kDeDe}) {
    Use(lcid);
    SCOPED_TRACE(lcid);
    EXPECT_EQ(UtlLnStringToLong("-42"), -42);
    EXPECT_EQ(UtlLnStringToDouble("1234.5"), 1234.5);
    EXPECT_EQ(UtlLnStringToDouble("  2.5  "), 2.5);
    EXPECT_EQ(UtlLnStringToDouble(nullptr), 0.0);
    EXPECT_EQ(UtlLnStringToDouble(""), 0.0);
    EXPECT_EQ(UtlLnStringToDouble(" \t "), 0.0);
    EXPECT_EQ(UtlLnStringToCurrency("1.5").int64, 15000);
    // Rewritten to "0.0015", which is 15 ten-thousandths.
    EXPECT_EQ(UtlLnStringToCurrency("1.5E-3").int64, 15);
    EXPECT_EQ(UtlLnStringToCurrency("1.5E3").int64, 15000000);
    EXPECT_EQ(UtlLnStringToCurrency("-1.25E+2").int64, -1250000);
    EXPECT_EQ(UtlLnStringToCurrency("  1.5e3 ").int64, 15000000);
    EXPECT_EQ(UtlLnStringToCurrency("1E5").int64, 1000000000);  // the conversion reads it
    DECIMAL d = UtlLnStringToDecimal("-0.0009");
    // The digits, scale and sign are checked apart: 9 with scale 4 is 0.0009.
    EXPECT_EQ(d.Lo64, 9u);
    EXPECT_EQ(d.Hi32, 0u);
    EXPECT_EQ(d.scale, 4);
    EXPECT_EQ(d.sign, DECIMAL_NEG);
    EXPECT_EQ(UtlLnStringToDate("1753-01-01 00:00:00"), -53688.0);
    EXPECT_EQ(UtlLnStringToDate("2005-11-30 12:00:00"), 38686.5);
  }
}

TEST_F(LnStringTest, RefusedTextsRaiseInputValueWithTheStatus) {
  Use(kEnUs);
  EXPECT_EQ(InputValueStatus("UtlLnStringToLong", [] { UtlLnStringToLong("abc"); }),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(InputValueStatus("UtlLnStringToLong", [] { UtlLnStringToLong(nullptr); }),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(InputValueStatus("UtlLnStringToLong", [] { UtlLnStringToLong("2147483648"); }),
            DISP_E_OVERFLOW);
  EXPECT_EQ(InputValueStatus("UtlLnStringToDouble", [] { UtlLnStringToDouble("1.5x"); }),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(InputValueStatus("UtlLnStringToDouble", [] { UtlLnStringToDouble("1e999"); }),
            DISP_E_OVERFLOW);
  EXPECT_EQ(
      InputValueStatus("UtlLnStringToCurrency", [] { UtlLnStringToCurrency("922337203685478"); }),
      DISP_E_OVERFLOW);
  EXPECT_EQ(InputValueStatus("UtlLnStringToCurrency", [] { UtlLnStringToCurrency("9.9E20"); }),
            DISP_E_OVERFLOW);
  // A null text is the empty text: passed on unchanged, refused by the conversion.
  const HRESULT hrEmpty =
      InputValueStatus("UtlLnStringToCurrency", [] { UtlLnStringToCurrency(""); });
  EXPECT_EQ(InputValueStatus("UtlLnStringToCurrency", [] { UtlLnStringToCurrency(nullptr); }),
            hrEmpty);
  EXPECT_EQ(InputValueStatus("UtlLnStringToDecimal", [] { UtlLnStringToDecimal("--1"); }),
            DISP_E_TYPEMISMATCH);
  // Values without a text: our layer refuses them, the system library prints something.
  if (!wexl_test::OnSystemLibrary()) {
    EXPECT_EQ(InputValueStatus("UtlDoubleToLnString", [] { UtlDoubleToLnString(HUGE_VAL); }),
              DISP_E_TYPEMISMATCH);
  }
  // A DECIMAL no value has, refused on every system before the system's conversion sees it
  // (Wine's reads a scale of 29 and a stray sign bit, and writes past its buffer for 254).
  DECIMAL bad[3] = {Dec(1, 29), Dec(1, 254), Dec(1, 2)};
  bad[2].sign = 0x24;
  for (const DECIMAL& d : bad) {
    EXPECT_EQ(InputValueStatus("UtlDecimalToLnString", [&] { UtlDecimalToLnString(d); }),
              E_INVALIDARG);
  }
}

TEST_F(LnStringTest, HugeExponentsAndLongTextsAreRefusedCleanly) {
  Use(kEnUs);
  const std::string nines(400, '9');
  for (const std::string& text :
       {"1.5E" + nines, std::string("1.5E300"), std::string(300, '1') + ".5E-2"}) {
    EXPECT_EQ(
        InputValueStatus("UtlLnStringToCurrency", [&] { UtlLnStringToCurrency(text.c_str()); }),
        DISP_E_OVERFLOW)
        << text.substr(0, 12);
  }
  // A tiny exponent is no overflow: the value is read as its plain text would be, whose
  // expansion does not fit the work area (a long fraction alike).
  struct Tiny {
    std::string text;
    std::string plain;
  };
  const std::string z300(300, '0');
  const Tiny tiny[] = {
      {"1.5E-253", "0." + std::string(252, '0') + "15"},
      {"1.5E-252", "0." + std::string(251, '0') + "15"},
      {"-1.5E-" + nines, "0"},
      {"1." + std::string(300, '7') + "E0", "1." + std::string(300, '7')},
      {z300 + "1.5E2", "150"},
      {"1.5" + z300 + "E0", "1.5"},
      // Ties and what lies just above them, where the digits past the work area decide.
      {"0.5" + z300 + "E-4", "0.00005"},
      {"0.5" + z300 + "1E-4", "0.00005" + z300 + "1"},
      {"-2.5" + z300 + "1E-4", "-0.00025" + z300 + "1"},
      {"1.00015" + z300 + "E0", "1.00015"},
      // Exponents beyond ten million that the mantissa's zeros bring back into range.
      {"0." + std::string(10000005, '0') + "1E10000003", "0.001"},
      {"15" + std::string(10000005, '0') + ".5E-10000006", "1.5"},
  };
  for (const Tiny& t : tiny) {
    SCOPED_TRACE(t.text.substr(0, 24));
    EXPECT_EQ(UtlLnStringToCurrency(t.text.c_str()).int64,
              UtlLnStringToCurrency(t.plain.c_str()).int64);
  }
  EXPECT_EQ(UtlLnStringToCurrency("1.5E-253").int64, 0);
  EXPECT_EQ(UtlLnStringToCurrency("1E-300").int64, 0);
  EXPECT_EQ(UtlLnStringToCurrency(("1." + std::string(300, '7') + "E0").c_str()).int64, 17778);
  // Plain texts of any length go to the conversion, which refuses them or reads them.
  const std::string longDigits(100000, '1');
  EXPECT_EQ(InputValueStatus("UtlLnStringToLong", [&] { UtlLnStringToLong(longDigits.c_str()); }),
            DISP_E_OVERFLOW);
  const std::string zeros = "0." + std::string(5000, '0') + "1";
  EXPECT_EQ(UtlLnStringToDouble(zeros.c_str()), 0.0);
}

TEST_F(LnStringTest, SeparatorSwapReplacesEveryOccurrence) {
  struct Case {
    LCID lcid;
    const OLECHAR* separator;  // null: the locale's own
    const char* neutral;
    const char* local;
  };
  // With the separator ".," the replacement itself contains the point being searched for. The
  // round trip from "1.5" to "1.,5" and back holds because replaced text is not searched again.
  const Case cases[] = {
      {kDeDe, nullptr, "1.2.3", "1,2,3"},
      {kDeDe, nullptr, "1234.5", "1234,5"},
      {kEnUs, nullptr, "1.2.3", "1.2.3"},
      {kEnUs, OLESTR("::"), "1.5.", "1::5::"},  // several characters
      {kEnUs, OLESTR(".,"), "1.5", "1.,5"},     // the point inside the separator
      {kEnUs, OLESTR("\u00B7"), "0.5",
       "0\xC2\xB7"
       "5"},  // non-ASCII, as UTF-8
  };
  for (const Case& c : cases) {
    Use(c.lcid);
    // Declared inside the loop, so the destructor restores the separator before the next case
    // runs.
    std::unique_ptr<SeparatorOverride> over;
    if (c.separator != nullptr) {
      // The system's SetLocaleInfoW would change the user's settings for good.
      if (wexl_test::OnSystemLibrary()) continue;
      over.reset(new SeparatorOverride(c.lcid, c.separator));
      if (!over->Applied()) GTEST_SKIP() << "the platform keeps its separators";
    }
    ZString s(c.neutral);
    // Comparing addresses shows that the string is changed in place and the same object is
    // returned.
    EXPECT_EQ(&UtlConvertFromLnString(s), &s);
    EXPECT_EQ(s, c.local) << c.neutral;
    EXPECT_EQ(&UtlConvertToLnString(s), &s);
    EXPECT_EQ(s, c.neutral) << c.local;
  }
  // Every conversion travels through a several-character separator too, in either locale.
  if (wexl_test::OnSystemLibrary()) return;
  for (LCID lcid : {kEnUs, kDeDe}) {
    SCOPED_TRACE(lcid);
    Use(lcid);
    // Restored at the end of each pass, before the other locale is tried.
    SeparatorOverride over(lcid, OLESTR("::"));
    EXPECT_EQ(UtlDoubleToLnString(2.5), "2.5");
    EXPECT_EQ(UtlLnStringToDouble(" 2.5 "), 2.5);
    // The raw value divided by 10000 is -12345.6789.
    EXPECT_EQ(UtlCurrencyToLnString(Cy(-123456789)), "-12345.6789");
    EXPECT_EQ(UtlLnStringToCurrency("-12345.6789").int64, -123456789);
    EXPECT_EQ(UtlLnStringToCurrency("1.5E-3").int64, 15);
    EXPECT_EQ(UtlDecimalToLnString(Dec(1500, 3)), "1.5");
    EXPECT_EQ(UtlLnStringToDecimal("-0.0009").scale, 4);
    EXPECT_EQ(UtlLongToLnString(-7), "-7");
    EXPECT_EQ(UtlLnStringToLong("-7"), -7);
  }
}

TEST_F(LnStringTest, UnparsableDatesGiveZeroWithoutError) {
  Use(kDeDe);
  // The cast gives the list a single element type, which a bare nullptr among string literals
  // would prevent. "30.11.2005" has to give 0 although the thread's locale is German: the locale
  // does not widen the accepted forms.
  for (const char* text : {static_cast<const char*>(nullptr), "", "30.11.2005", "2005-13-01",
                           "2005-11-30T12:00:00", "abc"}) {
    EXPECT_EQ(UtlLnStringToDate(text), 0.0) << (text ? text : "null");
  }
  // In a negative OLE date the fraction still counts forward from midnight: -1 is 1899-12-29 and
  // .25 is 06:00.
  EXPECT_EQ(UtlDateToLnString(-1.25), "1899-12-29 06:00:00");
  EXPECT_EQ(UtlDateToLnString(1e9), "");  // past 9999-12-31
}

TEST_F(LnStringTest, EachThreadUsesItsOwnLocale) {
  Use(kEnUs);
  std::vector<std::string> texts(2);
  std::vector<double> values(2);
  std::thread german([&] {
    SetThreadLocale(kDeDe);
    ZString s("0.5");
    texts[0] = UtlConvertFromLnString(s).GetString();
    values[0] = UtlLnStringToDouble("1234.5");
  });
  // The join finishes the German conversions first, so a separator remembered for the whole
  // process would show up in the English results below. It also makes the vectors safe to read
  // here.
  german.join();
  ZString s("0.5");
  texts[1] = UtlConvertFromLnString(s).GetString();
  values[1] = UtlLnStringToDouble("1234.5");
  EXPECT_EQ(texts[0], "0,5");
  EXPECT_EQ(texts[1], "0.5");
  EXPECT_EQ(values[0], 1234.5);
  EXPECT_EQ(values[1], 1234.5);
}

}  // namespace
