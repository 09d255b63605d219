// The record image reader reads through one bounded cursor that holds the whole read's row
// claims and nesting. These tests hold it against the reader it replaced, transcribed here as
// the oracle (each level bounded its row count by the bytes left after it, the nesting was a
// per-thread count), on images from the writer, the fuzz corpus and past findings, and on
// truncations, byte flips and patched counts of them: both must accept the same images with the
// same record (the same re-serialized bytes), or refuse them with the same error and stop at the
// same place.
//
// One difference is intended and named: the new reader refuses a row count that the bytes the
// whole read has not claimed cannot hold before it reads the cells, where the oracle read on
// until the cells ran out (the same error, an earlier stop). The oracle tracks those claims
// too, only to recognise that case; an image the oracle accepts must never meet it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "record/record_image_test_util.h"
#include "runtime/zerr_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

using Bytes = wexlcalc_record_test::ImageBytes;

constexpr LONG kMagic = 0x4F723419;
constexpr int kMaxNesting = 256;
constexpr int64_t kMinImageSize = 4 + 12 + 3 * 4 + 3 + 10;

[[noreturn]] void OracleIllegalFormat() {
  ZThrowError(ZErr::kRecordError, "ZUtlRecord::LoadFromImage", "Illegal Image format");
}

LONG GetValue(const unsigned char* p) {
  return static_cast<LONG>(static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                           (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24));
}

void PutValue(std::string& out, LONG nValue) {
  const ULONG u = static_cast<ULONG>(nValue);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
}

// ---- The oracle: the record the previous reader made, as plain values ----

struct OracleRecord;

struct OracleCell {
  LONG nValue = 0;    // value classes
  std::string bytes;  // a text (without its NUL) or a byte string
  std::unique_ptr<OracleRecord> pRecord;
};

struct OracleColumn {
  char cSqltype = 0;
  std::string name;
  LONG nType = 0;
};

struct OracleRecord {
  std::string name;
  std::string runtimeClass = "Record";
  LONG nRows = 0;
  std::vector<OracleColumn> columns;
  std::vector<OracleCell> cells;
};

bool IsValueClass(LONG nType) {
  const LONG nClass = nType & REC_CLASS_MASK;
  return nClass == REC_CLASS_VALUE || nClass == REC_ANY;
}

bool IsReadableCellType(LONG nType) {
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      return true;
    case REC_CLASS_STRING:
      return nType == REC_STRING;
    case REC_CLASS_RECORD:
      return nType == REC_RECORD;
    case REC_CLASS_ZBSTR:
      return nType == REC_ZBSTR;
    default:
      return false;
  }
}

int64_t MinItemSize(LONG nType) {
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
    case REC_CLASS_ZBSTR:
      return 4;
    case REC_CLASS_RECORD:
      return kMinImageSize;
    default:
      return 1;
  }
}

// What the writer makes of a record: the image the new reader's record must serialize to.
void WriteOracle(const OracleRecord& r, std::string& out) {
  auto text = [&](const std::string& s) {
    out.append(s.c_str());
    out.push_back('\0');
  };
  PutValue(out, kMagic);
  text("BeginRecord");
  PutValue(out, 3);
  PutValue(out, r.nRows);
  PutValue(out, static_cast<LONG>(r.columns.size()));
  text(r.name);
  text(r.runtimeClass);
  text("");
  for (const OracleColumn& c : r.columns) {
    text(std::string(1, c.cSqltype) + c.name.substr(0, 63));
  }
  for (const OracleColumn& c : r.columns) PutValue(out, c.nType);
  for (size_t i = 0; i < r.cells.size(); ++i) {
    const OracleCell& cell = r.cells[i];
    const LONG nType = r.columns[i % r.columns.size()].nType;
    if (IsValueClass(nType)) {
      PutValue(out, cell.nValue);
    } else if (nType == REC_STRING) {
      text(cell.bytes);
    } else if (nType == REC_ZBSTR) {
      PutValue(out, static_cast<LONG>(cell.bytes.size()));
      out += cell.bytes;
    } else {
      WriteOracle(*cell.pRecord, out);
    }
  }
  text("EndRecord");
}

// The previous reader, step for step: DeserializeImp, ReadColumns, ReadCells and the items of
// UiFromImage, on a position and a remaining count that every item moves.
class RecordOracle {
 public:
  explicit RecordOracle(int64_t nImageBytes) : m_nUnclaimed(nImageBytes) {}

  // Set when a row count met what the new reader's whole-read claims refuse.
  bool bClaimRefused = false;

  int DeserializeImp(OracleRecord& r, const unsigned char* pImage, LONG& nRemaining) {
    r.nRows = 0;
    r.columns.clear();
    r.cells.clear();
    if (pImage == nullptr || static_cast<ULONG>(nRemaining) < 16) return 1;
    const unsigned char* pPos = pImage;
    auto value = [&] {
      OracleCell cell;
      Load(pPos, nRemaining, REC_LONG, cell);
      return cell.nValue;
    };
    auto text = [&] {
      OracleCell cell;
      Load(pPos, nRemaining, REC_STRING, cell);
      return cell.bytes;
    };
    if (value() != kMagic) return 0;
    if (!EqualsNoCase(text(), "BeginRecord")) return 0;
    const LONG nVersion = value();
    const LONG nRows = value();
    const LONG nCols = value();
    if (nRows < 0 || nCols < 0 || (nRows > 0 && nCols == 0) ||
        static_cast<int64_t>(nCols) * 5 > nRemaining) {
      OracleIllegalFormat();
    }
    r.name = text().substr(0, 31);
    r.runtimeClass = text().substr(0, 31);
    const std::string letters = text();
    if (nVersion <= 2 && std::strlen(letters.c_str()) < static_cast<size_t>(nCols)) {
      OracleIllegalFormat();
    }
    r.columns.resize(static_cast<size_t>(nCols));
    for (LONG nCol = 0; nCol < nCols; ++nCol) {
      OracleColumn& column = r.columns[static_cast<size_t>(nCol)];
      const std::string t = text();
      if (nVersion > 2) {
        column.cSqltype = t.c_str()[0];
        column.name = column.cSqltype != '\0' ? t.substr(1, 63) : "";
      } else {
        column.cSqltype = static_cast<char>(letters[static_cast<size_t>(nCol)] - 9);
        column.name = t.substr(0, 63);
      }
    }
    if (nVersion == 2) {
      for (LONG nCol = 0; nCol < nCols; ++nCol) text();
    }
    for (OracleColumn& column : r.columns) column.nType = value();

    int64_t nRowBytes = 0;
    for (const OracleColumn& column : r.columns) nRowBytes += MinItemSize(column.nType);
    if (nRows > 0 && nRowBytes > nRemaining / nRows) OracleIllegalFormat();
    if (nRows > 0) Claim(nRows, nRowBytes, nRemaining);
    r.nRows = nRows;
    r.cells.resize(static_cast<size_t>(nRows) * static_cast<size_t>(nCols));
    for (OracleCell& cell : r.cells) {
      const LONG nType =
          r.columns[static_cast<size_t>(&cell - r.cells.data()) % r.columns.size()].nType;
      if (!IsValueClass(nType) && nType != REC_STRING && !IsReadableCellType(nType)) {
        OracleIllegalFormat();
      }
      Load(pPos, nRemaining, nType, cell);
    }
    return EqualsNoCase(text(), "EndRecord") ? 1 : 0;
  }

  // UiFromImage: the bytes the item took, or -1.
  LONG FromImage(const unsigned char* pSrc, LONG nRemaining, LONG nType, OracleCell& cell) {
    if (pSrc == nullptr || nRemaining < 0) nRemaining = 0;
    switch (nType & REC_CLASS_MASK) {
      case REC_CLASS_VALUE:
      case REC_ANY:
        if (nRemaining < 4) return -1;
        cell.nValue = GetValue(pSrc);
        return 4;
      case REC_CLASS_STRING: {
        const void* pNul =
            nRemaining > 0 ? std::memchr(pSrc, 0, static_cast<size_t>(nRemaining)) : nullptr;
        if (pNul == nullptr) return -1;
        const LONG n = static_cast<LONG>(static_cast<const unsigned char*>(pNul) - pSrc) + 1;
        cell.bytes.assign(reinterpret_cast<const char*>(pSrc), static_cast<size_t>(n - 1));
        if (!cell.bytes.empty() && cell.bytes.back() == '\x01') cell.bytes.pop_back();
        return n;
      }
      case REC_CLASS_RECORD: {
        if (m_nNesting >= kMaxNesting) return -1;
        auto pRecord = std::make_unique<OracleRecord>();
        LONG nLeft = nRemaining;
        ++m_nNesting;
        int nRead;
        try {
          nRead = DeserializeImp(*pRecord, pSrc, nLeft);
        } catch (...) {
          --m_nNesting;
          throw;
        }
        --m_nNesting;
        if (nRead == 0) return -1;
        cell.pRecord = std::move(pRecord);
        return nRemaining - nLeft;
      }
      case REC_CLASS_ZBSTR: {
        if (nRemaining < 4) return -1;
        const LONG n = GetValue(pSrc);
        if (n < 0 || n > nRemaining - 4) return -1;
        cell.bytes.assign(reinterpret_cast<const char*>(pSrc) + 4, static_cast<size_t>(n));
        return n + 4;
      }
      default:
        return -1;
    }
  }

 private:
  void Load(const unsigned char*& pPos, LONG& nRemaining, LONG nType, OracleCell& cell) {
    const LONG nSize = FromImage(pPos, nRemaining, nType, cell);
    if (nSize < 0) OracleIllegalFormat();
    pPos += nSize;
    nRemaining -= nSize;
  }
  static bool EqualsNoCase(const std::string& a, const char* psz) {
    if (a.size() != std::strlen(psz)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(psz[i])) return false;
    }
    return true;
  }
  // The new reader's rule, tracked only to name the intended difference.
  void Claim(LONG nRows, int64_t nRowBytes, LONG nRemaining) {
    const int64_t nRoom = nRemaining < m_nUnclaimed ? nRemaining : m_nUnclaimed;
    const int64_t nFit = nRoom / nRowBytes < nRows ? nRoom / nRowBytes : nRows;
    m_nUnclaimed -= nFit * nRowBytes;
    if (nFit < nRows) bClaimRefused = true;
  }

  int m_nNesting = 0;
  int64_t m_nUnclaimed;
};

// ---- Running both ----

struct Outcome {
  int nResult = -1;          // DeserializeImp's return, -1 when it raised
  std::string error;         // "operation: message" of what it raised
  LONG nRemaining = 0;       // what DeserializeImp left in nRemaining
  std::string reserialized;  // the record's image when it read
};

Outcome NewReader(const Bytes& image) {
  Outcome out;
  std::vector<unsigned char> copy(image);
  ZUtlRecord record;
  out.nRemaining = static_cast<LONG>(copy.size());
  out.error = ZErrTextOf(ZErr::kRecordError, [&] {
    out.nResult = record.DeserializeImp(copy.empty() ? nullptr : copy.data(), out.nRemaining);
  });
  if (out.nResult == 1) {
    char* p = record.Serialize();
    out.reserialized.assign(p, ZBinSysStringByteLen(p));
    ZBinSysFreeString(p);
  }
  return out;
}

Outcome OldReader(const Bytes& image, bool& bClaimRefused) {
  Outcome out;
  RecordOracle oracle(static_cast<int64_t>(image.size()));
  OracleRecord record;
  out.nRemaining = static_cast<LONG>(image.size());
  out.error = ZErrTextOf(ZErr::kRecordError, [&] {
    out.nResult =
        oracle.DeserializeImp(record, image.empty() ? nullptr : image.data(), out.nRemaining);
  });
  if (out.nResult == 1) WriteOracle(record, out.reserialized);
  bClaimRefused = oracle.bClaimRefused;
  return out;
}

// The image as one record item of UiFromImage (which nests one level below the item):
// its size or -1, or the error it raised, and the record's image when it read.
struct ItemOutcome {
  LONG nSize = -1;
  std::string error;
  std::string reserialized;
};

ItemOutcome NewItem(const Bytes& image) {
  ItemOutcome out;
  std::vector<unsigned char> copy(image);
  LONG_PTR nSlot = 0;
  out.error = ZErrTextOf(ZErr::kRecordError, [&] {
    out.nSize = UiFromImage(copy.empty() ? nullptr : copy.data(), static_cast<LONG>(copy.size()),
                            REC_RECORD, &nSlot);
  });
  if (nSlot != 0) {
    const std::unique_ptr<ZUtlRecord> pRecord(reinterpret_cast<ZUtlRecord*>(nSlot));
    char* p = pRecord->Serialize();
    out.reserialized.assign(p, ZBinSysStringByteLen(p));
    ZBinSysFreeString(p);
  }
  return out;
}

ItemOutcome OldItem(const Bytes& image, bool& bClaimRefused) {
  ItemOutcome out;
  RecordOracle oracle(static_cast<int64_t>(image.size()));
  OracleCell cell;
  out.error = ZErrTextOf(ZErr::kRecordError, [&] {
    out.nSize = oracle.FromImage(image.empty() ? nullptr : image.data(),
                                 static_cast<LONG>(image.size()), REC_RECORD, cell);
  });
  if (cell.pRecord) WriteOracle(*cell.pRecord, out.reserialized);
  bClaimRefused = oracle.bClaimRefused;
  return out;
}

// Counts of what the comparisons met, to show that the inputs reach both ways out.
struct Tally {
  int nAccepted = 0;
  int nRefused = 0;
  int nClaimRefused = 0;
};

void Compare(const Bytes& image, Tally& tally, const std::string& where) {
  bool bClaimRefused = false;
  const Outcome oldOut = OldReader(image, bClaimRefused);
  const Outcome newOut = NewReader(image);
  if (oldOut.nResult == 1) {
    ++tally.nAccepted;
    // An image the writer could have made never meets the whole-read claim.
    EXPECT_FALSE(bClaimRefused) << where;
  } else {
    ++tally.nRefused;
  }
  if (bClaimRefused && oldOut.nResult != 1) {
    // The intended difference: refused where the count is read, with the error the oracle
    // gives once the cells run out.
    ++tally.nClaimRefused;
    EXPECT_EQ(newOut.nResult, -1) << where;
    EXPECT_EQ(newOut.error, "ZUtlRecord::LoadFromImage: Illegal Image format") << where;
    return;
  }
  EXPECT_EQ(newOut.nResult, oldOut.nResult) << where;
  EXPECT_EQ(newOut.error, oldOut.error) << where;
  EXPECT_EQ(newOut.nRemaining, oldOut.nRemaining) << where;
  EXPECT_TRUE(newOut.reserialized == oldOut.reserialized) << where;

  bool bItemClaimRefused = false;
  const ItemOutcome oldItem = OldItem(image, bItemClaimRefused);
  if (bItemClaimRefused) return;  // as above: refused, here too
  const ItemOutcome newItem = NewItem(image);
  EXPECT_EQ(newItem.nSize, oldItem.nSize) << where << " as an item";
  EXPECT_EQ(newItem.error, oldItem.error) << where << " as an item";
  EXPECT_TRUE(newItem.reserialized == oldItem.reserialized) << where << " as an item";
}

// ---- Inputs ----

std::vector<Bytes> FilesIn(const std::string& strDir) {
  std::vector<Bytes> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(strDir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A random record tree through the public setters, down to nDepth more levels.
void FillRandom(ZUtlRecord& r, std::mt19937& rng, int nDepth) {
  static const char* const kLayouts[] = {"Lid",       "Lid,Sname",   "Sa,Sb,Bblob",
                                         "Lk,Rchild", "Bb,Rr,Ss,Ll", "Rr"};
  auto pick = [&](uint32_t n) { return static_cast<LONG>(rng() % n); };
  r.SetName(std::string(static_cast<size_t>(pick(40)), 'n').c_str());
  r.RemoveAll(nullptr, kLayouts[pick(nDepth > 0 ? 6 : 4)]);
  const LONG nRows = pick(4);
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    r.NewRow(nRow);
    for (LONG nCol = 0; nCol < r.GetColCount(); ++nCol) {
      if (pick(5) == 0) continue;  // a null cell
      switch (r.GetColDataType(nCol)) {
        case REC_LONG:
          r.SetLong(nRow, nCol, static_cast<LONG>(rng()));
          break;
        case REC_STRING: {
          std::string s(static_cast<size_t>(pick(6)), 'a');
          for (char& c : s) c = static_cast<char>(1 + pick(255));
          r.SetString(nRow, nCol, s.c_str());
          break;
        }
        case REC_ZBSTR: {
          const std::string s(static_cast<size_t>(pick(5)), '\0');
          r.SetZBstr(nRow, nCol, ZBinSysAllocStringByteLen(s.data(), static_cast<UINT>(s.size())),
                     0);
          break;
        }
        case REC_RECORD:
          if (nDepth > 0) FillRandom(*r.GetRecordPtr(nRow, nCol), rng, nDepth - 1);
          break;
        default:
          break;
      }
    }
  }
}

Bytes ImageOf(const ZUtlRecord& r) {
  char* p = r.Serialize();
  Bytes b(p, p + ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return b;
}

}  // namespace

namespace {

const std::string kFuzzDir = std::string(WEXLCALC_TESTDATA_DIR) + "/../../fuzz/";

// Counts that lie in every way a 32-bit field can.
const LONG kCounts[] = {0,          1,          2,      3,      255,
                        256,        257,        0x7FFF, 0xFFFF, 0x01000000,
                        0x3FFFFFFF, 0x7FFFFFFF, -1,     -2,     static_cast<LONG>(0x80000000)};

// The image, cut at every length up to 256 and at 32 more, with 48 bytes replaced and 32
// values overwritten by lying counts, each on its own.
void CompareVariants(const Bytes& image, std::mt19937& rng, Tally& tally,
                     const std::string& where) {
  Compare(image, tally, where);
  const size_t n = image.size();
  for (size_t nCut = 0; nCut < n; ++nCut) {
    if (nCut > 256 && rng() % (n / 32 + 1) != 0) continue;
    Compare(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(nCut)), tally,
            where + " cut at " + std::to_string(nCut));
  }
  if (n == 0) return;
  for (int i = 0; i < 48; ++i) {
    Bytes flipped(image);
    const size_t nAt = rng() % n;
    flipped[nAt] = static_cast<unsigned char>(i % 3 == 0 ? 0 : rng());
    Compare(flipped, tally, where + " byte " + std::to_string(nAt));
  }
  for (int i = 0; n >= 4 && i < 32; ++i) {
    Bytes patched(image);
    const size_t nAt = rng() % (n - 3);
    const LONG nCount = kCounts[rng() % (sizeof kCounts / sizeof kCounts[0])];
    for (int k = 0; k < 4; ++k) {
      patched[nAt + static_cast<size_t>(k)] =
          static_cast<unsigned char>(static_cast<ULONG>(nCount) >> (8 * k));
    }
    Compare(patched, tally, where + " count at " + std::to_string(nAt));
  }
}

TEST(RecordImageOracle, WriterImagesAndTheirVariantsReadAsBefore) {
  std::mt19937 rng(20270101);
  Tally tally;
  for (int i = 0; i < 120; ++i) {
    ZUtlRecord record;
    const ZErrCaught caught =
        CatchZErr([&] { FillRandom(record, rng, static_cast<int>(rng() % 4)); });
    ASSERT_FALSE(caught.bThrown) << caught.Text();
    CompareVariants(ImageOf(record), rng, tally, "random tree " + std::to_string(i));
  }
  EXPECT_GT(tally.nAccepted, 120);
  EXPECT_GT(tally.nRefused, 1000);
}

TEST(RecordImageOracle, CorpusAndPastFindingsReadAsBefore) {
  std::mt19937 rng(42);
  Tally tally;
  int nFiles = 0;
  for (const char* pszDir : {"corpus/record_image", "regressions/record_image"}) {
    for (const Bytes& image : FilesIn(kFuzzDir + pszDir)) {
      CompareVariants(image, rng, tally, std::string(pszDir) + " file " + std::to_string(nFiles++));
    }
  }
  EXPECT_GT(nFiles, 0);
  EXPECT_GT(tally.nAccepted, 0);
}

// Records nested inside records, each level's cell holding the next, with honest and lying row
// counts at every level, up to and past the deepest image the readers read.
Bytes NestedImage(int nLevels, int nLyingLevel, LONG nLie, size_t nPadding) {
  Bytes inner = wexlcalc_record_test::kEmptyRecordImage;
  for (int nLevel = nLevels - 1; nLevel >= 0; --nLevel) {
    wexlcalc_record_test::RecordImageBuilder level;
    const bool bLies = nLyingLevel < 0 || nLyingLevel == nLevel;
    level.Header(3, bLies ? nLie : 1, 2).Columns({REC_RECORD, REC_LONG}).Raw(inner).Value(7);
    if (nLevel == 0) level.RawString(std::string(nPadding, 'p'));
    level.End();
    inner = level.bytes();
  }
  return inner;
}

TEST(RecordImageOracle, NestedLevelsWithLyingCountsReadAsBefore) {
  Tally tally;
  for (int nLevels : {1, 2, 255, 256, 257, 300}) {
    for (LONG nLie : {1, 2, 3, 100, 0x7FFFFFFF, -1}) {
      for (int nLying : {-1, 0, nLevels / 2, nLevels - 1}) {
        for (size_t nPadding : {size_t{0}, size_t{4000}}) {
          Compare(NestedImage(nLevels, nLying, nLie, nPadding), tally,
                  std::to_string(nLevels) + " levels, level " + std::to_string(nLying) +
                      " claims " + std::to_string(nLie) + ", padding " + std::to_string(nPadding));
        }
      }
    }
  }
  EXPECT_GT(tally.nAccepted, 0);
  EXPECT_GT(tally.nClaimRefused, 0);
}

}  // namespace
