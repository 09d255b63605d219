// The record image writer moves each cell's text with fixed-size loads and stores chosen by its
// length. These tests hold it against a writer transcribed from the format as the oracle (one
// strlen and one byte-by-byte copy per text, items in order, nested records by recursion), on
// random trees whose texts take every length around the copy's size classes, null cells,
// texts shorter than their byte strings and the item function on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the raw slots of any record, which the oracle writes as they are.
class SlotAccess : public ZUtlRecord {
 public:
  static void* Cell(const ZUtlRecord& r, LONG nRow, LONG nCol) {
    void* (ZUtlRecord::*pGetCell)(LONG, LONG, LONG) = &SlotAccess::GetCell;
    return (const_cast<ZUtlRecord&>(r).*pGetCell)(nRow, nCol, r.GetColDataType(nCol));
  }
};

void PutValue(Bytes& out, LONG nValue) {
  const ULONG u = static_cast<ULONG>(nValue);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void PutText(Bytes& out, const char* psz) {
  const size_t n = std::strlen(psz);
  for (size_t i = 0; i <= n; ++i) out.push_back(static_cast<unsigned char>(psz[i]));
}

// ---- The oracle ----

void OracleImage(Bytes& out, const ZUtlRecord& r) {
  const LONG nRows = r.GetCount();
  const LONG nCols = r.GetColCount();
  PutValue(out, 0x4F723419);
  PutText(out, "BeginRecord");
  PutValue(out, 3);
  PutValue(out, nRows);
  PutValue(out, nCols);
  PutText(out, r.GetName());
  PutText(out, r.GetRuntimeClass());
  PutText(out, "");
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    const std::string text =
        std::string(1, static_cast<char>(r.GetSqlDataType(nCol) + 'A')) + r.GetColName(nCol);
    PutText(out, text.c_str());
  }
  for (LONG nCol = 0; nCol < nCols; ++nCol) PutValue(out, r.GetColDataType(nCol));
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (LONG nCol = 0; nCol < nCols; ++nCol) {
      void* pCell = SlotAccess::Cell(r, nRow, nCol);
      switch (r.GetColDataType(nCol)) {
        case REC_LONG:
        case REC_ANY:
          PutValue(out, static_cast<LONG>(reinterpret_cast<LONG_PTR>(pCell)));
          break;
        case REC_STRING:
          PutText(out, pCell != nullptr ? static_cast<const char*>(pCell) : "");
          break;
        case REC_ZBSTR: {
          const char* pBytes = static_cast<const char*>(pCell);
          const UINT n = ZBinSysStringByteLen(pBytes);
          PutValue(out, static_cast<LONG>(n));
          out.insert(out.end(), pBytes, pBytes + n);
          break;
        }
        case REC_RECORD: {
          const ZUtlRecord empty;
          OracleImage(out, pCell != nullptr ? *static_cast<const ZUtlRecord*>(pCell) : empty);
          break;
        }
        default:
          FAIL() << "no cell of type " << r.GetColDataType(nCol) << " is written";
      }
    }
  }
  PutText(out, "EndRecord");
}

// ---- Random trees ----

// Texts of 0 to 70 bytes, most of them at the edges of the copy's size classes (0-3, 4-7,
// 8-15, 16-32, longer), of every byte but NUL.
std::string RandomText(std::mt19937& rng) {
  static const int kEdges[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 34, 64, 70};
  const int n = rng() % 2 == 0 ? kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])]
                               : static_cast<int>(rng() % 71);
  std::string text;
  for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(1 + rng() % 255));
  return text;
}

// A text that ends in 0x01 reads back without it, in a byte string two bytes longer than a
// cell of the text alone: column 0 of r becomes a cell whose text ends before its byte string
// does.
void ReadShortenedText(ZUtlRecord& r, const std::string& text) {
  ZUtlRecord one;
  one.RemoveAll(nullptr, "Sx,Lx");
  one.SetString(0, 0, (text + "\x01").c_str());
  one.SetLong(0, 1, 7);
  r.DeserializeAndFree(one.Serialize());
}

void FillRandom(std::mt19937& rng, ZUtlRecord& r, int nDepth) {
  r.RemoveAll(RandomText(rng).substr(0, 31).c_str(), "Lid,Sa,Rnest,Sb,Bblob,Sc,Fratio");
  r.SetColType(7, REC_ANY, "any", SQLTYPE_ANY, nullptr);
  const LONG nRows = static_cast<LONG>(rng() % 12);
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    r.SetLong(nRow, 0, static_cast<LONG>(rng()));
    for (LONG nCol : {1, 3, 5}) {
      if (rng() % 4 != 0) r.SetString(nRow, nCol, RandomText(rng).c_str());  // else null
    }
    if (nDepth < 2 && rng() % 3 == 0) {
      ZUtlRecord child;
      FillRandom(rng, child, nDepth + 1);
      r.SetRecord(nRow, 2, child, 1);
    }
    if (rng() % 2 == 0) {
      const std::string bytes = RandomText(rng) + std::string(1, '\0') + RandomText(rng);
      char* pBytes = ZBinSysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
      r.SetZBstr(nRow, 4, pBytes, 1);
      ZBinSysFreeString(pBytes);
    }
    r.SetLong(nRow, 6, static_cast<LONG>(rng()));
  }
}

Bytes ImageOf(const ZUtlRecord& r) {
  char* p = r.Serialize();
  Bytes b(p, p + ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return b;
}

TEST(RecordImageWriterOracle, RandomTreesWriteAsTheFormatSays) {
  std::mt19937 rng(23);
  for (int nTrial = 0; nTrial < 400; ++nTrial) {
    ZUtlRecord r;
    FillRandom(rng, r, 0);
    Bytes expected;
    OracleImage(expected, r);
    const Bytes image = ImageOf(r);
    ASSERT_EQ(expected, image) << "trial " << nTrial;
    unsigned char* pNull = nullptr;
    EXPECT_EQ(static_cast<LONG>(expected.size()), r.SerializeToBuffer(pNull));
    // Written at a position of the caller's, the image stops exactly at its end.
    Bytes buffer(expected.size() + 16, 0xA5);
    unsigned char* pPos = buffer.data() + 3;
    EXPECT_EQ(0, r.SerializeToBuffer(pPos));
    ASSERT_EQ(buffer.data() + 3 + expected.size(), pPos);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 3));
    for (size_t i = 3 + expected.size(); i < buffer.size(); ++i) ASSERT_EQ(0xA5, buffer[i]);
  }
}

TEST(RecordImageWriterOracle, TextsShorterThanTheirByteStringsWriteUpToTheirNul) {
  for (int nLength = 0; nLength <= 40; ++nLength) {
    const std::string text(static_cast<size_t>(nLength), static_cast<char>('a' + nLength % 26));
    ZUtlRecord r;
    ReadShortenedText(r, text);
    ASSERT_EQ(text, r.GetStringPtr(0, 0));
    ASSERT_EQ(static_cast<UINT>(nLength) + 4, ZBinSysStringByteLen(r.GetStringPtr(0, 0)));
    Bytes expected;
    OracleImage(expected, r);
    ASSERT_EQ(expected, ImageOf(r)) << "length " << nLength;
  }
}

TEST(RecordImageWriterOracle, TextItemsOfEveryLengthMatchTheirSizeAndBytes) {
  for (int nLength = 0; nLength <= 70; ++nLength) {
    std::string text;
    for (int i = 0; i < nLength; ++i) text.push_back(static_cast<char>(0x80 + i));
    LONG_PTR nSlot = reinterpret_cast<LONG_PTR>(text.c_str());
    ASSERT_EQ(nLength + 1, UiToImage(nullptr, REC_STRING, &nSlot));
    Bytes out(static_cast<size_t>(nLength) + 8, 0xA5);
    ASSERT_EQ(nLength + 1, UiToImage(out.data() + 1, REC_STRING, &nSlot));
    EXPECT_EQ(0xA5, out[0]);
    EXPECT_EQ(0, std::memcmp(out.data() + 1, text.c_str(), static_cast<size_t>(nLength) + 1));
    for (size_t i = static_cast<size_t>(nLength) + 2; i < out.size(); ++i) {
      ASSERT_EQ(0xA5, out[i]) << "length " << nLength;
    }
  }
}

}  // namespace
