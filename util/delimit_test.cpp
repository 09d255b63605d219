/*
 * Checks the quoting helpers with tables of texts and expected results, then by a round trip that
 * has to give back the original text. The tables cover refused delimiters, unclosed texts and
 * delimiters at the very end. Texts with a NUL inside are compared through str(), which keeps
 * their full length.
 */
#include "wexlcalc/delimit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DelimitTest, DelimitDoublesTheDelimiter) {
  struct Case {
    const char* text;
    char delimiter;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"O'Brien", '\'', "'O''Brien'"},
      {"O'Brien", '"', "\"O'Brien\""},
      {"", '\'', "''"},
      {"''", '\'', "''''''"},
      {"say \"hi\"", '"', "\"say \"\"hi\"\"\""},
      {"O'Brien", '*', nullptr},
      {"O'Brien", '\0', nullptr},
  };
  for (const Case& c : cases) {
    ZString s(c.text);
    const char* result = UtlDelimitString(s, c.delimiter);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, nullptr) << c.text;
      // A refused delimiter must leave the caller's string as it was.
      EXPECT_EQ(s, c.text);
    } else {
      // The result has to point into the string itself, not to a separate copy.
      EXPECT_EQ(result, s.GetString());
      EXPECT_EQ(s, c.expected) << c.text;
      // Compares the stored length as well: O'Brien has 7 characters, 1 doubled quote and 2 outer
      // ones, so 10.
      EXPECT_EQ(s.GetLength(), static_cast<int>(std::string(c.expected).size()));
    }
  }
}

TEST(DelimitTest, StripUndoesDelimiting) {
  struct Case {
    const char* text;
    char delimiter;
    const char* expected;
  };
  const Case cases[] = {
      {"'O''Brien'", '\'', "O'Brien"},
      {"'abc'def", '\'', "abc"},
      {"'abc", '\'', "abc"},
      {"abc", '\'', "abc"},
      {"''", '\'', ""},
      {"'x", '\'', ""},
      {"'", '\'', "'"},
      {"", '\'', ""},
      {"'a''", '\'', "a'"},  // a doubled delimiter at the very end
      {"'a'''", '\'', "a'"},
      {"*a**b*c", '*', "a*b"},  // any delimiter character
  };
  for (const Case& c : cases) {
    ZString s(c.text);
    EXPECT_STREQ(UtlStripDelimiter(s, c.delimiter), c.expected) << c.text;
    EXPECT_EQ(s, c.expected) << c.text;
  }
}

TEST(DelimitTest, RoundTripsAndCountsNulsInside) {
  const std::string texts[] = {"", "'", "''", "a'b'c", "'''", "x\"y", std::string("a\0'b", 4)};
  for (char delimiter : {'\'', '"'}) {
    for (const std::string& text : texts) {
      // The length is passed explicitly, because a constructor reading up to the NUL would cut the
      // last text to "a".
      ZString s(text.data(), static_cast<int>(text.size()));
      ASSERT_NE(UtlDelimitString(s, delimiter), nullptr);
      UtlStripDelimiter(s, delimiter);
      EXPECT_EQ(s.str(), text);
    }
  }
  // The NUL inside counts as a character, so the delimiter after it is doubled too.
  ZString s(std::string("\0'", 2).data(), 2);
  UtlDelimitString(s, '\'');
  EXPECT_EQ(s.str(), std::string("'\0'''", 5));
}

TEST(DelimitTest, ReplaceEveryOccurrence) {
  ZString s("a-b-c");
  UtlCStringReplace(s, "-", "+");
  EXPECT_EQ(s, "a+b+c");
  // An empty replacement deletes the matches.
  UtlCStringReplace(s, "+", "");
  EXPECT_EQ(s, "abc");
}

}  // namespace
