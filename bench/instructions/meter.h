// Instruction counts per operation under callgrind, or times per operation. Each row measures
// our side and, where one exists, a peer's; scripts/bench-instructions runs the program under
// callgrind and prints the table (instructions and allocations per operation, ratio ours /
// peer); with --time N the program itself times every side N times in random interleaving on
// one core and prints the medians (make bench).
//
// Adding a row is one line in any bench/instructions/*_rows.cpp:
//   INSTRUCTION_ROW("Group/Case", "peer name", OursFunction, PeerFunction);  // or nullptr
// where each function is void(Meter&): it sets up unmeasured, then calls meter.Measure(n, op)
// (op() n times) or meter.MeasureEach(n, prepare, op) (prepare() unmeasured before each op()).
// Both sides should check that they compute the same result (Expect) before it is counted.
#ifndef WEXLCALC_BENCH_INSTRUCTIONS_METER_H_
#define WEXLCALC_BENCH_INSTRUCTIONS_METER_H_

#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace wexlcalc_instructions {

class Meter {
 public:
  enum class Mode { kCount, kTime };

  explicit Meter(std::string strLabel, Mode mode = Mode::kCount)
      : m_strLabel(std::move(strLabel)), m_mode(mode) {}

  // Runs op twice unmeasured (lazy set-up, symbol binding), then nOps times under count. Timed,
  // the nOps rounds repeat until they have taken kMinTime.
  template <class Op>
  void Measure(long nOps, Op op) {
    for (int i = 0; i < 2; ++i) op();
    if (m_mode == Mode::kTime) {
      long nDone = 0;
      const Clock::time_point start = Clock::now();
      Clock::duration elapsed{};
      do {
        for (long i = 0; i < nOps; ++i) op();
        nDone += nOps;
        elapsed = Clock::now() - start;
      } while (elapsed < kMinTime);
      m_dNanos = std::chrono::duration<double, std::nano>(elapsed).count() / nDone;
      return;
    }
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < nOps; ++i) op();
    CALLGRIND_TOGGLE_COLLECT;
    Dump(nOps);
  }

  // For operations that consume their input: prepare() runs unmeasured before each op(). No
  // warm-up round: these are the long operations (a sort of a million rows).
  template <class Prepare, class Op>
  void MeasureEach(long nOps, Prepare prepare, Op op) {
    if (m_mode == Mode::kTime) {
      Clock::duration elapsed{};
      for (long i = 0; i < nOps; ++i) {
        prepare();
        const Clock::time_point start = Clock::now();
        op();
        elapsed += Clock::now() - start;
      }
      m_dNanos = std::chrono::duration<double, std::nano>(elapsed).count() / nOps;
      return;
    }
    for (long i = 0; i < nOps; ++i) {
      prepare();
      CALLGRIND_START_INSTRUMENTATION;
      CALLGRIND_TOGGLE_COLLECT;
      op();
      CALLGRIND_TOGGLE_COLLECT;
      CALLGRIND_STOP_INSTRUMENTATION;
    }
    CALLGRIND_START_INSTRUMENTATION;
    Dump(nOps);
  }

  // Nanoseconds per operation of the last timed measurement.
  double Nanos() const { return m_dNanos; }

 private:
  using Clock = std::chrono::steady_clock;
  // Long enough that a timer tick or one preemption moves a median by well under 1%.
  static constexpr std::chrono::milliseconds kMinTime{40};

  // The dump's name carries what the table needs: "label|operations".
  void Dump(long nOps) {
    const std::string strName = m_strLabel + "|" + std::to_string(nOps);
    CALLGRIND_DUMP_STATS_AT(strName.c_str());
    CALLGRIND_STOP_INSTRUMENTATION;
  }

  std::string m_strLabel;
  Mode m_mode;
  double m_dNanos = 0;
};

using Side = void (*)(Meter&);

struct Row {
  const char* pszName;
  const char* pszPeer;
  Side ours;
  Side peer;
};

std::vector<Row>& Rows();

struct RowRegistration {
  RowRegistration(const char* pszName, const char* pszPeer, Side ours, Side peer) {
    Rows().push_back({pszName, pszPeer, ours, peer});
  }
};

// A side whose result differs from the other's stops the program: its count would mean nothing.
inline void Expect(bool bSame, const char* pszWhat) {
  if (!bSame) {
    std::fprintf(stderr, "bench-instructions: %s\n", pszWhat);
    std::exit(2);
  }
}

}  // namespace wexlcalc_instructions

#define INSTRUCTION_ROW_NAME2(line) g_instructionRow##line
#define INSTRUCTION_ROW_NAME(line) INSTRUCTION_ROW_NAME2(line)
#define INSTRUCTION_ROW(name, peer, ours, peerSide)                                     \
  static const ::wexlcalc_instructions::RowRegistration INSTRUCTION_ROW_NAME(__LINE__)( \
      name, peer, ours, peerSide)

#endif  // WEXLCALC_BENCH_INSTRUCTIONS_METER_H_
