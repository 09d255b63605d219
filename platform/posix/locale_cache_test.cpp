// Each thread reads a locale's entries once; an override made on any thread must reach the
// conversions of every thread at their next call.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/oleaut_test_util.h"

namespace {

using wexl_test::Bstr;
using wexl_test::Ole;

constexpr LCID kSvSe = 1053;  // no other test customises it

std::u16string CyText(LCID lcid, ULONG flags) {
  CY cy;
  cy.int64 = 15000;  // 1.5
  Bstr text;
  EXPECT_EQ(S_OK, VarBstrFromCy(cy, lcid, flags, &text));
  return text.str();
}

TEST(LocaleCache, AnOverrideOnOneThreadReachesTheEntriesAnotherThreadHasRead) {
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;
  std::u16string before, after, fixed;
  std::thread reader([&] {
    before = CyText(kSvSe, 0);  // fills this thread's copy
    std::unique_lock<std::mutex> lock(mutex);
    step = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return step == 2; });
    after = CyText(kSvSe, 0);
    fixed = CyText(kSvSe, LOCALE_NOUSEROVERRIDE);
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
    EXPECT_TRUE(SetLocaleInfoW(kSvSe, LOCALE_SDECIMAL, Ole(u"~~")));
    step = 2;
    changed.notify_all();
  }
  reader.join();
  EXPECT_EQ(u"1,5", before);
  EXPECT_EQ(u"1~~5", after);
  EXPECT_EQ(u"1,5", fixed);
  EXPECT_EQ(u"1~~5", CyText(kSvSe, 0));
  ASSERT_TRUE(SetLocaleInfoW(kSvSe, LOCALE_SDECIMAL, Ole(u",")));
  EXPECT_EQ(u"1,5", CyText(kSvSe, 0));
}

}  // namespace
