// Texts of any length and shape get a defined HRESULT: thousands of digits, exponents of
// hundreds of digits, null texts, and digit buffers shorter than the number.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::Bstr;
using wexl_test::Ole;
using wexl_test::Show;

constexpr LCID kEnUs = 1033;
// Asks for the locale's system settings, so separators customised by the user running the tests
// cannot change the results.
constexpr ULONG kFixed = LOCALE_NOUSEROVERRIDE;

// Appends the whole unit n times, so ten digits repeated 500 times make 5000 characters.
std::u16string Repeat(const char16_t* unit, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Expected HRESULTs for one text, in the order the readers are called below: LONG, double, CY,
// DECIMAL.
struct Outcome {
  HRESULT i4, r8, cy, dec;
};

TEST(LongTexts, GetADefinedResultForEveryType) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 overflows on long fraction texts and reads huge exponents",
      [&] {
        const std::u16string many = Repeat(u"1234567890", 500);
        // Long does not by itself mean overflow. Leading zeros, in the number or in its exponent,
        // add nothing, so 1e0...01 is simply 10. A huge negative exponent is accepted as a tiny
        // number, while a huge positive one overflows. Trailing group separators are accepted, but
        // a lone sign or repeated currency signs are a type mismatch.
        struct {
          std::u16string text;
          Outcome want;
        } cases[] = {
            {many, {DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW}},
            {u"0." + many, {S_OK, S_OK, S_OK, S_OK}},
            {u"0." + Repeat(u"0", 5000) + u"1", {S_OK, S_OK, S_OK, S_OK}},
            {u"1e" + Repeat(u"9", 500),
             {DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW}},
            {u"1e-" + Repeat(u"9", 500), {S_OK, S_OK, S_OK, S_OK}},
            {u"1e" + Repeat(u"0", 500) + u"1", {S_OK, S_OK, S_OK, S_OK}},
            {Repeat(u"0", 5000) + u"7", {S_OK, S_OK, S_OK, S_OK}},
            {Repeat(u" ", 5000) + u"-",
             {DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH}},
            {u"1" + Repeat(u",", 5000), {S_OK, S_OK, S_OK, S_OK}},
            {u"&H" + Repeat(u"F", 100),
             {DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW, DISP_E_OVERFLOW}},
            {Repeat(u"$", 3) + u"1",
             {DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH, DISP_E_TYPEMISMATCH}},
        };
        for (const auto& c : cases) {
          // Twenty characters are enough to recognise the row in a failure message without
          // printing thousands.
          const std::string shown = Show(c.text.substr(0, 20)) + "...";
          // The outputs are not examined here; the next test checks values for a long fraction.
          LONG i4;
          double r8;
          CY cy;
          DECIMAL dec;
          EXPECT_EQ(c.want.i4, VarI4FromStr(Ole(c.text), kEnUs, kFixed, &i4)) << shown;
          EXPECT_EQ(c.want.r8, VarR8FromStr(Ole(c.text), kEnUs, kFixed, &r8)) << shown;
          EXPECT_EQ(c.want.cy, VarCyFromStr(Ole(c.text), kEnUs, kFixed, &cy)) << shown;
          EXPECT_EQ(c.want.dec, VarDecFromStr(Ole(c.text), kEnUs, kFixed, &dec)) << shown;
        }
      });
}

TEST(LongTexts, ThousandsOfFractionDigitsStillRoundCorrectly) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 gives 0 or overflows for thousands of fraction digits", [&] {
        // 0.1234567890... to 5000 digits: the double nearest to it, CY 0.1235, DECIMAL 28 decimals.
        const std::u16string text = u"0." + Repeat(u"1234567890", 500);
        double r8 = 0;
        ASSERT_EQ(S_OK, VarR8FromStr(Ole(text), kEnUs, kFixed, &r8));
        EXPECT_EQ(0.12345678901234568, r8);
        CY cy;
        ASSERT_EQ(S_OK, VarCyFromStr(Ole(text), kEnUs, kFixed, &cy));
        // CY counts ten-thousandths: 0.12345... is 1234.5... units, which rounds to 1235.
        EXPECT_EQ(1235, cy.int64);
        DECIMAL dec;
        ASSERT_EQ(S_OK, VarDecFromStr(Ole(text), kEnUs, kFixed, &dec));
        Bstr printed;
        ASSERT_EQ(S_OK, VarBstrFromDec(&dec, kEnUs, kFixed, &printed));
        // The 28th decimal is 8 and the digit after it is 9, so the last digit kept rounds up to
        // 9.
        EXPECT_EQ(u"0.1234567890123456789012345679", printed.str());
      });
}

// Collects the results first and compares them in one loop, so a reader added to the list is
// checked without further code.
TEST(NullTexts, AreATypeMismatchForEveryReader) {
  LONG i4;
  SHORT i2;
  CHAR i1;
  LONGLONG i8;
  BYTE ui1;
  USHORT ui2;
  ULONG ui4;
  ULONGLONG ui8;
  FLOAT r4;
  DOUBLE r8;
  CY cy;
  DECIMAL dec;
  DATE date;
  const HRESULT results[] = {
      VarI1FromStr(nullptr, kEnUs, 0, &i1),     VarI2FromStr(nullptr, kEnUs, 0, &i2),
      VarI4FromStr(nullptr, kEnUs, 0, &i4),     VarI8FromStr(nullptr, kEnUs, 0, &i8),
      VarUI1FromStr(nullptr, kEnUs, 0, &ui1),   VarUI2FromStr(nullptr, kEnUs, 0, &ui2),
      VarUI4FromStr(nullptr, kEnUs, 0, &ui4),   VarUI8FromStr(nullptr, kEnUs, 0, &ui8),
      VarR4FromStr(nullptr, kEnUs, 0, &r4),     VarR8FromStr(nullptr, kEnUs, 0, &r8),
      VarCyFromStr(nullptr, kEnUs, 0, &cy),     VarDecFromStr(nullptr, kEnUs, 0, &dec),
      VarDateFromStr(nullptr, kEnUs, 0, &date),
  };
  for (HRESULT hr : results) EXPECT_EQ(DISP_E_TYPEMISMATCH, hr);
}

TEST(ParseNum, NeverWritesMoreDigitsThanCDig) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 counts nPwr10 differently once cDig is full", [&] {
        // 200 repeats of nine digits give 1800 integer digits. The fraction digit and the negative
        // exponent follow, so both the dropped digits and the exponent affect nPwr10.
        const std::u16string text = Repeat(u"987654321", 200) + u".5e-10";
        for (INT room : {1, 3, 30}) {
          BYTE digits[64];
          // Decimal digits are 0..9, so a byte that is no longer 0xEE has been written. The buffer
          // is larger than the largest room, which leaves guard bytes to inspect in each round.
          std::memset(digits, 0xEE, sizeof(digits));
          NUMPARSE np;
          std::memset(&np, 0, sizeof(np));
          // On input cDig is the space in the digit buffer; on return it is the number of digits
          // stored.
          np.cDig = room;
          np.dwInFlags = NUMPRS_STD;
          ASSERT_EQ(S_OK, VarParseNumFromStr(Ole(text), kEnUs, kFixed, &np, digits)) << room;
          EXPECT_EQ(room, np.cDig);
          // The full text must be consumed, including the digits that found no room.
          EXPECT_EQ(static_cast<INT>(text.size()), np.cchUsed);
          EXPECT_NE(0u, np.dwOutFlags & NUMPRS_INEXACT);
          // Digits that were not stored are made up for by the power of ten: with room for 3, 1800
          // - 3 - 10 = 1787.
          EXPECT_EQ(1800 - room - 10, np.nPwr10);  // 1800 integer digits, then e-10
          EXPECT_EQ(9, digits[0]);
          for (size_t i = static_cast<size_t>(room); i < sizeof(digits); ++i) {
            ASSERT_EQ(0xEE, digits[i]) << "room " << room << " byte " << i;
          }
        }
      });
}

}  // namespace
