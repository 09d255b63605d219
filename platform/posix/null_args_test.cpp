// Our layer answers null pointers and malformed arguments with E_INVALIDARG (or FALSE / 0)
// where the system library may simply crash, so these run on POSIX only.
#include <cstring>

#include <gtest/gtest.h>

#include "wexlcalc/platform.h"

namespace {

TEST(NullArguments, GetInvalidArgInsteadOfACrash) {
  const OLECHAR* text = u"1";
  BYTE digits[4] = {1, 2, 3, 4};
  NUMPARSE np = {};
  np.cDig = 4;
  VARIANT v;
  VariantInit(&v);
  const HRESULT results[] = {
      VarI4FromStr(text, 1033, 0, nullptr),
      VarR8FromStr(text, 1033, 0, nullptr),
      VarBoolFromStr(text, 1033, 0, nullptr),
      VarDateFromStr(text, 1033, 0, nullptr),
      VarBstrFromR8(1.0, 1033, 0, nullptr),
      VarBstrFromI4(1, 1033, 0, nullptr),
      VarBstrFromDate(1.0, 1033, 0, nullptr),
      VarBstrFromDec(nullptr, 1033, 0, reinterpret_cast<BSTR*>(digits)),
      VarI4FromDec(nullptr, reinterpret_cast<LONG*>(digits)),
      VarI4FromR8(1.0, nullptr),
      VariantClear(nullptr),
      VariantCopy(nullptr, &v),
      VariantCopyInd(&v, nullptr),
      VariantChangeTypeEx(nullptr, &v, 1033, 0, VT_I4),
      VariantChangeTypeEx(&v, nullptr, 1033, 0, VT_I4),
      VarParseNumFromStr(text, 1033, 0, nullptr, digits),
      VarParseNumFromStr(text, 1033, 0, &np, nullptr),
      VarNumFromParseNum(&np, nullptr, VTBIT_I4, &v),
      VarNumFromParseNum(&np, digits, VTBIT_I4, nullptr),
  };
  for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
    EXPECT_EQ(E_INVALIDARG, results[i]) << "call " << i;
  }
  EXPECT_EQ(VT_EMPTY, v.vt);
}

TEST(MalformedArguments, AreRefused) {
  BYTE digits[2] = {1, 10};  // 10 is no decimal digit
  NUMPARSE np = {};
  np.cDig = 2;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(E_INVALIDARG, VarNumFromParseNum(&np, digits, VTBIT_I4, &v));
  np.nBaseShift = 4;  // fine as hex: 0x1A
  EXPECT_EQ(S_OK, VarNumFromParseNum(&np, digits, VTBIT_I4, &v));
  EXPECT_EQ(26, v.lVal);
  np.nBaseShift = 5;
  EXPECT_EQ(E_INVALIDARG, VarNumFromParseNum(&np, digits, VTBIT_I4, &v));
  np.nBaseShift = 0;
  np.cDig = 0;
  EXPECT_EQ(E_INVALIDARG, VarNumFromParseNum(&np, digits, VTBIT_I4, &v));
  EXPECT_EQ(E_INVALIDARG, VarParseNumFromStr(u"1", 1033, 0, &np, digits));

  LONG x = 5;
  VARIANT varNullRef;
  VariantInit(&varNullRef);
  varNullRef.vt = VT_I4 | VT_BYREF;
  varNullRef.plVal = nullptr;
  EXPECT_EQ(E_INVALIDARG, VariantCopyInd(&v, &varNullRef));
  varNullRef.plVal = &x;
  varNullRef.vt = VT_EMPTY | VT_BYREF;
  EXPECT_EQ(DISP_E_BADVARTYPE, VariantCopyInd(&v, &varNullRef));

  OLECHAR buf[8];
  EXPECT_EQ(0, GetLocaleInfoW(0x0416, LOCALE_SDECIMAL, buf, 8));  // pt-BR: not in the table
  EXPECT_EQ(0, GetLocaleInfoW(1033, 0x12345, buf, 8));
  EXPECT_EQ(0, GetLocaleInfoW(1033, LOCALE_SDECIMAL, nullptr, 8));
  EXPECT_FALSE(SetThreadLocale(0x0416));
  EXPECT_FALSE(SetLocaleInfoW(1033, LOCALE_SDECIMAL, nullptr));
}

// A conversion in a locale the table does not hold uses the invariant locale's characters.
TEST(UnknownLocale, ConvertsAsTheInvariantLocale) {
  double d = 0;
  EXPECT_EQ(S_OK, VarR8FromStr(u"1,234.5", 0x0416, 0, &d));
  EXPECT_EQ(1234.5, d);
  BSTR b = nullptr;
  ASSERT_EQ(S_OK, VarBstrFromDate(38686.5, 0x0416, 0, &b));
  EXPECT_EQ(0, std::memcmp(u"11/30/2005 12:00:00", b, 20 * sizeof(OLECHAR)));
  SysFreeString(b);
}

// The process default locale comes from the environment; the ctest entries of
// tests/platform_locale.cmake run this with LANG and friends set and the LCID they expect.
TEST(ProcessLocale, ComesFromTheEnvironment) {
  const char* expected = std::getenv("WEXL_EXPECTED_LCID");
  if (expected == nullptr) GTEST_SKIP() << "run through the platform_locale ctest entries";
  const LCID lcid = static_cast<LCID>(std::atoi(expected));
  EXPECT_EQ(lcid, GetUserDefaultLCID());
  EXPECT_EQ(lcid, GetThreadLocale());
  OLECHAR a[8], b[8];
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, a, 8), 0);
  ASSERT_GT(GetLocaleInfoW(lcid, LOCALE_SDECIMAL, b, 8), 0);
  EXPECT_EQ(a[0], b[0]);
}

}  // namespace
