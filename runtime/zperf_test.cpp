/*
 * Checks that the performance counter has a positive frequency and never decreases; equal
 * neighbouring readings are allowed.
 */
#include "wexlcalc/zperf.h"

#include <gtest/gtest.h>

namespace {

TEST(ZPerfTest, CounterNeverGoesBackAndHasAFrequency) {
  EXPECT_GT(ZGetPerfCounterFreq(), 0);
  __int64 nPrevious = ZGetPerfCounter();
  for (int i = 0; i < 1000; ++i) {
    __int64 nNow = ZGetPerfCounter();
    ASSERT_GE(nNow, nPrevious);
    nPrevious = nNow;
  }
}

}  // namespace
