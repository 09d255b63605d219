#include "wexlcalc/stop_timer.h"

#include <gtest/gtest.h>

#include "runtime/zperf_internal.h"

namespace {

// A scripted counter: each read returns the current tick count; tests move it by hand.
__int64 g_nTicks = 0;
__int64 g_nFrequency = 1000;  // one tick per millisecond
int g_nReads = 0;
__int64 FakeCounter() {
  ++g_nReads;
  return g_nTicks;
}
__int64 FakeFrequency() { return g_nFrequency; }

class StopTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nTicks = 5000;
    g_nFrequency = 1000;
    g_nReads = 0;
    ZSetPerfSource({FakeCounter, FakeFrequency});
  }
  void TearDown() override { ZSetPerfSource({nullptr, nullptr}); }
};

TEST_F(StopTimerTest, IdleStopAndReadingChangeNothing) {
  ZStopTimer t;
  t.Stop();
  EXPECT_EQ(t.CurrentElapsedTime(), 0.0);
  EXPECT_EQ(t.AccumulatedElapsedTime(), 0.0);
  EXPECT_EQ(g_nReads, 0);
}

TEST_F(StopTimerTest, NestedStartsMeasureTheOutermostInterval) {
  ZStopTimer t;
  t.Start(0);
  g_nTicks += 10;
  t.Start(0);  // only counts
  g_nTicks += 20;
  t.Stop();  // still running
  EXPECT_EQ(g_nReads, 1);
  g_nTicks += 5;
  t.Stop();
  EXPECT_EQ(t.CurrentElapsedTime(), 35.0);
  EXPECT_EQ(g_nReads, 2);
}

TEST_F(StopTimerTest, IntervalsAccumulateAndReadingEndsOneLevel) {
  ZStopTimer t;
  t.Start(0);
  g_nTicks += 7;
  t.Stop();
  t.Start(0);
  g_nTicks += 3;
  t.Stop();
  EXPECT_EQ(t.CurrentElapsedTime(), 3.0);
  EXPECT_EQ(t.AccumulatedElapsedTime(), 10.0);

  t.Start(0);
  t.Start(0);
  g_nTicks += 4;
  EXPECT_EQ(t.CurrentElapsedTime(), 3.0);  // level 2 -> 1: the previous interval
  EXPECT_EQ(t.CurrentElapsedTime(), 4.0);  // level 1 -> 0: completes the running one
  EXPECT_EQ(t.AccumulatedElapsedTime(), 14.0);

  t.Start(0);
  g_nTicks += 100;
  t.Start(1);  // clears and starts afresh at nesting 1
  g_nTicks += 2;
  EXPECT_EQ(t.AccumulatedElapsedTime(), 2.0);
  t.Stop();  // idle again: nothing left to stop
  EXPECT_EQ(t.AccumulatedElapsedTime(), 2.0);
}

TEST_F(StopTimerTest, FrequencyReadOnceAndZeroMeansOne) {
  g_nFrequency = 0;
  ZStopTimer t;
  t.Start(0);
  g_nTicks += 3;
  t.Stop();
  EXPECT_EQ(t.CurrentElapsedTime(), 3000.0);  // ticks x 1000
  g_nFrequency = 1000;
  t.Clear();  // keeps the frequency it has
  t.Start(0);
  g_nTicks += 3;
  EXPECT_EQ(t.CurrentElapsedTime(), 3000.0);
}

TEST_F(StopTimerTest, SentenceAndHugeValuesStayInTheBuffer) {
  g_nFrequency = 2000;
  ZStopTimer t;
  t.Start(0);
  g_nTicks += 25;
  t.Stop();
  EXPECT_STREQ(t.CurrentElapsedTimeAsString(), "Elapsed time of 12.5000000 milliseconds.");
  EXPECT_STREQ(t.AccumulatedElapsedTimeAsString(), "Elapsed time of 12.5000000 milliseconds.");
  g_nFrequency = 1000;
  ZStopTimer u;
  u.Start(0);
  g_nTicks += 1;
  u.Stop();
  EXPECT_STREQ(u.CurrentElapsedTimeAsString(), "Elapsed time of  1.0000000 milliseconds.");

  // The widest interval the counter can give (2^62 ticks at one tick a second) still fits;
  // the copy carries the state over.
  g_nFrequency = 1;
  ZStopTimer huge;
  huge.Start(0);
  g_nTicks += (static_cast<__int64>(1) << 62);
  huge.Stop();
  ZStopTimer copy;
  copy = huge;
  EXPECT_STREQ(copy.AccumulatedElapsedTimeAsString(),
               "Elapsed time of 4611686018427387904000.0000000 milliseconds.");
}

TEST_F(StopTimerTest, ScopeGuardsAddOnlyTheOutermostScope) {
  ZStopTimer t;
  {
    ZElapsedTimer outer(&t);
    g_nTicks += 6;
    {
      ZElapsedTimer inner(&t);
      g_nTicks += 4;
    }
  }
  EXPECT_EQ(t.AccumulatedElapsedTime(), 10.0);
  { ZElapsedTimer none(nullptr); }  // ignored
  ZElapsedTimer a(&t);
  ZElapsedTimer b(nullptr);
  b = a;  // both stop t now: the second Stop finds it idle
  g_nTicks += 1;
}

}  // namespace
