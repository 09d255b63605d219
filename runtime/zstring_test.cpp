/*
 * Checks ZString editing, the error object that ZThrowStatusError throws, and the length-counted
 * byte strings with their conversions to and from UTF-16. The conversion tables pair each input
 * with its exact output, malformed input included, and each allocated string is freed by the
 * function that matches its kind.
 */
#include "wexlcalc/zstring.h"

#include <cstring>
#include <string>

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
    const char* pszOld;
    const char* pszNew;
    const char* expected;
    int count;
  } cases[] = {
      {"1.2.3", ".", ",", "1,2,3", 2}, {"aaa", "aa", "b", "ba", 1},
      {"12,5", ",", ".", "12.5", 1},   {"abc", "", "x", "abc", 0},
      {"a::b", "::", "", "ab", 1},     {"1.5", ".", "<sep>", "1<sep>5", 1},
  };
  for (const Case& c : cases) {
    ZString s(c.text);
    EXPECT_EQ(s.Replace(c.pszOld, c.pszNew), c.count) << c.text;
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
  // The length goes from 3 to 10, so indexes 3 and 4 are inside the buffer. ReleaseBuffer then
  // stops at the NUL written at 4 and leaves four characters.
  char* buf = s.GetBuffer(10);
  buf[3] = '9';
  buf[4] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "2.59");
  // 2.25 is exact in binary, so one decimal is a tie, expected to round to the even 2.2; the width
  // of 5 adds two zeros.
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
    // The error is thrown as a pointer, so the catcher deletes it, after the last read of its
    // texts.
    delete e;
  }
}

TEST(ZByteStringTest, LengthCopyAndUtf8) {
  char* b = ZBinSysAllocStringByteLen("abc", 2);
  // Only the two bytes asked for are counted; the terminator at b[2] is extra.
  EXPECT_EQ(ZBinSysStringByteLen(b), 2u);
  EXPECT_EQ(b[0], 'a');
  EXPECT_EQ(b[2], '\0');
  ZBinSysFreeString(b);
  EXPECT_EQ(ZBinSysStringByteLen(nullptr), 0u);

  char* u = ZGetZBstrFromWBstr(OLESTR("z\u0142\U0001F600"), 0);
  // One byte for z, two for U+0142 and four for U+1F600. In UTF-16 the last one takes a surrogate
  // pair, hence four units below.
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

// Both conversions measure the text before writing it: each case checks the length and every
// unit, so that a measure that disagrees with the writing shows (and overruns under ASan).
TEST(ZByteStringTest, Utf8AndUtf16OfMixedAndMalformedTexts) {
  struct WideCase {
    std::u16string wide;  // NUL-terminated where it is read
    const char* utf8;
  };
  // Each unpaired surrogate becomes U+FFFD, the three bytes EF BF BD. Some literals are split
  // because a following "1" or "a" would be read as part of the hex escape.
  const WideCase toUtf8[] = {
      {u"", ""},
      {u"a\u00e9", "a\xC3\xA9"},
      {u"\u20ac1",
       "\xE2\x82\xAC"
       "1"},
      {std::u16string{0xD800}, "\xEF\xBF\xBD"},                // high surrogate at the end
      {std::u16string{u'x', 0xDC00, u'y'}, "x\xEF\xBF\xBDy"},  // lone low surrogate
      {std::u16string{0xD83D, u'a'},
       "\xEF\xBF\xBD"
       "a"},  // high surrogate without its pair
  };
  for (const WideCase& c : toUtf8) {
    char* u = ZGetZBstrFromWBstr(reinterpret_cast<const OLECHAR*>(c.wide.c_str()), 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(ZBinSysStringByteLen(u), std::strlen(c.utf8));
    EXPECT_STREQ(u, c.utf8);
    ZBinSysFreeString(u);
  }

  struct Utf8Case {
    const char* utf8;
    int nBytes;
    std::u16string wide;
  };
  // With -1 the text ends at its NUL, while a given count reads past one. The broken E2 82 yields
  // one U+FFFD for each of its two bytes, and the A after it survives.
  const Utf8Case toWide[] = {
      {"12.5", 4, u"12.5"},
      {"a\0b", 3, std::u16string(u"a\0b", 3)},  // a NUL inside is kept
      {"\xF0\x9F\x98\x80x", -1, std::u16string{0xD83D, 0xDE00, u'x'}},
      {"\x80", -1, std::u16string{0xFFFD}},
      {"\xE2\x82"
       "A",
       -1, std::u16string{0xFFFD, 0xFFFD, u'A'}},  // a sequence broken by an ASCII byte
      {"7\xC3\xA9", -1, std::u16string{u'7', 0x00E9}},
  };
  for (const Utf8Case& c : toWide) {
    BSTR w = ZGetWBstrFromZBstr(c.utf8, c.nBytes);
    ASSERT_NE(w, nullptr);
    // Building the string from the stored length compares units after an inner NUL too.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w), SysStringLen(w)), c.wide)
        << c.utf8;
    EXPECT_EQ(w[SysStringLen(w)], 0);
    SysFreeString(w);
  }
}
