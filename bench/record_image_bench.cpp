// The record image against msgpack-c: 100,000 rows of (long, text of 8 to 16 bytes, long, text
// of 16 to 24 bytes), written to one block and read back into rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/image_bench.h"
#include "bench/record_tables.h"
#include "wexlcalc/utl_record.h"

namespace {

using wexlcalc_bench::FillImageRecord;
using wexlcalc_bench::ImageRow;
using wexlcalc_bench::ImageTable;

constexpr LONG kRows = wexlcalc_bench::kImageRows;

void BM_RecordImageSerialize_ours(benchmark::State& state) {
  ZUtlRecord r;
  FillImageRecord(r);
  wexlcalc_bench::SerializeLoop(state, r, kRows);
}
BENCHMARK(BM_RecordImageSerialize_ours)
    ->Name("RecordImage/Serialize/ours")
    ->Unit(benchmark::kMillisecond);

void BM_RecordImageDeserialize_ours(benchmark::State& state) {
  ZUtlRecord src;
  FillImageRecord(src);
  char* pImage = src.Serialize();
  ZUtlRecord r;
  wexlcalc_bench::DeserializeLoop(state, r, pImage, kRows);
  if (r.GetCount() != kRows ||
      std::strcmp(r.GetStringPtr(kRows - 1, 3), ImageTable().back().strNote.c_str()) != 0) {
    state.SkipWithError("the image did not read back");
  }
  ZBinSysFreeString(pImage);
}
BENCHMARK(BM_RecordImageDeserialize_ours)
    ->Name("RecordImage/Deserialize/ours")
    ->Unit(benchmark::kMillisecond);

// The image written from cold caches against the least any writer of its bytes could cost: a
// memcpy of them, also from cold caches, into a fresh block. Each round first writes over more
// memory than the last-level cache holds, untimed.
void EvictCaches() {
  static std::vector<unsigned char> junk(size_t{64} << 20);
  for (size_t i = 0; i < junk.size(); i += 64) junk[i] = static_cast<unsigned char>(junk[i] + 1);
  benchmark::ClobberMemory();
}

void BM_RecordImageSerializeCold_ours(benchmark::State& state) {
  ZUtlRecord r;
  FillImageRecord(r);
  for (auto _ : state) {
    state.PauseTiming();
    EvictCaches();
    state.ResumeTiming();
    char* pImage = r.Serialize();
    benchmark::DoNotOptimize(pImage);
    ZBinSysFreeString(pImage);
  }
}
BENCHMARK(BM_RecordImageSerializeCold_ours)
    ->Name("RecordImage/SerializeVsMemcpy/ours")
    ->Unit(benchmark::kMillisecond);

void BM_RecordImageSerializeCold_peer(benchmark::State& state) {
  ZUtlRecord r;
  FillImageRecord(r);
  char* pImage = r.Serialize();
  const size_t nBytes = ZBinSysStringByteLen(pImage);
  for (auto _ : state) {
    state.PauseTiming();
    EvictCaches();
    state.ResumeTiming();
    char* pCopy = static_cast<char*>(std::malloc(nBytes));
    std::memcpy(pCopy, pImage, nBytes);
    benchmark::DoNotOptimize(pCopy);
    benchmark::ClobberMemory();
    std::free(pCopy);
  }
  ZBinSysFreeString(pImage);
}
BENCHMARK(BM_RecordImageSerializeCold_peer)
    ->Name("RecordImage/SerializeVsMemcpy/peer")
    ->Unit(benchmark::kMillisecond);

#if defined(WEXLCALC_HAVE_MSGPACK)
ImageRow UnpackRow(const msgpack_object* f) {
  return {static_cast<int32_t>(f[0].via.i64), wexlcalc_bench::UnpackText(f[1]),
          static_cast<int32_t>(f[2].via.i64), wexlcalc_bench::UnpackText(f[3])};
}

void BM_RecordImageSerialize_peer(benchmark::State& state) {
  wexlcalc_bench::PackLoop(state, kRows, wexlcalc_bench::PackImageTable);
}
BENCHMARK(BM_RecordImageSerialize_peer)
    ->Name("RecordImage/Serialize/peer")
    ->Unit(benchmark::kMillisecond);

void BM_RecordImageDeserialize_peer(benchmark::State& state) {
  wexlcalc_bench::UnpackLoop<ImageRow>(state, kRows, wexlcalc_bench::PackImageTable, UnpackRow);
}
BENCHMARK(BM_RecordImageDeserialize_peer)
    ->Name("RecordImage/Deserialize/peer")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
