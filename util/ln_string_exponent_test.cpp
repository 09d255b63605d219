#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/ln_string_internal.h"

namespace {

TEST(ExponentExpansionTest, RewritesEveryCase) {
  struct Case {
    const char* text;
    const char* rewritten;
  };
  const Case cases[] = {
      {"1.5E3", "1500"},       // E > F
      {"-1.25E+2", "-125.0"},  // E = F
      {"1.2345E2", "123.45"},  // E < F
      {"1.5E1", "15.0"},
      {"1.5E-3", "0.0015"},     // negative, E > J
      {"12.5E-2", "0.125"},     // negative, E = J
      {"123.45E-1", "12.345"},  // negative, E < J
      {"1.5E-0", "1.5"},
      {"-.5E3", "-500"},  // no integer digits
      {"-.5E-2", "-0.005"},
      {"  1.5e3 USD", "1500"},  // dropped before the number and after the exponent
      {"+2.5E1", "25.0"},       // a plus sign is not written
      {"1.5E3.7", "1500"},      // after the exponent digits: dropped
      {"0.1E0003", "0100"},     // leading zeros of the exponent
      {"abc1.5E2x", "150"},
  };
  for (const Case& c : cases) {
    char area[kExpansionAreaSize];
    ASSERT_EQ(ZExpandExponent(c.text, area), ZExpansion::kRewritten) << c.text;
    EXPECT_STREQ(area, c.rewritten) << c.text;
  }
}

TEST(ExponentExpansionTest, LeavesOtherTextsUnchanged) {
  const char* texts[] = {
      "",
      "1500",
      "1.5",
      "1E5",
      "1.5E",
      "1.5E+",
      "1.5E-",
      "-",
      ".5",
      "abc",
      "1e5.5",
      // a digit run with something else inside it would be copied malformed
      "1 2.5E1",
      "1,2.5E1",
      "1..5E1",
      "1.5 5E1",
      "1.5E 3",
      "1.5E+ 3",
      "- 1.5E3",
  };
  for (const char* text : texts) {
    char area[kExpansionAreaSize];
    std::memset(area, 'x', sizeof(area));
    EXPECT_EQ(ZExpandExponent(text, area), ZExpansion::kUnchanged) << text;
    EXPECT_EQ(area[0], 'x') << text;
  }
}

TEST(ExponentExpansionTest, WritesWhatDoesNotFitTheAreaShorterOrRefusesIt) {
  // Sizes around the 255-character limit, the area guarded by sentinels on both sides. Beyond
  // it a value of at most 200 integer digits is written shorter, anything larger is refused.
  struct Case {
    std::string text;
    ZExpansion result;
    std::string rewritten;  // empty: 255 characters of the full expansion
  };
  const std::string digits253(253, '7');
  const std::string zeros252(252, '0');
  const Case cases[] = {
      {"1.5E254", ZExpansion::kRewritten, ""},  // "15" and 253 zeros: 255 characters
      {"-1.5E254", ZExpansion::kTooLong, ""},   // the sign makes 256, and 255 integer digits
      {"1.5E255", ZExpansion::kTooLong, ""},
      {"1.5E199", ZExpansion::kRewritten, "15" + std::string(198, '0')},
      {"1.5E-252", ZExpansion::kRewritten, ""},  // "0.", 251 zeros, "15"
      // A tiny value: the digits past the area stand as one 1.
      {"1.5E-253", ZExpansion::kRewritten, "0." + zeros252 + "1"},
      {"-1.5E-253", ZExpansion::kRewritten, "-0." + std::string(251, '0') + "1"},
      {"1." + digits253 + "E0", ZExpansion::kRewritten, ""},  // 1 + 1 + 253 = 255
      {"1." + digits253 + "7E0", ZExpansion::kRewritten, "1." + std::string(252, '7') + "1"},
      {"1.5" + std::string(300, '0') + "E0", ZExpansion::kRewritten, "1.5" + std::string(252, '0')},
      {std::string(300, '0') + "1.5E2", ZExpansion::kRewritten, "150"},
      {"0.0E999999", ZExpansion::kRewritten, "0"},
      {"1.5E" + std::string(400, '9'), ZExpansion::kTooLong, ""},
      {"1.5E-" + std::string(400, '9'), ZExpansion::kRewritten, "0." + zeros252 + "1"},
      {std::string(100000, '1') + ".5E3", ZExpansion::kTooLong, ""},
      {std::string(201, '1') + "." + std::string(60, '5') + "E0", ZExpansion::kTooLong, ""},
  };
  for (const Case& c : cases) {
    char guarded[kExpansionAreaSize + 2];
    std::memset(guarded, '#', sizeof(guarded));
    char* area = guarded + 1;
    EXPECT_EQ(ZExpandExponent(c.text.c_str(), area), c.result) << c.text.substr(0, 20);
    EXPECT_EQ(guarded[0], '#');
    EXPECT_EQ(guarded[kExpansionAreaSize + 1], '#');
    if (c.result != ZExpansion::kRewritten) {
      EXPECT_EQ(area[0], '#') << "the area is untouched";
    } else if (c.rewritten.empty()) {
      EXPECT_EQ(std::strlen(area), 255u);
    } else {
      EXPECT_EQ(area, c.rewritten) << c.text.substr(0, 20);
    }
  }
}

}  // namespace
