/*
 * Checks which type and value the COleVariant constructors store, then that copies are independent
 * of their source. Expected values are read straight from the VARIANT fields. Text is compared
 * through a helper that copies the BSTR into a string.
 */
#include "wexlcalc/colevariant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using WideText = std::basic_string<OLECHAR>;

// Takes the length from the BSTR itself, so a NUL inside the text would not end the comparison
// early.
WideText Text(const VARIANT& v) { return WideText(v.bstrVal, SysStringLen(v.bstrVal)); }

TEST(COleVariantTest, ConstructsEachType) {
  EXPECT_EQ(COleVariant().vt, VT_EMPTY);
  COleVariant wide(OLESTR("12.5"));
  EXPECT_EQ(wide.vt, VT_BSTR);
  EXPECT_EQ(Text(wide), OLESTR("12.5"));
  COleVariant narrow("z\xC5\x82");  // UTF-8 in, UTF-16 held
  EXPECT_EQ(Text(narrow), OLESTR("z\u0142"));
  EXPECT_EQ(Text(COleVariant(static_cast<const char*>(nullptr))), OLESTR(""));
  EXPECT_EQ(Text(COleVariant(static_cast<const OLECHAR*>(nullptr))), OLESTR(""));

  struct Case {
    VARTYPE vtAsked;
    LONG lValue;
    VARTYPE vt;
    LONG lRead;
  } cases[] = {
      {VT_I4, -70000, VT_I4, -70000},
      {VT_I2, 70000, VT_I2, 4464},
      {VT_BOOL, 5, VT_BOOL, VARIANT_TRUE},
      {VT_BOOL, 0, VT_BOOL, VARIANT_FALSE},
      {VT_R8, 3, VT_I4, 3},
  };
  for (const Case& c : cases) {
    COleVariant v(c.lValue, c.vtAsked);
    EXPECT_EQ(v.vt, c.vt) << c.vtAsked;
    // boolVal and iVal share storage in the VARIANT union, so iVal reads the VT_BOOL rows as well
    // as the VT_I2 row.
    EXPECT_EQ(v.vt == VT_I4 ? v.lVal : v.iVal, c.lRead) << c.vtAsked;
  }
  EXPECT_EQ(COleVariant(2.5).dblVal, 2.5);
  CY cy;
  cy.int64 = -15;
  COleVariant currency(cy);
  EXPECT_EQ(currency.vt, VT_CY);
  EXPECT_EQ(currency.cyVal.int64, -15);
}

TEST(COleVariantTest, CopiesOwnTheirText) {
  COleVariant a(OLESTR("abc"));
  COleVariant b(a);
  // Different pointers show that the copy allocated its own string, which is why b can outlive the
  // Clear of a below.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(Text(b), OLESTR("abc"));
  COleVariant c(LONG{1});
  c = a;
  EXPECT_EQ(Text(c), OLESTR("abc"));
  const COleVariant& same = c;
  c = same;  // self-assignment keeps the value
  EXPECT_EQ(Text(c), OLESTR("abc"));
  a.Clear();
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(Text(b), OLESTR("abc"));
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_I4;
  raw.lVal = 9;
  COleVariant fromRaw(raw);
  VARIANT* p = fromRaw;  // usable where a VARIANT* is expected
  EXPECT_EQ(p->lVal, 9);
}

}  // namespace
