/*
 * Checks the plain text functions, mostly through tables of input and expected output that dwell
 * on the edges: malformed UTF-8, numbers beyond their type's range, radix limits and full buffers.
 * The number test changes the process-wide locale and puts it back before it ends.
 */
#include "wexlcalc/ztext.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

TEST(ZTextTest, CopyConcatenateCompare) {
  char buf[16];
  EXPECT_EQ(zstrcpy(buf, "ab"), buf);
  zstrcat(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  // The count limits the characters appended, and the NUL comes on top of it.
  zstrncat(buf, "efgh", 2);
  EXPECT_STREQ(buf, "abcdef");
  zstrncat(buf, "x", 5);  // shorter source: stops at its NUL
  EXPECT_STREQ(buf, "abcdefx");
  EXPECT_EQ(zstrlen(buf), 7u);
  EXPECT_EQ(zstrlen(""), 0u);

  EXPECT_EQ(zstrcmp("abc", "abc"), 0);
  EXPECT_LT(zstrcmp("abc", "abd"), 0);
  EXPECT_GT(zstrcmp("\xC3", "a"), 0);  // unsigned bytes
  EXPECT_EQ(zstricmp("Abc", "aBC"), 0);
  EXPECT_LT(zstricmp("abc", "ABD"), 0);
  EXPECT_GT(zstricmp("abcd", "ABC"), 0);
  EXPECT_LT(zstricmp("", "a"), 0);
}

TEST(ZTextTest, MultibyteCharacters) {
  struct Case {
    const char* text;
    int step;
    unsigned int code;
  };
  // Malformed bytes step by 1 and return their raw value, so a scan still moves forward over
  // damaged text. At the end of the text the step is 0, so a scan must test for the NUL itself.
  const Case cases[] = {
      {"a", 1, 'a'},
      {"\xC5\x82x", 2, 0x142},           // l with stroke
      {"\xE2\x82\xAC", 3, 0x20AC},       // euro sign
      {"\xF0\x9F\x98\x80", 4, 0x1F600},  // emoji
      {"\xC5", 1, 0xC5},                 // truncated by the NUL
      {"\xE2\x82", 1, 0xE2},             // truncated three-byte sequence
      {"\x80z", 1, 0x80},                // stray continuation byte
      {"\xFF", 1, 0xFF},                 // never a lead byte
      {"", 0, 0},                        // end of text: no step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zstrinc(c.text) - c.text, c.step) << c.text;
    EXPECT_EQ(zstrnextc(c.text), c.code) << c.text;
  }
}

TEST(ZTextTest, NumbersReadInTheCLocaleWhateverIsSet) {
  // A comma locale set in the C library must not change what zatof reads.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text that saved points to.
  std::string old = saved ? saved : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    const char* text;
    double value;
  };
  // "1,5" must stop at the comma even where the locale has a decimal comma. The nonzero values are
  // exact in binary, so comparing with EXPECT_EQ is sound.
  const Case cases[] = {
      {" 2.5xyz", 2.5}, {"1,5", 1.0}, {"-1e3", -1000.0},   {"+.5", 0.5},    {"+-5", 0.0},
      {"abc", 0.0},     {"", 0.0},    {"\t-0.25 ", -0.25}, {"1e-400", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(zatof(c.text), c.value) << c.text;
  EXPECT_EQ(zatof("1e400"), HUGE_VAL);
  EXPECT_EQ(zatof("-1e400"), -HUGE_VAL);
  EXPECT_EQ(zatof(nullptr), 0.0);
  // Restored so that later tests in the process do not run with a German number format.
  std::setlocale(LC_NUMERIC, old.c_str());

  EXPECT_EQ(zatol(" -42abc"), -42);
  EXPECT_EQ(zatol("+7"), 7);
  EXPECT_EQ(zatol("x1"), 0);
  // Both limits are read exactly, and longer digit runs stay at the nearer limit instead of
  // wrapping.
  EXPECT_EQ(zatol("2147483647"), INT32_MAX);
  EXPECT_EQ(zatol("-2147483648"), INT32_MIN);
  EXPECT_EQ(zatol("99999999999999999999999"), INT32_MAX);
  EXPECT_EQ(zatol("-99999999999999999999999"), INT32_MIN);
  EXPECT_EQ(zatol(nullptr), 0);
}

TEST(ZTextTest, IntegerToTextInAnyRadix) {
  struct Case {
    int value;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "0"},
      {-42, 10, "-42"},
      {INT_MIN, 10, "-2147483648"},
      {255, 16, "ff"},
      {-1, 16, "ffffffff"},
      {5, 2, "101"},
      {35, 36, "z"},
      {INT_MIN, 2, "10000000000000000000000000000000"},
      {7, 1, ""},
      {7, 37, ""},
  };
  // The longest text is INT_MIN in radix 2: 32 digits and the NUL, 33 bytes.
  char buf[34];
  for (const Case& c : cases) {
    EXPECT_EQ(zitoa(c.value, buf, c.radix), buf);
    EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
  }
  EXPECT_TRUE(zisdigit('0') && zisdigit('9'));
  EXPECT_FALSE(zisdigit('a') || zisdigit('/') || zisdigit(0xB2) || zisdigit(-1));
}

TEST(ZTextTest, FormattingNeverWritesPastTheBuffer) {
  char buf[8];
  // The filler shows a write past the given size: with size 4, buf[4] is the first byte that must
  // stay 'x'.
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(zsprintf(buf, 4, "%d", 12), 2);
  EXPECT_STREQ(buf, "12");
  EXPECT_EQ(zsprintf(buf, 4, "%s", "abcdef"), -1);  // cut
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'x');
  EXPECT_EQ(zsprintf(buf, 0, "%s", "abc"), -1);
}

}  // namespace
