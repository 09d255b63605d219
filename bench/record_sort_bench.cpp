// Sorting records of 10,000 to 1,000,000 rows on (long, case-insensitive text), against
// std::sort with the same comparison and the same row-number tie-break. The heap sort should
// grow as n log n: each case reports Google Benchmark's fit over the three sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/record_tables.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/ztext.h"

namespace {

using wexlcalc_bench::FillSortRecord;
using wexlcalc_bench::MakeSortInput;
using wexlcalc_bench::RowLess;
using wexlcalc_bench::SortInput;
using wexlcalc_bench::SortRow;

bool SameKeys(const SortRow& a, const SortRow& b) {
  return a.nKey == b.nKey && wexlcalc_bench::CompareFolded(a.pszText, b.pszText) == 0;
}

// Sorts row numbers with std::sort, then moves the rows once into that order; with
// bUnique, rows whose keys equal the row kept before them are dropped.
size_t PeerSort(const std::vector<SortRow>& rows, std::vector<LONG>& tags,
                std::vector<SortRow>& out, bool bUnique) {
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<LONG>(i);
  std::sort(tags.begin(), tags.end(), RowLess{rows.data()});
  out.clear();
  for (LONG t : tags) {
    const SortRow& row = rows[static_cast<size_t>(t)];
    if (bUnique && !out.empty() && SameKeys(out.back(), row)) continue;
    out.push_back(row);
  }
  return out.size();
}

LONG g_keys[] = {0, 1};  // the long, then the text ignoring case

void SortOurs(benchmark::State& state, LONG nKeyRange, int nTexts, bool bUnique) {
  const LONG nRows = static_cast<LONG>(state.range(0));
  const SortInput in = MakeSortInput(nRows, nKeyRange, nTexts, bUnique);
  ZUtlRecord r;
  for (auto _ : state) {
    state.PauseTiming();
    FillSortRecord(r, in);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bUnique ? r.RemoveDuplicates(g_keys, 2, 0) : r.Sort(g_keys, 2, 0));
  }
  state.SetComplexityN(state.range(0));
}

void SortPeer(benchmark::State& state, LONG nKeyRange, int nTexts, bool bUnique) {
  const LONG nRows = static_cast<LONG>(state.range(0));
  const SortInput in = MakeSortInput(nRows, nKeyRange, nTexts, bUnique);
  const std::vector<SortRow> rows = wexlcalc_bench::SortRows(in);
  std::vector<LONG> tags(static_cast<size_t>(nRows));
  std::vector<SortRow> out;
  out.reserve(rows.size());
  for (auto _ : state) benchmark::DoNotOptimize(PeerSort(rows, tags, out, bUnique));
  state.SetComplexityN(state.range(0));
}

// About four rows per long key, so that the text decides often.
void BM_Sort_ours(benchmark::State& state) {
  SortOurs(state, static_cast<LONG>(state.range(0) / 4), 4096, false);
}
void BM_Sort_peer(benchmark::State& state) {
  SortPeer(state, static_cast<LONG>(state.range(0) / 4), 4096, false);
}
// Keys from a range far wider than the table: the long decides nearly every comparison.
void BM_SortIntegerKey_ours(benchmark::State& state) { SortOurs(state, 1 << 30, 4096, false); }
void BM_SortIntegerKey_peer(benchmark::State& state) { SortPeer(state, 1 << 30, 4096, false); }
// 1000 keys times 16 words: nearly every row of the larger tables repeats an earlier one.
void BM_RemoveDuplicates_ours(benchmark::State& state) { SortOurs(state, 1000, 16, true); }
void BM_RemoveDuplicates_peer(benchmark::State& state) { SortPeer(state, 1000, 16, true); }

void SortSizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
  b->Complexity(benchmark::oNLogN);
}
BENCHMARK(BM_Sort_ours)->Name("Sort/LongText/ours")->Apply(SortSizes);
BENCHMARK(BM_Sort_peer)->Name("Sort/LongText/peer")->Apply(SortSizes);
BENCHMARK(BM_SortIntegerKey_ours)->Name("Sort/IntegerKey/ours")->Apply(SortSizes);
BENCHMARK(BM_SortIntegerKey_peer)->Name("Sort/IntegerKey/peer")->Apply(SortSizes);
BENCHMARK(BM_RemoveDuplicates_ours)->Name("Sort/RemoveDuplicates/ours")->Apply(SortSizes);
BENCHMARK(BM_RemoveDuplicates_peer)->Name("Sort/RemoveDuplicates/peer")->Apply(SortSizes);

}  // namespace
