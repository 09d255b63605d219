// Which type pairs VariantChangeTypeEx converts, by-reference sources, and what a failure
// leaves behind.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::SetBstr;
using wexl_test::Show;
using wexl_test::Text;
using wexl_test::Variant;

// Every number and date text expected here is an en-US one. The boolean cases are where other
// locales come in, so that words that follow the locale can be told from words that don't.
constexpr LCID kEnUs = 1033;
constexpr LCID kDeDe = 1031;

// The types that VT_EMPTY and VT_I4 must both convert to. The range up to VT_BSTR also takes in
// VT_EMPTY and VT_NULL, so converting a number to either of those is expected to succeed.
bool IsBasic(VARTYPE vt) {
  return vt <= VT_BSTR || vt == VT_BOOL || vt == VT_DECIMAL || (vt >= VT_I1 && vt <= VT_UINT);
}

// Types the converter knows but refuses as a target with DISP_E_TYPEMISMATCH, unless the source
// already has that type. A type in neither this set nor IsBasic is expected to give
// DISP_E_BADVARTYPE.
bool IsObjectLike(VARTYPE vt) {
  return vt == VT_DISPATCH || vt == VT_ERROR || vt == VT_VARIANT || vt == VT_UNKNOWN ||
         vt == VT_RECORD;
}

// Every target from 0 to 0x50 and a few composite ones, for sources that convert to all basic
// types (EMPTY, I4) or to their own type only (NULL, ERROR).
TEST(ChangeTypeMatrix, SourcesOfEachKindAgainstEveryTarget) {
  struct {
    VARTYPE vt;
    bool bToAllBasic;
  } sources[] = {{VT_EMPTY, true}, {VT_I4, true}, {VT_NULL, false}, {VT_ERROR, false}};
  std::vector<VARTYPE> targets;
  for (VARTYPE vt = 0; vt <= 0x50; ++vt) targets.push_back(vt);
  targets.insert(targets.end(), {VT_BSTR_BLOB, 0x3847, VT_ILLEGAL});
  for (const auto& s : sources) {
    for (VARTYPE vt : targets) {
      Variant src, dst;
      src->vt = s.vt;
      // The value 1 fits every basic target, so no pair can fail with an overflow and the status
      // depends on the types alone.
      src->lVal = 1;
      // The order of the tests matters. The same type wins first, so VT_ERROR to VT_ERROR is S_OK
      // although VT_ERROR is object-like. Then known types give a mismatch: VT_NULL to VT_I4 is
      // DISP_E_TYPEMISMATCH. What remains, such as type 15, keeps this default.
      HRESULT want = DISP_E_BADVARTYPE;
      if (vt == s.vt || (s.bToAllBasic && IsBasic(vt))) {
        want = S_OK;
      } else if (IsBasic(vt) || IsObjectLike(vt)) {
        want = DISP_E_TYPEMISMATCH;
      }
      EXPECT_EQ(want, VariantChangeTypeEx(&dst, &src, kEnUs, 0, vt))
          << "source " << s.vt << " target " << vt;
      // A refused conversion must leave the fresh destination at VT_EMPTY.
      EXPECT_EQ(want == S_OK ? vt : VARTYPE{VT_EMPTY}, dst->vt)
          << "source " << s.vt << " target " << vt;
    }
  }
}

TEST(ChangeTypeByRef, ConvertsThePointedValueIntoAPlainResult) {
  LONG number = 42;
  BSTR text = SysAllocString(reinterpret_cast<const OLECHAR*>(u"2.5"));
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_CY;
  // Currency counts in units of 1/10,000, so this is 2.5.
  inner.cyVal.int64 = 25000;
  struct {
    VARTYPE vt;
    void* ref;
    VARTYPE target;
    const char16_t* text;  // the result printed by a second conversion to VT_BSTR
  } cases[] = {
      {VT_I4 | VT_BYREF, &number, VT_BSTR, u"42"},
      {VT_BSTR | VT_BYREF, &text, VT_R8, u"2.5"},
      {VT_VARIANT | VT_BYREF, &inner, VT_I4, u"2"},  // 2.5 to even
  };
  for (const auto& c : cases) {
    Variant src, dst, printed;
    src->vt = c.vt;
    src->byref = c.ref;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &src, kEnUs, 0, c.target)) << c.vt;
    EXPECT_EQ(c.target, dst->vt);
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&printed, &dst, kEnUs, 0, VT_BSTR));
    EXPECT_EQ(Show(c.text), Show(Text(printed->bstrVal)));
    EXPECT_EQ(c.vt, src->vt);  // the reference itself is left alone
    // A by-reference type is no valid target, even when the source is itself a reference.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeTypeEx(&dst, &src, kEnUs, 0, VT_I4 | VT_BYREF));
    src->vt = VT_EMPTY;  // not ours to clear
  }
  // The source only borrowed the string, so it must still be intact after all cases, and the test
  // frees it itself.
  EXPECT_EQ(u"2.5", Text(text));
  SysFreeString(text);
}

TEST(ChangeTypeFailure, LeavesTheDestinationAsItWas) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 changes VT_UI4 0xFFFFFFFF to VT_I4 -1 without overflow", [&] {
        Variant src;
        SetBstr(&src, u"12");
        // A plain VARIANT rather than the Variant wrapper, since nothing could clear this type at
        // the end of the scope.
        VARIANT bad;
        std::memset(static_cast<void*>(&bad), 0, sizeof(bad));
        bad.vt = 0xff;  // cannot be cleared: a conversion that would succeed is refused
        EXPECT_EQ(DISP_E_BADVARTYPE, VariantChangeTypeEx(&bad, &src, kEnUs, 0, VT_I4));
        EXPECT_EQ(0xff, bad.vt);
        SetBstr(&src, u"twelve");  // a conversion that fails anyway reports its own error
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeTypeEx(&bad, &src, kEnUs, 0, VT_I4));

        Variant dst;
        SetBstr(&dst, u"keep");
        // The pointer is kept, not the text: an equal string in a new allocation would mean that
        // the destination had been released and rebuilt.
        const BSTR kept = dst->bstrVal;
        struct {
          VARTYPE vt;
          LONGLONG raw;
          VARTYPE target;
          HRESULT hr;
        } failures[] = {
            {VT_I4, 300, VT_UI1, DISP_E_OVERFLOW},
            {VT_UI4, 0xFFFFFFFF, VT_I4, DISP_E_OVERFLOW},
            {VT_R8, 0, VT_DATE, DISP_E_OVERFLOW},  // raw filled in below: 1e10 days
            {VT_CY, 0x7FFFFFFFFFFFFFFFLL, VT_I4, DISP_E_OVERFLOW},
        };
        // All cases share one destination, so a single failure that touched it would also show in
        // the cases after it.
        for (auto& f : failures) {
          Variant s;
          s->vt = f.vt;
          // Writes the full 64-bit payload, from which the narrower members read their low bytes:
          // 300 is seen as lVal 300, too large for the 255 of VT_UI1.
          s->llVal = f.raw;
          if (f.vt == VT_R8) s->dblVal = 1e10;
          EXPECT_EQ(f.hr, VariantChangeTypeEx(&dst, &s, kEnUs, 0, f.target)) << f.vt;
          EXPECT_EQ(VT_BSTR, dst->vt);
          EXPECT_EQ(kept, dst->bstrVal);
        }
      });
}

TEST(ChangeTypeBool, WordsOnlyWithTheirFlags) {
  struct {
    VARIANT_BOOL value;
    LCID lcid;
    USHORT flags;
    const char16_t* text;
  } cases[] = {
      {VARIANT_TRUE, kEnUs, 0, u"-1"},
      {VARIANT_FALSE, kDeDe, 0, u"0"},
      {VARIANT_TRUE, kDeDe, VARIANT_ALPHABOOL, u"True"},
      {VARIANT_TRUE, kDeDe, VARIANT_LOCALBOOL, u"Wahr"},
      {VARIANT_FALSE, 1045, VARIANT_LOCALBOOL, u"Fa\u0142sz"},
  };
  for (const auto& c : cases) {
    Variant src, dst, back;
    src->vt = VT_BOOL;
    src->boolVal = c.value;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &src, c.lcid, c.flags, VT_BSTR));
    EXPECT_EQ(Show(c.text), Show(Text(dst->bstrVal)));
    // Reading back uses the same locale and flags as printing, since a word such as "Wahr" is
    // understood only with the flag that wrote it.
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&back, &dst, c.lcid, c.flags, VT_BOOL)) << Show(c.text);
    EXPECT_EQ(c.value, back->boolVal);
  }
  Variant word, dst;
  // Upper case on purpose: the local word must match whatever its case, but without the flag it is
  // not a boolean at all.
  SetBstr(&word, u"WAHR");
  EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeTypeEx(&dst, &word, kDeDe, 0, VT_BOOL));
  ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &word, kDeDe, VARIANT_LOCALBOOL, VT_BOOL));
  EXPECT_EQ(VARIANT_TRUE, dst->boolVal);
}

TEST(ChangeTypeNumbers, RoundsHalfToEvenAndKeepsDecimalsExact) {
  wexl_test::ExpectKnownDifference(
      wexl_test::OnWine(), "Wine 8.0 rounds and prints some of these values differently", [&] {
        struct {
          VARTYPE vt;
          double r8;  // the source value when vt is R8 or DATE
          // Raw payload for the other types; for VT_CY it counts 1/10,000, so 25000 is 2.5 and
          // goes to 2, while 35000 is 3.5 and goes to 4. The VT_BOOL case holds 1 instead of
          // VARIANT_TRUE and must still become -1.
          LONGLONG raw;
          VARTYPE target;
          const char16_t* text;  // the result printed in en-US
        } cases[] = {
            {VT_R8, 2.5, 0, VT_I2, u"2"},
            {VT_R8, -3.5, 0, VT_I8, u"-4"},
            {VT_DATE, 38686.5, 0, VT_I4, u"38686"},
            {VT_R8, 0.1, 0, VT_DECIMAL, u"0.1"},
            {VT_CY, 0, 123456789, VT_DECIMAL, u"12345.6789"},
            {VT_CY, 0, 25000, VT_I1, u"2"},
            {VT_CY, 0, 35000, VT_UI2, u"4"},
            {VT_I8, 0, -5, VT_CY, u"-5"},
            {VT_UI1, 0, 255, VT_R4, u"255"},
            {VT_I4, 0, 38686, VT_DATE, u"11/30/2005"},
            {VT_BOOL, 0, 1, VT_DECIMAL, u"-1"},
        };
        for (const auto& c : cases) {
          Variant src, dst, printed;
          src->vt = c.vt;
          src->llVal = c.raw;
          if (c.vt == VT_R8 || c.vt == VT_DATE) src->dblVal = c.r8;
          ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &src, kEnUs, 0, c.target)) << Show(c.text);
          ASSERT_EQ(c.target, dst->vt);
          ASSERT_EQ(S_OK, VariantChangeTypeEx(&printed, &dst, kEnUs, 0, VT_BSTR));
          EXPECT_EQ(Show(c.text), Show(Text(printed->bstrVal)));
        }
        Variant bad, dst;
        // A DECIMAL allows a scale of 0 to 28, so 29 is malformed and must be reported as a bad
        // argument, not as an overflow or a mismatch.
        bad->decVal.scale = 29;
        // The DECIMAL overlays the whole VARIANT, with its reserved first field sharing storage
        // with vt, so the type is set separately from the decimal's own fields.
        bad->vt = VT_DECIMAL;
        EXPECT_EQ(E_INVALIDARG, VariantChangeTypeEx(&dst, &bad, kEnUs, 0, VT_I4));
        EXPECT_EQ(E_INVALIDARG, VariantChangeTypeEx(&dst, &bad, kEnUs, 0, VT_BSTR));
      });
}

TEST(ChangeTypeRaw, BooleansKeepTheirBitsAndCurrencyItsDecimals) {
  // VARIANT_TRUE is the 16-bit value -1. Unsigned targets take its sign-extended bits cut to their
  // width, so VT_UI1 gets 0xFF, or 255, where a negative number might be expected to overflow.
  struct {
    VARTYPE target;
    const char16_t* text;  // VARIANT_TRUE converted, then printed
  } bools[] = {{VT_UI1, u"255"},
               {VT_UI2, u"65535"},
               {VT_UI4, u"4294967295"},
               {VT_I1, u"-1"},
               {VT_UI8, u"18446744073709551615"},
               {VT_R8, u"-1"}};
  for (const auto& b : bools) {
    Variant src, dst, printed;
    src->vt = VT_BOOL;
    src->boolVal = VARIANT_TRUE;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &src, kEnUs, 0, b.target)) << b.target;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&printed, &dst, kEnUs, 0, VT_BSTR));
    EXPECT_EQ(Show(b.text), Show(Text(printed->bstrVal))) << b.target;
  }
  Variant cy, dec;
  cy->vt = VT_CY;
  cy->cyVal.int64 = -15000;
  ASSERT_EQ(S_OK, VariantChangeTypeEx(&dec, &cy, kEnUs, 0, VT_DECIMAL));
  // -15000 units are -1.5, yet the result keeps all four currency decimals: 15000 at scale 4, not
  // 15 at scale 1. The sign is stored apart, so Lo64 holds the magnitude.
  EXPECT_EQ(4, dec->decVal.scale);
  EXPECT_EQ(DECIMAL_NEG, dec->decVal.sign);
  EXPECT_EQ(15000u, dec->decVal.Lo64);
}

TEST(ChangeTypeText, ReadsNumbersBooleansAndNoBareNumberAsADate) {
  // Text becomes a boolean by way of a double: 0.1 is nonzero and gives -1 without being rounded
  // to 0 first, and 1e400 fails because it exceeds the double range.
  struct {
    const char16_t* text;
    VARTYPE target;
    HRESULT hr;
    const char16_t* printed;
  } cases[] = {
      {u"1", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
      {u"0", VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
      {u"1e-400", VT_BOOL, S_OK, u"0"},  // zero as a double
      {u"1e400", VT_BOOL, DISP_E_OVERFLOW, nullptr},
      {u"0.1", VT_BOOL, S_OK, u"-1"},
      {u"1.000,5", VT_R8, S_OK, u"1.0005"},  // separators count in the fraction too
  };
  for (const auto& c : cases) {
    Variant src, dst, printed;
    SetBstr(&src, c.text);
    EXPECT_EQ(c.hr, VariantChangeTypeEx(&dst, &src, kEnUs, 0, c.target)) << Show(c.text);
    // A refused text leaves no result to print, and its expected text is null.
    if (c.hr != S_OK) continue;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&printed, &dst, kEnUs, 0, VT_BSTR));
    EXPECT_EQ(Show(c.printed), Show(Text(printed->bstrVal))) << Show(c.text);
  }
}

TEST(ChangeTypeDate, PrintsDateOrTimeAloneUnlessUseNls) {
  // A whole number of days prints as a date alone, and a value within day zero as a time alone:
  // 0.75 is 18:00. With both parts present both are printed, and VARIANT_USE_NLS adds the time
  // even at midnight.
  struct {
    DATE date;
    USHORT flags;
    const char16_t* text;
  } cases[] = {
      {25570.0, 0, u"1/2/1970"},
      {25570.0, VARIANT_USE_NLS, u"1/2/1970 12:00:00 AM"},
      {0.75, 0, u"6:00:00 PM"},
      {25570.25, 0, u"1/2/1970 6:00:00 AM"},
  };
  for (const auto& c : cases) {
    Variant src, dst;
    src->vt = VT_DATE;
    src->date = c.date;
    ASSERT_EQ(S_OK, VariantChangeTypeEx(&dst, &src, kEnUs, c.flags, VT_BSTR)) << c.date;
    EXPECT_EQ(Show(c.text), Show(Text(dst->bstrVal))) << c.date;
  }
}

}  // namespace
