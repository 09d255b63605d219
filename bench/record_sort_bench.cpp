// Sorting records of 10,000 to 1,000,000 rows on (long, case-insensitive text), against
// std::sort with the same comparison and the same row-number tie-break. The heap sort should
// grow as n log n: each case reports Google Benchmark's fit over the three sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/ztext.h"

namespace {

// nTexts distinct words; bMixCase writes each row's copy in a random mix of cases, so that
// equal keys differ in case.
struct SortInput {
  std::vector<LONG> keys;
  std::vector<std::string> texts;
};

SortInput MakeInput(LONG nRows, LONG nKeyRange, int nTexts, bool bMixCase) {
  std::mt19937 rng(42);
  std::vector<std::string> words;
  for (int i = 0; i < nTexts; ++i) words.push_back(wexlcalc_bench::RandomText(rng, 12, 12));
  SortInput in;
  for (LONG i = 0; i < nRows; ++i) {
    in.keys.push_back(static_cast<LONG>(rng() % static_cast<unsigned>(nKeyRange)));
    std::string s = words[rng() % words.size()];
    if (bMixCase) {
      for (char& c : s) c = static_cast<char>(rng() % 2 ? std::toupper(c) : std::tolower(c));
    }
    in.texts.push_back(std::move(s));
  }
  return in;
}

void FillRecord(ZUtlRecord& r, const SortInput& in) {
  const LONG nRows = static_cast<LONG>(in.keys.size());
  r.RemoveAll("bench", "Lkey,Sname");
  r.NewRow(nRows - 1);
  for (LONG i = 0; i < nRows; ++i) {
    r.SetLong(i, 0, in.keys[static_cast<size_t>(i)]);
    r.SetString(i, 1, in.texts[static_cast<size_t>(i)].c_str());
  }
}

// The rows as a program without our record would hold them.
struct PlainRow {
  LONG nKey;
  const char* pszText;
};

// (key, text ignoring case), then the row number: the order our sort gives.
struct RowLess {
  const PlainRow* pRows;
  bool operator()(LONG a, LONG b) const {
    const PlainRow& ra = pRows[a];
    const PlainRow& rb = pRows[b];
    if (ra.nKey != rb.nKey) return ra.nKey < rb.nKey;
    const int n = zstricmp(ra.pszText, rb.pszText);
    if (n != 0) return n < 0;
    return a < b;
  }
};

bool SameKeys(const PlainRow& a, const PlainRow& b) {
  return a.nKey == b.nKey && zstricmp(a.pszText, b.pszText) == 0;
}

// Sorts row numbers with std::sort, then moves the rows once into that order; with
// bUnique, rows whose keys equal the row kept before them are dropped.
size_t PeerSort(const std::vector<PlainRow>& rows, std::vector<LONG>& tags,
                std::vector<PlainRow>& out, bool bUnique) {
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<LONG>(i);
  std::sort(tags.begin(), tags.end(), RowLess{rows.data()});
  out.clear();
  for (LONG t : tags) {
    const PlainRow& row = rows[static_cast<size_t>(t)];
    if (bUnique && !out.empty() && SameKeys(out.back(), row)) continue;
    out.push_back(row);
  }
  return out.size();
}

LONG g_keys[] = {0, 1};  // the long, then the text ignoring case

void SortOurs(benchmark::State& state, LONG nKeyRange, int nTexts, bool bUnique) {
  const LONG nRows = static_cast<LONG>(state.range(0));
  const SortInput in = MakeInput(nRows, nKeyRange, nTexts, bUnique);
  ZUtlRecord r;
  for (auto _ : state) {
    state.PauseTiming();
    FillRecord(r, in);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bUnique ? r.RemoveDuplicates(g_keys, 2, 0) : r.Sort(g_keys, 2, 0));
  }
  state.SetComplexityN(state.range(0));
}

void SortPeer(benchmark::State& state, LONG nKeyRange, int nTexts, bool bUnique) {
  const LONG nRows = static_cast<LONG>(state.range(0));
  const SortInput in = MakeInput(nRows, nKeyRange, nTexts, bUnique);
  std::vector<PlainRow> rows;
  for (LONG i = 0; i < nRows; ++i) {
    rows.push_back({in.keys[static_cast<size_t>(i)], in.texts[static_cast<size_t>(i)].c_str()});
  }
  std::vector<LONG> tags(static_cast<size_t>(nRows));
  std::vector<PlainRow> out;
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
