// The record image against msgpack-c: 100,000 rows of (long, text of 8 to 16 bytes, long, text
// of 16 to 24 bytes), written to one block and read back into rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/image_bench.h"
#include "wexlcalc/utl_record.h"

namespace {

constexpr LONG kRows = 100000;

// The peer's row: what a program holding this table without our record would use.
struct PlainRow {
  int32_t nId;
  std::string strName;
  int32_t nQuantity;
  std::string strNote;
};

const std::vector<PlainRow>& Table() {
  static const std::vector<PlainRow> rows = [] {
    std::vector<PlainRow> v;
    std::mt19937 rng(11);
    for (LONG i = 0; i < kRows; ++i) {
      const int32_t nId = static_cast<int32_t>(rng());
      std::string strName = wexlcalc_bench::RandomText(rng, 8, 16);
      const int32_t nQuantity = static_cast<int32_t>(rng() % 100000);
      v.push_back({nId, std::move(strName), nQuantity, wexlcalc_bench::RandomText(rng, 16, 24)});
    }
    return v;
  }();
  return rows;
}

void FillRecord(ZUtlRecord& r) {
  r.RemoveAll("bench", "Lid,Sname,Lqty,Snote");
  r.NewRow(kRows - 1);
  const std::vector<PlainRow>& rows = Table();
  for (LONG i = 0; i < kRows; ++i) {
    const PlainRow& row = rows[static_cast<size_t>(i)];
    r.SetLong(i, 0, row.nId);
    r.SetString(i, 1, row.strName.c_str());
    r.SetLong(i, 2, row.nQuantity);
    r.SetString(i, 3, row.strNote.c_str());
  }
}

void BM_RecordImageSerialize_ours(benchmark::State& state) {
  ZUtlRecord r;
  FillRecord(r);
  wexlcalc_bench::SerializeLoop(state, r, kRows);
}
BENCHMARK(BM_RecordImageSerialize_ours)
    ->Name("RecordImage/Serialize/ours")
    ->Unit(benchmark::kMillisecond);

void BM_RecordImageDeserialize_ours(benchmark::State& state) {
  ZUtlRecord src;
  FillRecord(src);
  char* pImage = src.Serialize();
  ZUtlRecord r;
  wexlcalc_bench::DeserializeLoop(state, r, pImage, kRows);
  if (r.GetCount() != kRows ||
      std::strcmp(r.GetStringPtr(kRows - 1, 3), Table().back().strNote.c_str()) != 0) {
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
  FillRecord(r);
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
  FillRecord(r);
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
void PackTable(msgpack_sbuffer* pBuffer) {
  msgpack_packer packer;
  msgpack_packer_init(&packer, pBuffer, msgpack_sbuffer_write);
  const std::vector<PlainRow>& rows = Table();
  msgpack_pack_array(&packer, rows.size());
  for (const PlainRow& row : rows) {
    msgpack_pack_array(&packer, 4);
    msgpack_pack_int32(&packer, row.nId);
    msgpack_pack_str(&packer, row.strName.size());
    msgpack_pack_str_body(&packer, row.strName.data(), row.strName.size());
    msgpack_pack_int32(&packer, row.nQuantity);
    msgpack_pack_str(&packer, row.strNote.size());
    msgpack_pack_str_body(&packer, row.strNote.data(), row.strNote.size());
  }
}

PlainRow UnpackRow(const msgpack_object* f) {
  return {static_cast<int32_t>(f[0].via.i64), wexlcalc_bench::UnpackText(f[1]),
          static_cast<int32_t>(f[2].via.i64), wexlcalc_bench::UnpackText(f[3])};
}

void BM_RecordImageSerialize_peer(benchmark::State& state) {
  wexlcalc_bench::PackLoop(state, kRows, PackTable);
}
BENCHMARK(BM_RecordImageSerialize_peer)
    ->Name("RecordImage/Serialize/peer")
    ->Unit(benchmark::kMillisecond);

void BM_RecordImageDeserialize_peer(benchmark::State& state) {
  wexlcalc_bench::UnpackLoop<PlainRow>(state, kRows, PackTable, UnpackRow);
}
BENCHMARK(BM_RecordImageDeserialize_peer)
    ->Name("RecordImage/Deserialize/peer")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
