// Sorting records of up to a million rows: the heap sort should grow as n log n.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "wexlcalc/utl_record.h"

namespace {

// Rows of a random long (from nRange values) and a random text, the same for every run.
void Fill(ZUtlRecord& r, LONG nRows, LONG nRange, const std::vector<std::string>& texts) {
  r.RemoveAll("bench", "Lkey,Sname");
  r.NewRow(nRows - 1);  // one allocation for every slot
  std::mt19937 rng(42);
  for (LONG i = 0; i < nRows; ++i) {
    r.SetLong(i, 0, static_cast<LONG>(rng() % static_cast<unsigned>(nRange)));
    r.SetString(i, 1, texts[rng() % texts.size()].c_str());
  }
}

std::vector<std::string> MakeTexts() {
  std::vector<std::string> texts;
  std::mt19937 rng(7);
  for (int i = 0; i < 4096; ++i) {
    std::string s;
    for (int k = 0; k < 12; ++k) s += static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
    texts.push_back(s);
  }
  return texts;
}

void SortBench(benchmark::State& state, LONG nKey, LONG nRange, bool bUnique) {
  static const std::vector<std::string> texts = MakeTexts();
  const LONG nRows = static_cast<LONG>(state.range(0));
  ZUtlRecord r;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(r, nRows, nRange, texts);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bUnique ? r.RemoveDuplicates(&nKey, 1, 1) : r.Sort(&nKey, 1, 0));
  }
  state.SetComplexityN(state.range(0));
}

void BM_RecordSortLong(benchmark::State& state) { SortBench(state, 0, 0x7FFFFFFF, false); }
void BM_RecordSortText(benchmark::State& state) { SortBench(state, 1, 1, false); }
void BM_RecordRemoveDuplicates(benchmark::State& state) { SortBench(state, 0, 1000, true); }

}  // namespace

BENCHMARK(BM_RecordSortLong)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_RecordSortText)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_RecordRemoveDuplicates)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
