// Inputs shared by the benchmarks: the same pseudo-random data on every run.
#ifndef WEXLCALC_BENCH_BENCH_DATA_H_
#define WEXLCALC_BENCH_BENCH_DATA_H_

#include <random>
#include <string>

namespace wexlcalc_bench {

// A text of nMin to nMax letters of both cases.
inline std::string RandomText(std::mt19937& rng, int nMin, int nMax) {
  const int n = nMin + static_cast<int>(rng() % static_cast<unsigned>(nMax - nMin + 1));
  std::string s;
  s.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    s += static_cast<char>((rng() % 2 ? 'a' : 'A') + static_cast<int>(rng() % 26));
  }
  return s;
}

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_BENCH_DATA_H_
