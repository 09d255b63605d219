// The tables the record benchmarks measure, shared by the timing benchmarks and the instruction
// rows so that both count the same work.
#ifndef WEXLCALC_BENCH_RECORD_TABLES_H_
#define WEXLCALC_BENCH_RECORD_TABLES_H_

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/ztext.h"

#if defined(WEXLCALC_HAVE_MSGPACK)
#include <msgpack.h>
#endif

namespace wexlcalc_bench {

// ---- Images: 100,000 rows of (long, text of 8 to 16 bytes, long, text of 16 to 24) ----

constexpr LONG kImageRows = 100000;

// The peer's row: what a program holding this table without our record would use.
struct ImageRow {
  int32_t nId;
  std::string strName;
  int32_t nQuantity;
  std::string strNote;
};

inline const std::vector<ImageRow>& ImageTable() {
  static const std::vector<ImageRow> rows = [] {
    std::vector<ImageRow> v;
    std::mt19937 rng(11);
    for (LONG i = 0; i < kImageRows; ++i) {
      const int32_t nId = static_cast<int32_t>(rng());
      std::string strName = RandomText(rng, 8, 16);
      const int32_t nQuantity = static_cast<int32_t>(rng() % 100000);
      v.push_back({nId, std::move(strName), nQuantity, RandomText(rng, 16, 24)});
    }
    return v;
  }();
  return rows;
}

inline void FillImageRecord(ZUtlRecord& r) {
  r.RemoveAll("bench", "Lid,Sname,Lqty,Snote");
  r.NewRow(kImageRows - 1);
  const std::vector<ImageRow>& rows = ImageTable();
  for (LONG i = 0; i < kImageRows; ++i) {
    const ImageRow& row = rows[static_cast<size_t>(i)];
    r.SetLong(i, 0, row.nId);
    r.SetString(i, 1, row.strName.c_str());
    r.SetLong(i, 2, row.nQuantity);
    r.SetString(i, 3, row.strNote.c_str());
  }
}

#if defined(WEXLCALC_HAVE_MSGPACK)
// The table packed as msgpack-c's documentation shows: one packer, all its calls in one loop.
// The peer at its best packs into a buffer already of the final size (ReserveImageBuffer).
inline void PackImageTable(msgpack_sbuffer* pBuffer) {
  msgpack_packer packer;
  msgpack_packer_init(&packer, pBuffer, msgpack_sbuffer_write);
  const std::vector<ImageRow>& rows = ImageTable();
  msgpack_pack_array(&packer, rows.size());
  for (const ImageRow& row : rows) {
    msgpack_pack_array(&packer, 4);
    msgpack_pack_int32(&packer, row.nId);
    msgpack_pack_str(&packer, row.strName.size());
    msgpack_pack_str_body(&packer, row.strName.data(), row.strName.size());
    msgpack_pack_int32(&packer, row.nQuantity);
    msgpack_pack_str(&packer, row.strNote.size());
    msgpack_pack_str_body(&packer, row.strNote.data(), row.strNote.size());
  }
}

// The packed table's size, measured once.
inline size_t PackedImageSize() {
  static const size_t nSize = [] {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    PackImageTable(&buffer);
    const size_t n = buffer.size;
    msgpack_sbuffer_destroy(&buffer);
    return n;
  }();
  return nSize;
}

// An empty buffer that holds the whole packed table: one allocation, as our image makes, where
// an empty one would grow by doubling (a dozen reallocations and copies). Freed by
// msgpack_sbuffer_destroy.
inline bool ReserveImageBuffer(msgpack_sbuffer* pBuffer, size_t nSize) {
  msgpack_sbuffer_init(pBuffer);
  pBuffer->data = static_cast<char*>(std::malloc(nSize));
  pBuffer->alloc = pBuffer->data != nullptr ? nSize : 0;
  return pBuffer->data != nullptr;
}
#endif

// ---- Sort on (long, text ignoring case), then the row number ----

struct SortInput {
  std::vector<LONG> keys;
  std::vector<std::string> texts;
};

// Keys drawn from nKeyRange values (a wide range lets the long decide, a range of 1 the
// text), texts from nTexts distinct words; bMixCase writes each row's copy in a random mix of
// cases, so that equal keys differ in case.
inline SortInput MakeSortInput(LONG nRows, LONG nKeyRange, int nTexts, bool bMixCase) {
  std::mt19937 rng(42);
  std::vector<std::string> words;
  for (int i = 0; i < nTexts; ++i) words.push_back(RandomText(rng, 12, 12));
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

inline void FillSortRecord(ZUtlRecord& r, const SortInput& in) {
  const LONG nRows = static_cast<LONG>(in.keys.size());
  r.RemoveAll("bench", "Lkey,Sname");
  r.NewRow(nRows - 1);
  for (LONG i = 0; i < nRows; ++i) {
    r.SetLong(i, 0, in.keys[static_cast<size_t>(i)]);
    r.SetString(i, 1, in.texts[static_cast<size_t>(i)].c_str());
  }
}

// The rows as a program without our record would hold them.
struct SortRow {
  LONG nKey;
  const char* pszText;
};

inline std::vector<SortRow> SortRows(const SortInput& in) {
  std::vector<SortRow> rows;
  rows.reserve(in.keys.size());
  for (size_t i = 0; i < in.keys.size(); ++i) rows.push_back({in.keys[i], in.texts[i].c_str()});
  return rows;
}

// Each byte as zstricmp folds it, from a table: the text comparison our sort makes inline.
struct FoldTable {
  unsigned char aByte[256];
  constexpr FoldTable() : aByte() {
    for (int c = 0; c < 256; ++c) {
      aByte[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
};
inline constexpr FoldTable kFold;

// zstricmp's sign, inline: a call into the library per comparison would make the peer slower
// than the comparison our sort makes.
inline int CompareFolded(const char* psz1, const char* psz2) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(psz1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz2);
  for (;; ++a, ++b) {
    const int nA = kFold.aByte[*a];
    const int nB = kFold.aByte[*b];
    if (nA != nB || nA == 0) return nA - nB;
  }
}

// (key, text ignoring case), then the row number: the order our sort gives.
struct RowLess {
  const SortRow* pRows;
  bool operator()(LONG a, LONG b) const {
    const SortRow& ra = pRows[a];
    const SortRow& rb = pRows[b];
    if (ra.nKey != rb.nKey) return ra.nKey < rb.nKey;
    const int n = CompareFolded(ra.pszText, rb.pszText);
    if (n != 0) return n < 0;
    return a < b;
  }
};

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_RECORD_TABLES_H_
