// Copies of records walk nested records in a loop of their own. These tests hold every copy
// against the recursion it replaced, transcribed here over the public accessors as the
// oracle: on random trees and on hostile calls (a source nested in the destination, a
// destination nested in the source, a record appended to itself, columns that do not match),
// two worlds built alike, one copied each way, must end alike, with the same error.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

// The protected cell access of any record: the addresses of the members, taken through a
// derived class, apply to every record. Slot reads a cell without the side effects of the
// typed getters.
struct CellReader : ZUtlRecord {
  static void* Slot(ZUtlRecord& r, LONG nRow, LONG nCol) {
    void* (ZUtlRecord::*pGetCell)(LONG, LONG, LONG) = &CellReader::GetCell;
    return (r.*pGetCell)(nRow, nCol, r.GetColDataType(nCol));
  }
  static LONG CellIndex(ZUtlRecord& r, LONG nRow, LONG nCol, LONG nType, int bCreate) {
    LONG (ZUtlRecord::*pGetCellIndex)(LONG, LONG, LONG, int) = &CellReader::GetCellIndex;
    return (r.*pGetCellIndex)(nRow, nCol, nType, bCreate);
  }
};

// ---- The previous copy: FromUtlRecord built a copy aside, cell by cell, recursing into each
// nested record through SetRecord, and moved it in.

void OracleFrom(ZUtlRecord& dst, ZUtlRecord* pSrc);

void OracleCopyCell(ZUtlRecord& dst, ZUtlRecord& src, LONG nSrcRow, LONG nSrcCol, LONG nDstRow,
                    LONG nDstCol) {
  switch (src.GetColDataType(nSrcCol)) {
    case REC_LONG:
      dst.SetLong(nDstRow, nDstCol, src.GetLong(nSrcRow, nSrcCol));
      break;
    case REC_STRING:
      dst.SetString(nDstRow, nDstCol, src.GetStringPtr(nSrcRow, nSrcCol));
      break;
    case REC_RECORD: {
      ZUtlRecord* pNested = src.GetRecordPtr(nSrcRow, nSrcCol);
      CellReader::CellIndex(dst, nDstRow, nDstCol, REC_RECORD, 1);  // as SetRecord begins
      OracleFrom(*dst.GetRecordPtr(nDstRow, nDstCol), pNested);
      break;
    }
    case REC_ZBSTR:
      dst.SetZBstr(nDstRow, nDstCol, src.GetZBstr(nSrcRow, nSrcCol, 0), 1);
      break;
    default:
      break;
  }
}

void OracleCopyRow(ZUtlRecord& dst, ZUtlRecord& src, LONG nSrcRow, LONG nDstRow) {
  const LONG nCols = src.GetColCount();
  for (LONG c = 0; c < nCols; ++c) OracleCopyCell(dst, src, nSrcRow, c, nDstRow, c);
}

void OracleAppend(ZUtlRecord& dst, ZUtlRecord& src) {
  const LONG nRows = src.GetCount();
  const LONG nBase = dst.GetCount();
  for (LONG i = 0; i < nRows; ++i) OracleCopyRow(dst, src, i, nBase + i);
}

void OracleFrom(ZUtlRecord& dst, ZUtlRecord* pSrc) {
  if (pSrc == nullptr) {
    dst.RemoveAll(nullptr, nullptr);
    return;
  }
  if (pSrc == &dst) return;
  dst.SetName(pSrc->GetName());
  ZUtlRecord copy;
  copy.SetName(pSrc->GetName());
  for (LONG c = 0; c < pSrc->GetColCount(); ++c) {
    LONG nType = 0;
    const char* pszName = nullptr;
    pSrc->GetColType(c, &nType, &pszName);
    copy.SetColType(c, nType, pszName, pSrc->GetSqlDataType(c), nullptr);
  }
  if (pSrc->GetCount() > 0) copy.NewRow(pSrc->GetCount() - 1);
  for (LONG r = 0; r < pSrc->GetCount(); ++r) OracleCopyRow(copy, *pSrc, r, r);
  dst.FromUtlRecord(&copy, 1);  // the move, which the rewrite left as it was
}

// ---- Random trees

std::string Describe(ZUtlRecord& r) {
  std::string s = std::string(r.GetName()) + "/" + r.GetRuntimeClass() + "[";
  for (LONG c = 0; c < r.GetColCount(); ++c) {
    s += std::to_string(r.GetColDataType(c)) + ":" + std::to_string(r.GetSqlDataType(c)) + ":" +
         r.GetColName(c) + ",";
  }
  s += "]";
  for (LONG row = 0; row < r.GetCount(); ++row) {
    s += "(";
    for (LONG c = 0; c < r.GetColCount(); ++c) {
      switch (r.GetColDataType(c)) {
        case REC_LONG:
          s += std::to_string(r.GetLong(row, c));
          break;
        case REC_STRING: {
          const char* psz = r.GetStringPtr(row, c);
          s += psz == nullptr ? "<null>" : "'" + std::string(psz) + "'";
          break;
        }
        case REC_RECORD:
          // Read without creating what an empty cell would get.
          s +=
              CellReader::Slot(r, row, c) == nullptr ? "<none>" : Describe(*r.GetRecordPtr(row, c));
          break;
        case REC_ZBSTR: {
          const char* p = r.GetZBstr(row, c, 0);
          s += p == nullptr ? "<null>" : "b'" + std::string(p, ZBinSysStringByteLen(p)) + "'";
          break;
        }
        default:
          s += std::to_string(reinterpret_cast<uintptr_t>(r.GetVoidPtr(row, c)));
          break;
      }
      s += ";";
    }
    s += ")";
  }
  return s;
}

const char* const kNames[] = {"", "a", "b", "nested", "a name of thirty-one characters"};

void BuildTree(ZUtlRecord& r, std::mt19937& rng, int nDepth, const std::string& strLayout = "") {
  std::string strItems;
  const char kLetters[] = "LSRRBXF";
  const size_t nCols = strLayout.empty() ? 1 + rng() % 4 : strLayout.size();
  for (size_t i = 0; i < nCols; ++i) {
    if (i > 0) strItems += ',';
    strItems += strLayout.empty() ? kLetters[rng() % 7] : strLayout[i];
    strItems += "c" + std::to_string(i);
  }
  r.RemoveAll(kNames[rng() % 5], strItems.c_str());
  if (rng() % 3 == 0) r.SetRuntimeClass(kNames[rng() % 5]);
  const LONG nRows = static_cast<LONG>(rng() % 4);
  for (LONG row = 0; row < nRows; ++row) {
    r.NewRow(row);
    for (LONG c = 0; c < r.GetColCount(); ++c) {
      const uint32_t nPick = rng();
      switch (r.GetColDataType(c)) {
        case REC_LONG:
          r.SetLong(row, c, static_cast<LONG>(nPick % 1000) - 500);
          break;
        case REC_STRING:
          if (nPick % 3) r.SetString(row, c, kNames[nPick % 5]);
          break;
        case REC_RECORD:
          if (nDepth > 0 && nPick % 3) BuildTree(*r.GetRecordPtr(row, c), rng, nDepth - 1);
          break;
        case REC_ZBSTR:
          if (nPick % 2) r.SetZBstr(row, c, ZBinSysAllocStringByteLen("x\0y", nPick % 4), 0);
          break;
        default:
          r.SetVoidPtr(row, c, reinterpret_cast<void*>(static_cast<uintptr_t>(nPick % 5)));
          break;
      }
    }
  }
}

// The first nested record of row 0 (made when the cell is empty), or nullptr.
ZUtlRecord* FirstNested(ZUtlRecord& r) {
  if (r.GetCount() == 0) return nullptr;
  for (LONG c = 0; c < r.GetColCount(); ++c) {
    if (r.GetColDataType(c) == REC_RECORD) return r.GetRecordPtr(0, c);
  }
  return nullptr;
}

LONG FirstRecordColumn(ZUtlRecord& r) {
  for (LONG c = 0; c < r.GetColCount(); ++c) {
    if (r.GetColDataType(c) == REC_RECORD) return c;
  }
  return -1;
}

// A destination and a source, and a copy between them, one way or the other.
struct World {
  ZUtlRecord dst;
  ZUtlRecord src;
};
using Copy = std::function<void(World&, bool bOracle)>;

TEST(RecordCopyOracleTest, CopiesAgreeWithTheRecursion) {
  const struct {
    const char* pszName;
    Copy copy;
  } kCopies[] = {
      {"FromUtlRecord",
       [](World& w, bool b) { b ? OracleFrom(w.dst, &w.src) : w.dst.FromUtlRecord(&w.src, 0); }},
      {"FromUtlRecord of a nested record",
       [](World& w, bool b) {
         ZUtlRecord* p = FirstNested(w.dst);
         b ? OracleFrom(w.dst, p) : w.dst.FromUtlRecord(p, 0);
       }},
      {"FromUtlRecord into a nested record",
       [](World& w, bool b) {
         ZUtlRecord* p = FirstNested(w.src);
         if (p != nullptr) b ? OracleFrom(*p, &w.src) : p->FromUtlRecord(&w.src, 0);
       }},
      {"SetRecord",
       [](World& w, bool b) {
         const LONG c = FirstRecordColumn(w.dst);
         if (c < 0) return;
         if (!b) return w.dst.SetRecord(2, c, w.src, 0);
         CellReader::CellIndex(w.dst, 2, c, REC_RECORD, 1);
         OracleFrom(*w.dst.GetRecordPtr(2, c), &w.src);
       }},
      {"GetRecord",
       [](World& w, bool b) {
         const LONG c = FirstRecordColumn(w.src);
         if (c < 0 || w.src.GetCount() == 0) return;
         b ? OracleFrom(w.dst, w.src.GetRecordPtr(0, c)) : w.src.GetRecord(0, c, w.dst, 0);
       }},
      {"CopyRow",
       [](World& w, bool b) {
         if (w.src.GetCount() == 0) return;
         b ? OracleCopyRow(w.dst, w.src, 0, 1) : w.dst.CopyRow(w.src, 0, 1);
       }},
      {"Append", [](World& w, bool b) { b ? OracleAppend(w.dst, w.src) : w.dst.Append(w.src); }},
      {"Append to itself",
       [](World& w, bool b) { b ? OracleAppend(w.src, w.src) : w.src.Append(w.src); }},
  };
  for (const auto& c : kCopies) {
    for (unsigned nSeed = 0; nSeed < 150; ++nSeed) {
      SCOPED_TRACE(std::string(c.pszName) + ", seed " + std::to_string(nSeed));
      std::string strDescribed[2];
      std::string strError[2];
      for (int bOracle = 0; bOracle < 2; ++bOracle) {
        World w;
        std::mt19937 rng(nSeed);
        BuildTree(w.src, rng, 4);
        // Often the same columns, so that rows can be appended.
        std::string strLayout;
        if (rng() % 3 != 0) {
          for (LONG col = 0; col < w.src.GetColCount(); ++col) {
            const LONG t = w.src.GetColDataType(col);
            strLayout += t == REC_LONG     ? 'L'
                         : t == REC_STRING ? 'S'
                         : t == REC_RECORD ? 'R'
                         : t == REC_ZBSTR  ? 'B'
                                           : 'X';
          }
        }
        BuildTree(w.dst, rng, 3, strLayout);
        strError[bOracle] = RecordErrorOf([&] { c.copy(w, bOracle != 0); });
        strDescribed[bOracle] = Describe(w.dst) + " | " + Describe(w.src);
      }
      EXPECT_EQ(strError[0], strError[1]);
      ASSERT_EQ(strDescribed[0], strDescribed[1]);
    }
  }
}

}  // namespace
