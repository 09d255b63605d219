// Stopwatch timers.
#ifndef WEXLCALC_STOP_TIMER_H_
#define WEXLCALC_STOP_TIMER_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// A nestable stopwatch on the runtime's performance counter (ZGetPerfCounter). Only the
// outermost Start/Stop pair measures: inner pairs just count the nesting. It keeps the last
// completed interval and the sum of all completed intervals since Clear. Not synchronised:
// one thread at a time.
//
//   ZStopTimer t;  t.Start(0);  Work();  t.Stop();
//   t.AccumulatedElapsedTimeAsString()  -> "Elapsed time of 12.5000000 milliseconds."
class WEXL_API ZStopTimer {
 public:
  ZStopTimer();
  ZStopTimer& operator=(const ZStopTimer& other);  // copies every field, the text included

  // Back to idle (nesting 0) with both totals 0. The counter frequency is read once, by the
  // first Clear of the object; a reported frequency of 0 counts as 1 tick per second.
  void Clear();
  // bClear != 0 clears first. The outermost Start reads the counter.
  void Start(int bClear);
  // Ends one nesting level; the outermost records the interval. Idle: does nothing.
  void Stop();

  // Both Stop once (ending one level of a running stopwatch), then report in milliseconds
  // the last completed interval / the sum of the completed intervals.
  double CurrentElapsedTime();
  double AccumulatedElapsedTime();
  // The same value as "Elapsed time of %10.7f milliseconds.", in a buffer of the object that
  // the next such call overwrites (formatted with the buffer's size, so never overrun).
  const char* CurrentElapsedTimeAsString();
  const char* AccumulatedElapsedTimeAsString();

 private:
  double ElapsedTime(__int64 nTicks);
  const char* AsString(double dMilliseconds);

  __int64 m_nStartTicks;
  __int64 m_nAccumTicks;
  __int64 m_nLastTicks;
  double m_dFrequency;
  int m_nNesting;
  char m_szText[124];
};

// Adds the time spent in a scope to a stopwatch: Start(0) on construction, Stop on
// destruction. It uses the stopwatch without owning it. A null stopwatch is allowed and
// ignored: the guard then measures nothing.
//
//   { ZElapsedTimer guard(&timer);  Work(); }   // Work's time is added to timer
class WEXL_API ZElapsedTimer {
 public:
  explicit ZElapsedTimer(ZStopTimer* pTimer);
  // Not copyable: a copy would stop the stopwatch once more than it started it.
  ZElapsedTimer(const ZElapsedTimer&) = delete;
  ~ZElapsedTimer();
  ZElapsedTimer& operator=(const ZElapsedTimer& other);  // copies the pointer only

 private:
  ZStopTimer* m_pTimer;
};

#endif  // WEXLCALC_STOP_TIMER_H_
