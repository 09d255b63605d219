// The result set image against msgpack-c: 100,000 rows of "lsfd" (long, text, double, date),
// written to one block and read back into rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/image_bench.h"
#include "wexlcalc/utl_resultset.h"

namespace {

// Both sides draw on the one table built by Table(): FillSet copies it into a ZUtlResultset,
// PackTable streams it through a msgpack packer. The shared loops of image_bench.h run the
// measurements on what is prepared here. FillSet, PackTable and UnpackRow all depend on the same
// column order, so a change to PlainRow has to reach all three.
constexpr LONG kRows = 100000;

struct PlainRow {
  int32_t nValue;
  std::string strText;
  double dValue;
  double dtValue;
};

// Built once, on the first call; the fixed seed makes the rows repeat from run to run. Reordering
// the draws from rng changes the table.
const std::vector<PlainRow>& Table() {
  static const std::vector<PlainRow> rows = [] {
    std::vector<PlainRow> v;
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> amount(-1e6, 1e6);
    std::uniform_real_distribution<double> date(36526.0, 47482.0);  // 2000 to 2029
    for (LONG i = 0; i < kRows; ++i) {
      // The upper half of the generator's 32-bit range turns negative: 4294967295 becomes -1.
      const int32_t nValue = static_cast<int32_t>(rng());
      std::string strText = wexlcalc_bench::RandomText(rng, 8, 24);
      const double dValue = amount(rng);
      v.push_back({nValue, std::move(strText), dValue, date(rng)});
    }
    return v;
  }();
  return rows;
}

void FillSet(ZUtlResultset& set) {
  // Column numbers below follow these letters: 0 is l, 1 is s, 2 is f, 3 is d.
  set.Initialize("lsfd", kRows);
  const std::vector<PlainRow>& rows = Table();
  for (LONG i = 0; i < kRows; ++i) {
    const PlainRow& row = rows[static_cast<size_t>(i)];
    set.SetLong(i, 0, row.nValue);
    set.SetString(i, 1, row.strText.c_str());
    set.SetDouble(i, 2, row.dValue);
    set.SetDate(i, 3, row.dtValue);
  }
}

void BM_ResultsetImageSerialize_ours(benchmark::State& state) {
  ZUtlResultset set;
  FillSet(set);
  wexlcalc_bench::SerializeLoop(state, set, kRows);
}
BENCHMARK(BM_ResultsetImageSerialize_ours)
    ->Name("ResultsetImage/Serialize/ours")
    ->Unit(benchmark::kMillisecond);

void BM_ResultsetImageDeserialize_ours(benchmark::State& state) {
  ZUtlResultset src;
  FillSet(src);
  char* pImage = src.Serialize();
  ZUtlResultset set;
  wexlcalc_bench::DeserializeLoop(state, set, static_cast<const char*>(pImage), kRows);
  // The count is tested first, so the last row, 99,999, is read only if it exists.
  if (set.GetCount() != kRows ||
      std::strcmp(set.GetStringPtr(kRows - 1, 1), Table().back().strText.c_str()) != 0) {
    state.SkipWithError("the image did not read back");
  }
  ZBinSysFreeString(pImage);
}
BENCHMARK(BM_ResultsetImageDeserialize_ours)
    ->Name("ResultsetImage/Deserialize/ours")
    ->Unit(benchmark::kMillisecond);

#if defined(WEXLCALC_HAVE_MSGPACK)
void PackTable(msgpack_sbuffer* pBuffer) {
  msgpack_packer packer;
  msgpack_packer_init(&packer, pBuffer, msgpack_sbuffer_write);
  const std::vector<PlainRow>& rows = Table();
  msgpack_pack_array(&packer, rows.size());
  for (const PlainRow& row : rows) {
    // Four elements though five calls follow: a text's length header and its body form one
    // element.
    msgpack_pack_array(&packer, 4);
    msgpack_pack_int32(&packer, row.nValue);
    msgpack_pack_str(&packer, row.strText.size());
    msgpack_pack_str_body(&packer, row.strText.data(), row.strText.size());
    msgpack_pack_double(&packer, row.dValue);
    msgpack_pack_double(&packer, row.dtValue);
  }
}

// Reads fields by position, as PackTable wrote them. A non-negative integer unpacks as unsigned,
// but within int32_t range its bits read the same through i64.
PlainRow UnpackRow(const msgpack_object* f) {
  return {static_cast<int32_t>(f[0].via.i64), wexlcalc_bench::UnpackText(f[1]), f[2].via.f64,
          f[3].via.f64};
}

void BM_ResultsetImageSerialize_peer(benchmark::State& state) {
  wexlcalc_bench::PackLoop(state, kRows, PackTable);
}
BENCHMARK(BM_ResultsetImageSerialize_peer)
    ->Name("ResultsetImage/Serialize/peer")
    ->Unit(benchmark::kMillisecond);

void BM_ResultsetImageDeserialize_peer(benchmark::State& state) {
  wexlcalc_bench::UnpackLoop<PlainRow>(state, kRows, PackTable, UnpackRow);
}
BENCHMARK(BM_ResultsetImageDeserialize_peer)
    ->Name("ResultsetImage/Deserialize/peer")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
