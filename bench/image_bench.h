// The loops shared by the image benchmarks: ours writes an object's image and reads it back,
// the peer packs the same rows with msgpack-c and unpacks them into rows again.
#ifndef WEXLCALC_BENCH_IMAGE_BENCH_H_
#define WEXLCALC_BENCH_IMAGE_BENCH_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wexlcalc/zbytestring.h"

#if defined(WEXLCALC_HAVE_MSGPACK)
#include <msgpack.h>
#endif

namespace wexlcalc_bench {

// Object::Serialize() returns a byte string the caller frees.
template <class Object>
void SerializeLoop(benchmark::State& state, Object& object, int64_t nRows) {
  for (auto _ : state) {
    char* pImage = object.Serialize();
    benchmark::DoNotOptimize(pImage);
    ZBinSysFreeString(pImage);
  }
  state.SetItemsProcessed(state.iterations() * nRows);
}

// Reads pImage into object on every iteration; pImage stays the caller's.
template <class Object, class Image>
void DeserializeLoop(benchmark::State& state, Object& object, Image pImage, int64_t nRows) {
  for (auto _ : state) {
    object.Deserialize(pImage);
    benchmark::DoNotOptimize(object.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * nRows);
}

#if defined(WEXLCALC_HAVE_MSGPACK)
inline std::string UnpackText(const msgpack_object& o) {
  return std::string(o.via.str.ptr, o.via.str.size);
}

// packTable(&buffer) packs the whole table as one msgpack array of rows. It should do so as
// msgpack-c's examples do, with its own msgpack_packer and every msgpack_pack_* call in one
// loop: then the compiler sees the buffer's write function and calls it directly, where a
// packer handed to a function per row makes each item's write an indirect call. The buffer
// starts at the table's packed size (measured once), so it is allocated once, as our image is,
// and never grows.
template <class PackTable>
void PackLoop(benchmark::State& state, int64_t nRows, PackTable packTable) {
  size_t nSize = 0;
  {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    packTable(&buffer);
    nSize = buffer.size;
    msgpack_sbuffer_destroy(&buffer);
  }
  for (auto _ : state) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    buffer.data = static_cast<char*>(std::malloc(nSize));
    if (buffer.data == nullptr) {
      state.SkipWithError("out of memory");
      break;
    }
    buffer.alloc = nSize;
    packTable(&buffer);
    benchmark::DoNotOptimize(buffer.data);
    msgpack_sbuffer_destroy(&buffer);
  }
  state.SetItemsProcessed(state.iterations() * nRows);
}

// Packs the table once, then unpacks it on every iteration into a vector of rows made by
// unpackRow(fields of one row).
template <class Row, class PackTable, class UnpackRow>
void UnpackLoop(benchmark::State& state, int64_t nRows, PackTable packTable, UnpackRow unpackRow) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  packTable(&buffer);
  std::vector<Row> out;
  for (auto _ : state) {
    out.clear();
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t nOffset = 0;
    if (msgpack_unpack_next(&result, buffer.data, buffer.size, &nOffset) !=
            MSGPACK_UNPACK_SUCCESS ||
        result.data.type != MSGPACK_OBJECT_ARRAY ||
        result.data.via.array.size != static_cast<uint32_t>(nRows)) {
      state.SkipWithError("msgpack could not read its own table");
      break;
    }
    const msgpack_object_array& table = result.data.via.array;
    out.reserve(table.size);
    for (uint32_t i = 0; i < table.size; ++i) out.push_back(unpackRow(table.ptr[i].via.array.ptr));
    msgpack_unpacked_destroy(&result);
    benchmark::DoNotOptimize(out.data());
  }
  msgpack_sbuffer_destroy(&buffer);
  state.SetItemsProcessed(state.iterations() * nRows);
}
#endif

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_IMAGE_BENCH_H_
