// The number grammar reads the usual plain texts in one pass; these cases pin that the pass
// gives what the whole grammar gives, also where a locale's token could start inside them.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::Ole;

// Sets one entry of a locale for a scope.
class ScopedEntry {
 public:
  ScopedEntry(LCID lcid, LCTYPE type, const char16_t* value) : m_lcid(lcid), m_type(type) {
    OLECHAR buf[32] = {};
    GetLocaleInfoW(lcid, type, buf, 32);
    m_saved = buf;
    EXPECT_TRUE(SetLocaleInfoW(lcid, type, Ole(value)));
  }
  ScopedEntry(const ScopedEntry&) = delete;
  ScopedEntry& operator=(const ScopedEntry&) = delete;
  ~ScopedEntry() { SetLocaleInfoW(m_lcid, m_type, Ole(m_saved)); }

 private:
  LCID m_lcid;
  LCTYPE m_type;
  std::u16string m_saved;
};

TEST(NumberGrammar, PlainTextsReadAsTheWholeGrammarReadsThem) {
  struct Case {
    LCID lcid;
    LCTYPE type;            // 0: the locale as built in
    const char16_t* value;  // the entry's value for the case
    const char16_t* text;
    ULONG flags;
    const char* digits;
    int pwr10;
    int used;
  };
  const Case cases[] = {
      {1033, 0, nullptr, u"-0012.500", NUMPRS_LEADING_MINUS | NUMPRS_NEG | NUMPRS_DECIMAL, "125",
       -1, 9},
      {1033, 0, nullptr, u"-0", NUMPRS_LEADING_MINUS | NUMPRS_NEG, "0", 0, 2},
      {1033, 0, nullptr, u"0.000", NUMPRS_DECIMAL, "0", 0, 5},
      {1033, 0, nullptr, u"5.", NUMPRS_DECIMAL, "5", 0, 2},
      {1031, 0, nullptr, u"1.5", NUMPRS_THOUSANDS, "15", 0, 3},  // "." groups in de-DE
      {1031, 0, nullptr, u"-1,25", NUMPRS_LEADING_MINUS | NUMPRS_NEG | NUMPRS_DECIMAL, "125", -2,
       5},
      // A currency symbol or a sign that starts with a digit is taken where the grammar
      // takes it, before the digits.
      {1053, LOCALE_SCURRENCY, u"5", u"512", NUMPRS_CURRENCY, "12", 0, 3},
      {1045, LOCALE_SPOSITIVESIGN, u"1", u"15", NUMPRS_LEADING_PLUS, "5", 0, 2},
      {1043, LOCALE_SNEGATIVESIGN, u"9", u"95", NUMPRS_LEADING_MINUS | NUMPRS_NEG, "5", 0, 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScopedEntry> entry;
    if (c.type != 0) entry.reset(new ScopedEntry(c.lcid, c.type, c.value));
    NUMPARSE np = {};
    np.cDig = 30;
    np.dwInFlags = NUMPRS_STD;
    BYTE digits[30];
    const std::u16string text(c.text);
    ASSERT_EQ(S_OK, VarParseNumFromStr(Ole(text), c.lcid, 0, &np, digits)) << c.digits;
    std::string read;
    for (int i = 0; i < np.cDig; ++i) read += static_cast<char>('0' + digits[i]);
    EXPECT_EQ(c.digits, read);
    EXPECT_EQ(c.flags, np.dwOutFlags) << c.digits;
    EXPECT_EQ(c.pwr10, np.nPwr10) << c.digits;
    EXPECT_EQ(c.used, np.cchUsed) << c.digits;
  }
}

}  // namespace
