// The record image against plain msgpack-c (packed as its documentation shows, the packer's
// calls in one loop, into a buffer reserved to the final size; unpacked to rows); the record
// sort against std::sort with the same comparison, made inline as ours, and the row-number
// tie-break. (Serialize against a memcpy of its bytes is no row:
// callgrind counts a large memcpy's rep movsb as a handful of instructions.)
#include <msgpack.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/instructions/meter.h"
#include "bench/record_tables.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

using wexlcalc_bench::FillImageRecord;
using wexlcalc_bench::FillSortRecord;
using wexlcalc_bench::ImageRow;
using wexlcalc_bench::ImageTable;
using wexlcalc_bench::kImageRows;
using wexlcalc_bench::MakeSortInput;
using wexlcalc_bench::PackImageTable;
using wexlcalc_bench::RowLess;
using wexlcalc_bench::SortInput;
using wexlcalc_bench::SortRow;
using wexlcalc_bench::SortRows;
using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

// ---- Images: 100,000 rows of (long, text of 8 to 16 bytes, long, text of 16 to 24) ----

constexpr long kImageOps = 3;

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
  Expect(r.GetCount() == kImageRows && std::strcmp(r.GetStringPtr(kImageRows - 1, 3),
                                                   ImageTable().back().strNote.c_str()) == 0,
         "the image did not read back");
  ZBinSysFreeString(pImage);
}

void SerializeMsgpack(Meter& meter) {
  const size_t nSize = wexlcalc_bench::PackedImageSize();
  size_t nPacked = 0;
  meter.Measure(kImageOps, [&] {
    msgpack_sbuffer buffer;
    Expect(wexlcalc_bench::ReserveImageBuffer(&buffer, nSize), "out of memory");
    PackImageTable(&buffer);
    nPacked = buffer.size;
    msgpack_sbuffer_destroy(&buffer);
  });
  Expect(nPacked == nSize, "msgpack packed another size");
}

void DeserializeMsgpack(Meter& meter) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  PackImageTable(&buffer);
  std::vector<ImageRow> out;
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
  Expect(out.size() == ImageTable().size() && out.back().strNote == ImageTable().back().strNote,
         "msgpack could not read its own table");
  msgpack_sbuffer_destroy(&buffer);
}

INSTRUCTION_ROW("RecordImage/Serialize/100k", "msgpack-c", SerializeOurs, SerializeMsgpack);
INSTRUCTION_ROW("RecordImage/Deserialize/100k", "msgpack-c", DeserializeOurs, DeserializeMsgpack);

// ---- Sort on (long, text ignoring case), then the row number ----

LONG g_sortKeys[] = {0, 1};

template <LONG nRows, LONG nKeyRange>
void SortOurs(Meter& meter) {
  const SortInput in = MakeSortInput(nRows, nKeyRange, 4096, false);
  ZUtlRecord r;
  meter.MeasureEach(
      1, [&] { FillSortRecord(r, in); }, [&] { r.Sort(g_sortKeys, 2, 0); });
}

// Row numbers sorted with std::sort, then the rows moved once into that order.
template <LONG nRows, LONG nKeyRange>
void SortStd(Meter& meter) {
  const SortInput in = MakeSortInput(nRows, nKeyRange, 4096, false);
  const std::vector<SortRow> rows = SortRows(in);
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
