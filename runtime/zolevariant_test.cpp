/*
 * Checks how variants are built, copied, converted and released, with the byte-string type
 * VT_ZBSTR at the centre. Conversions read the thread locale and some tests change it, so the
 * fixture saves and restores it around each test. Deep copies are shown by unequal pointers with
 * equal text, and failed conversions by a destination that still holds its old value.
 */
#include "wexlcalc/zolevariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wexlcalc/zbytestring.h"

namespace {

// Thread locale for one test.
class ZOleVariantTest : public ::testing::Test {
 protected:
  void SetUp() override { m_lcidSaved = GetThreadLocale(); }
  // Runs after a failed ASSERT as well, so a changed locale does not reach the next test.
  void TearDown() override { SetThreadLocale(m_lcidSaved); }
  LCID m_lcidSaved = 0;
};

// Goes by the stored length instead of the first NUL, and reads a null BSTR as empty.
std::basic_string<OLECHAR> Wide(const VARIANT& v) {
  return v.bstrVal ? std::basic_string<OLECHAR>(v.bstrVal, SysStringLen(v.bstrVal))
                   : std::basic_string<OLECHAR>();
}

TEST_F(ZOleVariantTest, BuildsEachValueType) {
  ZOleVariant empty;
  EXPECT_EQ(empty.vt, VT_EMPTY);
  ZOleVariant l(42, VT_I4);
  EXPECT_EQ(l.vt, VT_I4);
  EXPECT_EQ(l.lVal, 42);
  // 7 shows that the value is normalised and not merely stored.
  ZOleVariant b(7, VT_BOOL);
  EXPECT_EQ(b.vt, VT_BOOL);
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);
  ZOleVariant d(2.5);
  EXPECT_EQ(d.vt, VT_R8);
  EXPECT_EQ(d.dblVal, 2.5);
  // The bytes C5 82 are the UTF-8 form of the one character U+0142.
  ZOleVariant s(ZString("z\xC5\x82"));
  EXPECT_EQ(s.vt, VT_BSTR);
  EXPECT_EQ(Wide(s), OLESTR("z\u0142"));
  ZOleVariant z("abc", VT_ZBSTR);
  EXPECT_EQ(z.vt, VT_ZBSTR);
  EXPECT_STREQ(z.GetZBstr(), "abc");
  // A wide string is not converted on request; the getter answers null for types other than
  // VT_ZBSTR.
  EXPECT_EQ(s.GetZBstr(), nullptr);
  CY cy;
  // CY counts ten-thousandths, so this is 1.5.
  cy.int64 = 15000;
  ZOleVariant c{ZOleCurrency(cy)};
  EXPECT_EQ(c.vt, VT_CY);
  EXPECT_EQ(c.cyVal.int64, 15000);
  DECIMAL dec = {};
  // With scale 3 the value is 1500 / 1000 = 1.5.
  dec.Lo64 = 1500;
  dec.scale = 3;
  ZOleVariant m(dec);
  EXPECT_EQ(m.vt, VT_DECIMAL);
  EXPECT_EQ(m.decVal.Lo64, 1500u);
  EXPECT_EQ(m.decVal.scale, 3);
}

TEST_F(ZOleVariantTest, CopiesAndAssignsDeeplyIncludingTheTextType) {
  ZOleVariant z("abc", VT_ZBSTR);
  ZOleVariant copy(z);
  ASSERT_EQ(copy.vt, VT_ZBSTR);
  // Each variant needs a block of its own, since both destructors free what they hold.
  EXPECT_NE(copy.pcVal, z.pcVal);
  EXPECT_STREQ(copy.GetZBstr(), "abc");
  ZOleVariant s(ZString("wide"));
  copy = s;  // frees the byte string it held
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(Wide(copy), OLESTR("wide"));
  copy = z;
  // Self-assignment must not free the text before it has been read.
  copy = copy;
  EXPECT_STREQ(copy.GetZBstr(), "abc");
  copy.Clear();
  EXPECT_EQ(copy.vt, VT_EMPTY);

  VARIANT raw;  // a payload-less text variant reads as empty
  VariantInit(&raw);
  raw.vt = VT_ZBSTR;
  raw.pcVal = nullptr;
  ZOleVariant fromRaw(raw);
  EXPECT_STREQ(fromRaw.GetZBstr(), "");
}

TEST_F(ZOleVariantTest, ConvertsToAndFromTheTextTypeInTheThreadLocale) {
  struct Case {
    LCID lcid;
    double value;
    const char* text;
  };
  // Locale 1033 writes a decimal point and 1031 a decimal comma.
  const Case cases[] = {{1033, 1234.5, "1234.5"}, {1031, 1234.5, "1234,5"}, {1031, -0.25, "-0,25"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetThreadLocale(c.lcid));
    ZOleVariant v(c.value);
    // Source and destination are the same variant, so the number must be read before the text
    // replaces it.
    ASSERT_EQ(ZVariantChangeType(&v, &v, 0, VT_ZBSTR, nullptr), S_OK);
    EXPECT_STREQ(v.GetZBstr(), c.text);
    // The way back has to read the comma that the same locale wrote.
    ASSERT_EQ(v.ChangeType(VT_R8), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, c.value);
  }
  // Text type to text type and to a wide string; non-ASCII text survives both ways.
  ZOleVariant z("z\xC5\x82", VT_ZBSTR);
  ZOleVariant out;
  ASSERT_EQ(ZVariantChangeType(&out, &z, 0, VT_ZBSTR, nullptr), S_OK);
  EXPECT_STREQ(out.GetZBstr(), "z\xC5\x82");
  // The byte string left in out by the previous conversion is released here.
  ASSERT_EQ(ZVariantChangeType(&out, &z, 0, VT_BSTR, nullptr), S_OK);
  EXPECT_EQ(Wide(out), OLESTR("z\u0142"));
  ASSERT_EQ(out.ChangeType(VT_ZBSTR), S_OK);
  EXPECT_STREQ(out.GetZBstr(), "z\xC5\x82");
}

TEST_F(ZOleVariantTest, FailedConversionLeavesTheDestination) {
  SetThreadLocale(1033);
  ZOleVariant z("abc", VT_ZBSTR);
  // The source is also the destination, so a failure must leave the text readable.
  EXPECT_EQ(ZVariantChangeType(&z, &z, 0, VT_I4, nullptr), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(z.vt, VT_ZBSTR);
  EXPECT_STREQ(z.GetZBstr(), "abc");
  ZOleVariant dest(5, VT_I4);
  // Well-formed as a number, but above 2147483647, the largest VT_I4; hence overflow and not a
  // type mismatch.
  ZOleVariant big("99999999999", VT_ZBSTR);
  EXPECT_EQ(ZVariantChangeType(&dest, &big, 0, VT_I4, nullptr), DISP_E_OVERFLOW);
  EXPECT_EQ(dest.vt, VT_I4);
  EXPECT_EQ(dest.lVal, 5);
  // A text destination is released when it is overwritten (memcheck sees a leak otherwise).
  ZOleVariant text("old", VT_ZBSTR);
  ASSERT_EQ(ZVariantChangeType(&text, &dest, 0, VT_ZBSTR, nullptr), S_OK);
  EXPECT_STREQ(text.GetZBstr(), "5");
}

}  // namespace
