/*
 * Measures time with the performance counter, counting nested starts so that only the outermost
 * Start and its matching Stop read the counter. That Stop stores the interval and adds it to a
 * running total, both kept in ticks until they are read as milliseconds. ZElapsedTimer ties one
 * Start and Stop pair to a scope.
 */
#include "wexlcalc/stop_timer.h"

#include <cstring>

#include "wexlcalc/zperf.h"
#include "wexlcalc/ztext.h"

// The frequency must be 0 before Clear runs, because Clear queries it only then.
ZStopTimer::ZStopTimer() : m_nStartTicks(0), m_dFrequency(0.0) {
  m_szText[0] = '\0';
  Clear();
}

ZStopTimer& ZStopTimer::operator=(const ZStopTimer& other) {
  if (this != &other) {
    m_nStartTicks = other.m_nStartTicks;
    m_nAccumTicks = other.m_nAccumTicks;
    m_nLastTicks = other.m_nLastTicks;
    m_dFrequency = other.m_dFrequency;
    m_nNesting = other.m_nNesting;
    std::memcpy(m_szText, other.m_szText, sizeof(m_szText));
  }
  return *this;
}

void ZStopTimer::Clear() {
  m_nNesting = 0;
  m_nAccumTicks = 0;
  m_nLastTicks = 0;
  if (m_dFrequency == 0.0) m_dFrequency = static_cast<double>(ZGetPerfCounterFreq());
  // Keeps ElapsedTime from dividing by zero.
  if (m_dFrequency == 0.0) m_dFrequency = 1.0;
}

void ZStopTimer::Start(int bClear) {
  if (bClear != 0) Clear();
  if (++m_nNesting == 1) m_nStartTicks = ZGetPerfCounter();
}

void ZStopTimer::Stop() {
  if (m_nNesting == 0) return;
  if (--m_nNesting == 0) {
    m_nLastTicks = ZGetPerfCounter() - m_nStartTicks;
    m_nAccumTicks += m_nLastTicks;
  }
}

double ZStopTimer::ElapsedTime(__int64 nTicks) {
  return static_cast<double>(nTicks) * 1000.0 / m_dFrequency;
}

// Reading also ends one nesting level: at level 2 it returns the previous interval, at level 1 the
// one it has just completed.
double ZStopTimer::CurrentElapsedTime() {
  Stop();
  return ElapsedTime(m_nLastTicks);
}

double ZStopTimer::AccumulatedElapsedTime() {
  Stop();
  return ElapsedTime(m_nAccumTicks);
}

const char* ZStopTimer::AsString(double dMilliseconds) {
  zsprintf(m_szText, sizeof(m_szText), "Elapsed time of %10.7f milliseconds.", dMilliseconds);
  return m_szText;
}

const char* ZStopTimer::CurrentElapsedTimeAsString() { return AsString(CurrentElapsedTime()); }

const char* ZStopTimer::AccumulatedElapsedTimeAsString() {
  return AsString(AccumulatedElapsedTime());
}

// The timer is borrowed and must outlive the guard, whose destructor uses it.
ZElapsedTimer::ZElapsedTimer(ZStopTimer* pTimer) : m_pTimer(pTimer) {
  if (m_pTimer != nullptr) m_pTimer->Start(0);
}

ZElapsedTimer::~ZElapsedTimer() {
  if (m_pTimer != nullptr) m_pTimer->Stop();
}

ZElapsedTimer& ZElapsedTimer::operator=(const ZElapsedTimer& other) {
  m_pTimer = other.m_pTimer;
  return *this;
}
