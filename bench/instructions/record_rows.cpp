// The record image against plain msgpack-c (packed and unpacked as its documentation shows,
// the packer's calls in one loop); the record sort against std::sort with the same comparison
// and the row-number tie-break. (Serialize against a memcpy of its bytes is no row:
// callgrind counts a large memcpy's rep movsb as a handful of instructions.)
#include <msgpack.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/instructions/meter.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/ztext.h"

namespace {

using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

// ---- Images: 100,000 rows of (long, text of 8 to 16 bytes, long, text of 16 to 24) ----

constexpr LONG kImageRows = 100000;
constexpr long kImageOps = 3;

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
    for (LONG i = 0; i < kImageRows; ++i) {
      const int32_t nId = static_cast<int32_t>(rng());
      std::string strName = wexlcalc_bench::RandomText(rng, 8, 16);
      const int32_t nQuantity = static_cast<int32_t>(rng() % 100000);
      v.push_back({nId, std::move(strName), nQuantity, wexlcalc_bench::RandomText(rng, 16, 24)});
    }
    return v;
  }();
  return rows;
}

void FillImageRecord(ZUtlRecord& r) {
  r.RemoveAll("bench", "Lid,Sname,Lqty,Snote");
  r.NewRow(kImageRows - 1);
  const std::vector<PlainRow>& rows = Table();
  for (LONG i = 0; i < kImageRows; ++i) {
    const PlainRow& row = rows[static_cast<size_t>(i)];
    r.SetLong(i, 0, row.nId);
    r.SetString(i, 1, row.strName.c_str());
    r.SetLong(i, 2, row.nQuantity);
    r.SetString(i, 3, row.strNote.c_str());
  }
}

void SerializeOurs(Meter& meter) {
  ZUtlRecord r;
  FillImageRecord(r);
  meter.Measure(kImageOps, [&] { ZBinSysFreeString(r.Serialize()); });
}

void DeserializeOurs(Meter& meter) {
  ZUtlRecord src;
  FillImageRecord(src);
  char* pImage = src.Serialize();
  ZUtlRecord r;
  meter.Measure(kImageOps, [&] { r.Deserialize(pImage); });
  Expect(r.GetCount() == kImageRows &&
             std::strcmp(r.GetStringPtr(kImageRows - 1, 3), Table().back().strNote.c_str()) == 0,
         "the image did not read back");
  ZBinSysFreeString(pImage);
}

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

void SerializeMsgpack(Meter& meter) {
  meter.Measure(kImageOps, [&] {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    PackTable(&buffer);
    msgpack_sbuffer_destroy(&buffer);
  });
}

void DeserializeMsgpack(Meter& meter) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  PackTable(&buffer);
  std::vector<PlainRow> out;
  meter.Measure(kImageOps, [&] {
    out.clear();
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t nOffset = 0;
    if (msgpack_unpack_next(&result, buffer.data, buffer.size, &nOffset) ==
            MSGPACK_UNPACK_SUCCESS &&
        result.data.type == MSGPACK_OBJECT_ARRAY) {
      const msgpack_object_array& table = result.data.via.array;
      out.reserve(table.size);
      for (uint32_t i = 0; i < table.size; ++i) {
        const msgpack_object* f = table.ptr[i].via.array.ptr;
        out.push_back(
            {static_cast<int32_t>(f[0].via.i64), std::string(f[1].via.str.ptr, f[1].via.str.size),
             static_cast<int32_t>(f[2].via.i64), std::string(f[3].via.str.ptr, f[3].via.str.size)});
      }
    }
    msgpack_unpacked_destroy(&result);
  });
  Expect(out.size() == Table().size() && out.back().strNote == Table().back().strNote,
         "msgpack could not read its own table");
  msgpack_sbuffer_destroy(&buffer);
}

INSTRUCTION_ROW("RecordImage/Serialize/100k", "msgpack-c", SerializeOurs, SerializeMsgpack);
INSTRUCTION_ROW("RecordImage/Deserialize/100k", "msgpack-c", DeserializeOurs, DeserializeMsgpack);

// ---- Sort on (long, text ignoring case), then the row number ----

struct SortInput {
  std::vector<LONG> keys;
  std::vector<std::string> texts;
};

// Keys drawn from nKeyRange values: a wide range lets the long decide, a range of 1 the text.
SortInput MakeSortInput(LONG nRows, LONG nKeyRange, int nTexts) {
  std::mt19937 rng(42);
  std::vector<std::string> words;
  for (int i = 0; i < nTexts; ++i) words.push_back(wexlcalc_bench::RandomText(rng, 12, 12));
  SortInput in;
  for (LONG i = 0; i < nRows; ++i) {
    in.keys.push_back(static_cast<LONG>(rng() % static_cast<unsigned>(nKeyRange)));
    in.texts.push_back(words[rng() % words.size()]);
  }
  return in;
}

void FillSortRecord(ZUtlRecord& r, const SortInput& in) {
  const LONG nRows = static_cast<LONG>(in.keys.size());
  r.RemoveAll("bench", "Lkey,Sname");
  r.NewRow(nRows - 1);
  for (LONG i = 0; i < nRows; ++i) {
    r.SetLong(i, 0, in.keys[static_cast<size_t>(i)]);
    r.SetString(i, 1, in.texts[static_cast<size_t>(i)].c_str());
  }
}

struct SortRow {
  LONG nKey;
  const char* pszText;
};

struct RowLess {
  const SortRow* pRows;
  bool operator()(LONG a, LONG b) const {
    const SortRow& ra = pRows[a];
    const SortRow& rb = pRows[b];
    if (ra.nKey != rb.nKey) return ra.nKey < rb.nKey;
    const int n = zstricmp(ra.pszText, rb.pszText);
    if (n != 0) return n < 0;
    return a < b;
  }
};

LONG g_sortKeys[] = {0, 1};

template <LONG nRows, LONG nKeyRange>
void SortOurs(Meter& meter) {
  const SortInput in = MakeSortInput(nRows, nKeyRange, 4096);
  ZUtlRecord r;
  meter.MeasureEach(
      1, [&] { FillSortRecord(r, in); }, [&] { r.Sort(g_sortKeys, 2, 0); });
}

// Row numbers sorted with std::sort, then the rows moved once into that order.
template <LONG nRows, LONG nKeyRange>
void SortStd(Meter& meter) {
  const SortInput in = MakeSortInput(nRows, nKeyRange, 4096);
  std::vector<SortRow> rows;
  for (LONG i = 0; i < nRows; ++i) {
    rows.push_back({in.keys[static_cast<size_t>(i)], in.texts[static_cast<size_t>(i)].c_str()});
  }
  std::vector<LONG> tags(static_cast<size_t>(nRows));
  std::vector<SortRow> out;
  out.reserve(rows.size());
  meter.MeasureEach(
      1, [&] { out.clear(); },
      [&] {
        for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<LONG>(i);
        std::sort(tags.begin(), tags.end(), RowLess{rows.data()});
        for (LONG t : tags) out.push_back(rows[static_cast<size_t>(t)]);
      });
}

INSTRUCTION_ROW("Sort/IntegerKey/100k", "std::sort", (SortOurs<100000, 1 << 30>),
                (SortStd<100000, 1 << 30>));
INSTRUCTION_ROW("Sort/IntegerKey/1M", "std::sort", (SortOurs<1000000, 1 << 30>),
                (SortStd<1000000, 1 << 30>));
INSTRUCTION_ROW("Sort/TextKey/1M", "std::sort", (SortOurs<1000000, 1>), (SortStd<1000000, 1>));

}  // namespace
