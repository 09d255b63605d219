// The result set image reader reads through one bounded cursor that holds the whole read's row
// claims and nesting. These tests hold it against the reader it replaced, transcribed here as
// the oracle (each level bounded its row count by the bytes left after it, a field ended at
// 0x01 or the image's NUL, the wildcard count lived per thread), on images from the writer,
// the fuzz corpora and on truncations, byte flips and patched counts of them, read as a set
// (in both modes) and as one row: both must accept the same images with the same rows (the same
// re-serialized bytes), or refuse them with the same error, the row reader stopping at the same
// place.
//
// Two differences are intended and named. A row count that the bytes the whole read has not
// claimed cannot hold is refused with "Illegal image" once the row past those bytes has been
// read, where the oracle read on (a later stop, and possibly another error further on); the
// oracle tracks the claims too, only to recognise that case, and an image the oracle accepts
// must never meet it. And an in-process image is checked whole before its rows are claimed,
// where the oracle claimed them before it looked for the "Tail" (InprocImageCutBeforeTail).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resultset/inproc_handles_internal.h"
#include "resultset/resultset_test_support.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/ztext.h"

namespace {

constexpr int kMaxNesting = 256;

[[noreturn]] void OracleIllegal() {
  ZThrowError(ZErr::kRecordError, "ZUtlResultset::Deserialize", "Illegal image");
}

std::string LongText(LONG nValue) {
  std::string s;
  const ULONG u = static_cast<ULONG>(nValue);
  for (int nShift = 28; nShift >= 0; nShift -= 4) {
    s += static_cast<char>('A' + ((u >> nShift) & 0xF));
  }
  return s;
}

// The field conversions, as the previous reader and the writer make them.
std::string FloatText(double dblValue) {
  char szText[520];
  const std::to_chars_result result =
      std::to_chars(szText, szText + sizeof szText - 1, dblValue, std::chars_format::fixed, 6);
  return std::string(szText, result.ptr);
}

void SplitDate(double dtValue, LONG& nDays, LONG& nMillis) {
  nDays = 0;
  nMillis = 0;
  if (std::isnan(dtValue)) return;
  if (!(std::fabs(dtValue) < 2147483648.0)) {
    nDays = dtValue < 0 ? -2147483647 - 1 : 2147483647;
    return;
  }
  const double dblDays = std::trunc(dtValue);
  nDays = static_cast<LONG>(dblDays);
  nMillis = static_cast<LONG>(std::fabs(dtValue - dblDays) * 86400000.0 + 0.5);
}

double JoinDate(LONG nDays, LONG nMillis) {
  constexpr double kMilliDays = 1.1574074074074074e-08;
  return nDays >= 0 ? nDays + nMillis * kMilliDays : nDays - nMillis * kMilliDays;
}

// ---- The oracle: the set the previous reader made, as plain values ----

struct OracleSet;

struct OracleCell {
  LONG nValue = 0;
  std::string text;
  double dblValue = 0;
  std::unique_ptr<OracleSet> pSet;
};

struct OracleRow {
  bool bOwnTypes = false;
  std::string ownTypes;
  std::vector<OracleCell> cells;
};

struct OracleSet {
  std::string types;
  std::vector<OracleRow> rows;
};

void WriteRow(const OracleRow& row, const std::string& setTypes, std::string& out);

void WriteSet(const OracleSet& set, std::string& out) {
  out += "Head" + LongText(static_cast<LONG>(set.rows.size())) + set.types + "\x01";
  for (const OracleRow& row : set.rows) WriteRow(row, set.types, out);
  out += "Tail";
}

void WriteRow(const OracleRow& row, const std::string& setTypes, std::string& out) {
  out += (row.bOwnTypes ? row.ownTypes : "") + "\x01";
  const std::string& types = row.bOwnTypes ? row.ownTypes : setTypes;
  for (size_t i = 0; i < types.size(); ++i) {
    const OracleCell& cell = row.cells[i];
    switch (types[i]) {
      case 'l':
        out += LongText(cell.nValue);
        break;
      case 's':
        out += cell.text + "\x01";
        break;
      case 'f':
        out += FloatText(cell.dblValue) + "\x01";
        break;
      case 'd': {
        LONG nDays, nMillis;
        SplitDate(cell.dblValue, nDays, nMillis);
        out += LongText(nDays) + LongText(nMillis);
        break;
      }
      case 'r':
        out += LongText(cell.pSet ? 1 : 0);
        if (cell.pSet) WriteSet(*cell.pSet, out);
        break;
      default:
        break;
    }
  }
}

// The previous reader, step for step, on a cursor bounded by the image's NUL.
class ResultsetOracle {
 public:
  ResultsetOracle(const char* pStart, const char* pEnd)
      : m_pStart(pStart), m_pEnd(pEnd), m_nUnclaimed(pEnd - pStart) {}

  // Set when a row count met what the new reader's whole-read claims refuse.
  bool bClaimRefused = false;

  void ReadSet(OracleSet& set, const char*& p, int nDepth, bool bInproc) {
    if (nDepth > kMaxNesting) OracleIllegal();
    if (std::strncmp(p, "Head", 4) == 0) {
      p += 4;
      set = OracleSet{};
      ReadRows(set, p, nDepth);
    } else if (bInproc && std::strncmp(p, "Inpr", 4) == 0) {
      p += 4;
      set = OracleSet{};
      const LONG nCount = ReadLong(p);
      set.types = ReadString(p);
      const LONG nHandle = ReadLong(p);
      if (nHandle == 0 && nCount != 0) OracleIllegal();
      // No row table is registered under the handles these tests forge.
      if (nHandle != 0) OracleIllegal();
    } else {
      OracleIllegal();
    }
    if (std::strncmp(p, "Tail", 4) != 0) OracleIllegal();
    p += 4;
  }

  void ReadRow(OracleRow& row, const char*& p, const std::string* pSetTypes, int nDepth) {
    const size_t nCols = pSetTypes != nullptr ? pSetTypes->size() : 0;
    row.cells.resize(nCols);
    const std::string own = ReadString(p);
    if (own.size() != 0 && own.size() != nCols) OracleIllegal();
    if (!own.empty()) {
      row.bOwnTypes = true;
      row.ownTypes = own;
    }
    if (!row.bOwnTypes && pSetTypes != nullptr) {
      size_t nWildcards = 0;
      for (char c : *pSetTypes) nWildcards += c == 'x' ? 1 : 0;
      if (nWildcards != 0) {
        m_nUnbacked += static_cast<int64_t>(nWildcards);
        if (m_nUnbacked > (p - m_pStart) - m_nDiscount) OracleIllegal();
      }
    }
    const std::string types = row.bOwnTypes ? row.ownTypes : pSetTypes ? *pSetTypes : "";
    for (size_t i = 0; i < nCols; ++i) {
      OracleCell& cell = row.cells[i];
      switch (types[i]) {
        case 'l':
          cell.nValue = ReadLong(p);
          break;
        case 's':
          cell.text = ReadString(p);
          break;
        case 'f': {
          const char* pField = p;
          const std::string text = ReadString(p);
          if (p - pField > 9) m_nDiscount += (p - pField) - 9;
          cell.dblValue = zatof(text.c_str());
          break;
        }
        case 'd': {
          const LONG nDays = ReadLong(p);
          cell.dblValue = JoinDate(nDays, ReadLong(p));
          break;
        }
        case 'r':
          if (ReadLong(p) != 0) {
            cell.pSet = std::make_unique<OracleSet>();
            ReadSet(*cell.pSet, p, nDepth + 1, false);
          }
          break;
        case 'x':
          break;
        default:
          ZThrowError(ZErr::kRecordError, "ZUtlResultRow::Deserialize",
                      "The given column type is unknown.");
      }
    }
  }

 private:
  void ReadRows(OracleSet& set, const char*& p, int nDepth) {
    const LONG nCount = ReadLong(p);
    set.types = ReadString(p);
    if (nCount <= 0) return;
    const ptrdiff_t nRoom = m_pEnd - p;
    const LONG nSlots = nCount < nRoom ? nCount : static_cast<LONG>(nRoom);
    if (nSlots <= 0) OracleIllegal();
    const int64_t nFit = Claim(nCount, MinRowBytes(set.types), m_pEnd - p);
    for (LONG i = 0; i < nCount; ++i) {
      if (static_cast<LONG>(set.rows.size()) == nSlots) OracleIllegal();
      OracleRow row;
      ReadRow(row, p, &set.types, nDepth);
      if (static_cast<int64_t>(set.rows.size()) == nFit) bClaimRefused = true;
      set.rows.push_back(std::move(row));
    }
  }
  static LONG ReadLong(const char*& p) {
    ULONG nBits = 0;
    for (int i = 0; i < 8; ++i) {
      const unsigned char b = static_cast<unsigned char>(p[i]);
      if (b == 0) OracleIllegal();
      nBits = (nBits << 4) | ((b - 1u) & 0xFu);
    }
    p += 8;
    return static_cast<LONG>(nBits);
  }
  static std::string ReadString(const char*& p) {
    const char* pEnd = p;
    while (*pEnd != '\0' && *pEnd != '\x01') ++pEnd;
    if (*pEnd == '\0') OracleIllegal();
    std::string s(p, pEnd);
    p = pEnd + 1;
    return s;
  }
  // The new reader's rule, tracked only to name the intended difference.
  static int64_t MinRowBytes(const std::string& types) {
    int64_t nCells = 0;
    for (char c : types) nCells += c == 'l' || c == 'r' ? 8 : c == 'd' ? 16 : c == 's' || c == 'f';
    const int64_t nCols = static_cast<int64_t>(types.size());
    return 1 + (nCells < nCols ? nCells : nCols);
  }
  int64_t Claim(int64_t nRows, int64_t nRowBytes, int64_t nLeft) {
    const int64_t nRoom = nLeft < m_nUnclaimed ? nLeft : m_nUnclaimed;
    const int64_t nFit = nRoom / nRowBytes < nRows ? nRoom / nRowBytes : nRows;
    m_nUnclaimed -= nFit * nRowBytes;
    return nFit;
  }

  const char* const m_pStart;
  const char* const m_pEnd;
  int64_t m_nUnclaimed;
  int64_t m_nUnbacked = 0;
  int64_t m_nDiscount = 0;
};

// ---- Running both ----

struct Outcome {
  std::string error = "accepted";  // or "operation: message" of what was raised
  std::string reserialized;
  ptrdiff_t nStop = 0;  // where the row reader's cursor stopped
};

Outcome NewSet(const std::string& image, bool bInproc) {
  Outcome out;
  const InprocMode mode(bInproc ? 1 : 0);
  ZUtlResultset* pSet = new ZUtlResultset;
  out.error = ZErrTextOf(
      ZErr::kRecordError, [&] { pSet->Deserialize(image.c_str()); }, "accepted");
  if (out.error == "accepted") out.reserialized = OwnedImage(pSet->Serialize()).str();
  pSet->Release();
  return out;
}

Outcome OldSet(const std::string& image, bool bInproc, bool& bClaimRefused) {
  Outcome out;
  const char* p = image.c_str();
  ResultsetOracle oracle(p, p + std::strlen(p));
  OracleSet set;
  out.error = ZErrTextOf(
      ZErr::kRecordError, [&] { oracle.ReadSet(set, p, 0, bInproc); }, "accepted");
  if (out.error == "accepted") WriteSet(set, out.reserialized);
  bClaimRefused = oracle.bClaimRefused;
  return out;
}

Outcome NewRow(const std::string& image, const std::string& types) {
  Outcome out;
  ZUtlResultRow row(static_cast<LONG>(types.size()));
  const char* p = image.c_str();
  out.error = ZErrTextOf(
      ZErr::kRecordError, [&] { row.Deserialize(p, types.c_str()); }, "accepted");
  out.nStop = p - image.c_str();
  if (out.error == "accepted") {
    std::string buffer(static_cast<size_t>(row.GetSerializeByteCount(types.c_str())) + 1, '\0');
    char* pCursor = &buffer[0];
    row.Serialize(pCursor, types.c_str());
    out.reserialized.assign(&buffer[0], pCursor);
  }
  row.Reset(types.c_str());
  return out;
}

Outcome OldRow(const std::string& image, const std::string& types) {
  Outcome out;
  const char* p = image.c_str();
  ResultsetOracle oracle(p, p + std::strlen(p));
  OracleRow row;
  out.error = ZErrTextOf(
      ZErr::kRecordError, [&] { oracle.ReadRow(row, p, &types, 0); }, "accepted");
  out.nStop = p - image.c_str();
  if (out.error == "accepted") WriteRow(row, types, out.reserialized);
  return out;
}

struct Tally {
  int nAccepted = 0;
  int nRefused = 0;
  int nClaimRefused = 0;
};

void CompareSet(const std::string& image, bool bInproc, Tally& tally, const std::string& where) {
  bool bClaimRefused = false;
  const Outcome oldOut = OldSet(image, bInproc, bClaimRefused);
  const Outcome newOut = NewSet(image, bInproc);
  if (oldOut.error == "accepted") {
    ++tally.nAccepted;
    EXPECT_FALSE(bClaimRefused) << where;
  } else {
    ++tally.nRefused;
  }
  if (bClaimRefused && oldOut.error != "accepted") {
    ++tally.nClaimRefused;
    EXPECT_EQ(newOut.error, "ZUtlResultset::Deserialize: Illegal image") << where;
    return;
  }
  EXPECT_EQ(newOut.error, oldOut.error) << where;
  EXPECT_TRUE(newOut.reserialized == oldOut.reserialized) << where;
}

const std::string kRowTypes[] = {"", "l", "ls", "x", "lxs", "r", "fd", "xx", "sr"};

void CompareRow(const std::string& image, Tally& tally, const std::string& where) {
  for (const std::string& types : kRowTypes) {
    const Outcome oldOut = OldRow(image, types);
    const Outcome newOut = NewRow(image, types);
    ++(oldOut.error == "accepted" ? tally.nAccepted : tally.nRefused);
    EXPECT_EQ(newOut.error, oldOut.error) << where << " as a row of " << types;
    EXPECT_EQ(newOut.nStop, oldOut.nStop) << where << " as a row of " << types;
    EXPECT_TRUE(newOut.reserialized == oldOut.reserialized) << where << " as a row of " << types;
  }
}

// ---- Inputs ----

std::vector<std::string> FilesIn(const std::string& strDir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(strDir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A random set through the public setters, down to nDepth more levels.
void FillRandom(ZUtlResultset& rs, std::mt19937& rng, int nDepth) {
  static const char* const kTypes[] = {"l", "ls", "sfd", "xl", "xx", "lr", "rxs", "fx"};
  auto pick = [&](uint32_t n) { return static_cast<LONG>(rng() % n); };
  rs.Initialize(kTypes[pick(nDepth > 0 ? 8 : 5)], 0);
  const LONG nRows = pick(4);
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (LONG nCol = 0; nCol < rs.GetColCount(); ++nCol) {
      char chType = rs.GetColDataType(nCol);
      if (chType == 'x') chType = "lsfdr"[pick(nDepth > 0 ? 5 : 4)];
      if (nCol > 0 && pick(5) == 0) continue;  // an empty cell; a wildcard one stays "x"
      switch (chType) {
        case 'l':
          rs.SetLong(nRow, nCol, static_cast<LONG>(rng()));
          break;
        case 's': {
          std::string s(static_cast<size_t>(pick(6)), 'a');
          for (char& c : s) c = static_cast<char>(2 + pick(254));
          rs.SetString(nRow, nCol, s.c_str());
          break;
        }
        case 'f':
          rs.SetDouble(nRow, nCol, static_cast<double>(static_cast<int32_t>(rng())) / 64);
          break;
        case 'd':
          rs.SetDate(nRow, nCol, static_cast<double>(static_cast<int32_t>(rng())) / 1024);
          break;
        case 'r': {
          ZUtlResultset* pNested = new ZUtlResultset;
          FillRandom(*pNested, rng, nDepth - 1);
          rs.SetRecordAndPurge(nRow, nCol, pNested);
          pNested->Release();
          break;
        }
      }
    }
  }
}

const LONG kCounts[] = {0,          1,          2,      3,      255,
                        256,        257,        0x7FFF, 0xFFFF, 0x01000000,
                        0x3FFFFFFF, 0x7FFFFFFF, -1,     -2,     static_cast<LONG>(0x80000000)};

// The image, cut at every length up to 256 and at 32 more, with 48 bytes replaced (by NUL,
// 0x01 or anything) and 32 long fields overwritten by lying counts, each on its own.
template <class Read>
void Variants(const std::string& image, std::mt19937& rng, Read read) {
  read(image, std::string());
  const size_t n = image.size();
  for (size_t nCut = 0; nCut < n; ++nCut) {
    if (nCut > 256 && rng() % (n / 32 + 1) != 0) continue;
    read(image.substr(0, nCut), " cut at " + std::to_string(nCut));
  }
  if (n == 0) return;
  for (int i = 0; i < 48; ++i) {
    std::string flipped(image);
    const size_t nAt = rng() % n;
    flipped[nAt] = i % 4 == 0 ? '\x01' : i % 4 == 1 ? 'A' : static_cast<char>(rng());
    read(flipped, " byte " + std::to_string(nAt));
  }
  for (int i = 0; n >= 8 && i < 32; ++i) {
    std::string patched(image);
    const size_t nAt = rng() % (n - 7);
    patched.replace(nAt, 8, LongText(kCounts[rng() % (sizeof kCounts / sizeof kCounts[0])]));
    read(patched, " count at " + std::to_string(nAt));
  }
}

void CompareVariants(const std::string& image, std::mt19937& rng, Tally& tally,
                     const std::string& where) {
  Variants(image, rng, [&](const std::string& variant, const std::string& how) {
    CompareSet(variant, false, tally, where + how);
    CompareSet(variant, true, tally, where + how + " in in-process mode");
    CompareRow(variant.size() > 4 ? variant.substr(4) : variant, tally, where + how);
  });
}

TEST(ResultsetImageOracle, WriterImagesAndTheirVariantsReadAsBefore) {
  std::mt19937 rng(20270101);
  Tally tally;
  for (int i = 0; i < 80; ++i) {
    ZUtlResultset* pSet = new ZUtlResultset;
    const ZErrCaught caught =
        CatchZErr([&] { FillRandom(*pSet, rng, static_cast<int>(rng() % 4)); });
    ASSERT_FALSE(caught.bThrown) << caught.Text();
    const std::string image = OwnedImage(pSet->Serialize()).str();
    pSet->Release();
    CompareVariants(image, rng, tally, "random set " + std::to_string(i));
  }
  // In-process images of sets without rows, and with forged handles.
  const InprocMode mode(1);
  ZUtlResultset* pEmpty = new ZUtlResultset("lsx", 0);
  const std::string inproc = OwnedImage(pEmpty->SerializeAndPurge()).str();
  pEmpty->Release();
  CompareVariants(inproc, rng, tally, "in-process image");
  CompareVariants("Inpr" + LongText(2) + "ls\x01" + LongText(0x5A5A5A5A) + "Tail", rng, tally,
                  "forged in-process image");
  EXPECT_GT(tally.nAccepted, 200);
  EXPECT_GT(tally.nRefused, 1000);
  EXPECT_GT(tally.nClaimRefused, 0);
}

TEST(ResultsetImageOracle, CorpusImagesReadAsBefore) {
  std::mt19937 rng(42);
  Tally tally;
  int nFiles = 0;
  const std::string dir = std::string(WEXLCALC_TESTDATA_DIR) + "/../../fuzz/corpus/";
  for (const char* pszTarget : {"resultset_image", "param_set"}) {
    for (const std::string& image : FilesIn(dir + pszTarget)) {
      CompareVariants(image, rng, tally, std::string(pszTarget) + " " + std::to_string(nFiles++));
    }
  }
  EXPECT_GT(nFiles, 0);
}

// Sets nested inside rows, each level's first cell holding the next, with honest and lying row
// counts at every level, up to and past the deepest image the readers read.
std::string NestedImage(int nLevels, int nLyingLevel, LONG nLie, size_t nPadding) {
  std::string inner = kEmptyLImage;
  for (int nLevel = nLevels - 1; nLevel >= 0; --nLevel) {
    const bool bLies = nLyingLevel < 0 || nLyingLevel == nLevel;
    std::string rows = "\x01" + LongText(1) + inner + "ab\x01";
    if (nLevel == 0) rows += std::string(nPadding, '\x01');
    inner = "Head" + LongText(bLies ? nLie : 1) + "rs\x01" + rows + "Tail";
  }
  return inner;
}

TEST(ResultsetImageOracle, NestedLevelsWithLyingCountsReadAsBefore) {
  Tally tally;
  for (int nLevels : {1, 2, 255, 256, 257, 300}) {
    for (LONG nLie : {1, 2, 3, 100, 0x7FFFFFFF, -1}) {
      for (int nLying : {-1, 0, nLevels / 2, nLevels - 1}) {
        for (size_t nPadding : {size_t{0}, size_t{3000}}) {
          CompareSet(NestedImage(nLevels, nLying, nLie, nPadding), false, tally,
                     std::to_string(nLevels) + " levels, level " + std::to_string(nLying) +
                         " claims " + std::to_string(nLie) + ", padding " +
                         std::to_string(nPadding));
        }
      }
    }
  }
  EXPECT_GT(tally.nAccepted, 0);
  EXPECT_GT(tally.nClaimRefused, 0);
}

// The named difference of the in-process image: the oracle claimed the rows of an image whose
// "Tail" is missing and then refused it, so that the intact image found no rows; the reader now
// refuses it without claiming, and the intact image still reads.
TEST(ResultsetImageOracle, InprocImageCutBeforeTail) {
  const InprocMode mode(1);
  for (bool bOracle : {true, false}) {
    ZUtlResultset* pSource = new ZUtlResultset;
    FillLsExample(*pSource);
    const std::string image = OwnedImage(pSource->SerializeAndPurge()).str();
    pSource->Release();
    const std::string cut = image.substr(0, image.size() - 4);
    const char* p = cut.c_str() + 4;
    auto readLong = [&] {
      ULONG n = 0;
      for (int i = 0; i < 8; ++i) n = (n << 4) | ((static_cast<unsigned char>(*p++) - 1u) & 0xFu);
      return static_cast<LONG>(n);
    };
    if (bOracle) {
      // The previous reader's steps: count, types, handle, claim, then the missing "Tail".
      const LONG nCount = readLong();
      p += 3;
      ZUtlResultRow** ppRows = ZClaimRowTable(readLong(), nCount, "ls");
      ASSERT_NE(ppRows, nullptr);
      for (LONG i = 0; i < nCount; ++i) {
        ppRows[i]->Reset("ls");
        delete ppRows[i];
      }
      delete[] ppRows;
    } else {
      ZUtlResultset* pCut = new ZUtlResultset;
      ExpectRecordError([&] { pCut->Deserialize(cut.c_str()); }, kDeserializeOp, kIllegalImage);
      pCut->Release();
    }
    ZUtlResultset* pIntact = new ZUtlResultset;
    const std::string error = ZErrTextOf(
        ZErr::kRecordError, [&] { pIntact->Deserialize(image.c_str()); }, "accepted");
    EXPECT_EQ(error, bOracle ? "ZUtlResultset::Deserialize: Illegal image" : "accepted");
    if (!bOracle) {
      EXPECT_EQ(OwnedImage(pIntact->Serialize()).str(), kLsExampleImage);
    }
    pIntact->Release();
  }
}

}  // namespace
