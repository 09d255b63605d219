#include "wexlcalc/zstring.h"

#include <gtest/gtest.h>

#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

TEST(ZStringTest, NullTextsReadAsEmpty) {
  ZString s(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s = "abc";
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(s, "abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(ZStringTest, ReplaceEveryOccurrence) {
  struct Case {
    const char* text;
    const char* old_text;
    const char* new_text;
    const char* expected;
    int count;
  } cases[] = {
      {"1.2.3", ".", ",", "1,2,3", 2}, {"aaa", "aa", "b", "ba", 1},
      {"12,5", ",", ".", "12.5", 1},   {"abc", "", "x", "abc", 0},
      {"a::b", "::", "", "ab", 1},     {"1.5", ".", "<sep>", "1<sep>5", 1},
  };
  for (const Case& c : cases) {
    ZString s(c.text);
    EXPECT_EQ(s.Replace(c.old_text, c.new_text), c.count) << c.text;
    EXPECT_EQ(s, c.expected) << c.text;
  }
}

TEST(ZStringTest, TrimFindAndBuffer) {
  ZString s(" \t 2.5  \r\n");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "2.5");
  EXPECT_EQ(s.FindOneOf("xy."), 1);
  EXPECT_EQ(s.FindOneOf("xyz"), -1);
  char* buf = s.GetBuffer(10);
  buf[3] = '9';
  buf[4] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "2.59");
  s.Format("%s=%05.1f", "x", 2.25);
  EXPECT_EQ(s, "x=002.2");
  EXPECT_EQ(ZString("abcdef", 3), "abc");
}

TEST(ZErrTest, CarriesCodeOperationStatusAndMessage) {
  try {
    ZThrowStatusError(ZErr::kCalcError, "UtlLnStringToLong", DISP_E_TYPEMISMATCH, "Input Value");
  } catch (ZErr* e) {
    EXPECT_EQ(e->GetErrorCode(), 145752265);
    EXPECT_STREQ(e->GetOperation(), "UtlLnStringToLong");
    EXPECT_EQ(e->GetStatus(), DISP_E_TYPEMISMATCH);
    EXPECT_STREQ(e->GetErrorMessage(), "Input Value");
    delete e;
  }
}

TEST(ZByteStringTest, LengthCopyAndUtf8) {
  char* b = ZBinSysAllocStringByteLen("abc", 2);
  EXPECT_EQ(ZBinSysStringByteLen(b), 2u);
  EXPECT_EQ(b[0], 'a');
  EXPECT_EQ(b[2], '\0');
  ZBinSysFreeString(b);
  EXPECT_EQ(ZBinSysStringByteLen(nullptr), 0u);

  char* u = ZGetZBstrFromWBstr(OLESTR("z\u0142\U0001F600"), 0);
  EXPECT_EQ(ZBinSysStringByteLen(u), 7u);
  EXPECT_STREQ(u, "z\xC5\x82\xF0\x9F\x98\x80");
  BSTR w = ZGetWBstrFromZBstr(u, -1);
  EXPECT_EQ(SysStringLen(w), 4u);
  EXPECT_EQ(w[1], 0x0142);
  SysFreeString(w);
  ZBinSysFreeString(u);

  BSTR bad = ZGetWBstrFromZBstr("a\xC5", -1);  // cut-short sequence
  EXPECT_EQ(SysStringLen(bad), 2u);
  EXPECT_EQ(bad[1], 0xFFFD);
  SysFreeString(bad);
}
