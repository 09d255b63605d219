// ZUtlRecord: copying and moving records, cells and rows, and printing.
#include <cstring>

#include "record/record_internal.h"
#include "runtime/zwork_stack_internal.h"
#include "wexlcalc/utl_record.h"

// Replaces this record's contents with those of pSrc; a null pSrc empties it. With bMove, pSrc is
// left without columns or rows.
void ZUtlRecord::FromUtlRecord(ZUtlRecord* pSrc, int bMove) {
  if (pSrc == nullptr) {
    RemoveAll(nullptr, nullptr);
    return;
  }
  if (pSrc == this) return;
  // TakeOver does not carry the name and may free a pSrc nested in this record, so the name is
  // read first.
  SetName(pSrc->m_szName);
  if (bMove) {
    TakeOver(*pSrc);
    return;
  }
  // The copy is built aside and then moved in: pSrc may be a record nested in this one, which
  // releasing this record's cells would free, or this record may be nested in pSrc, whose
  // copy then sees it as it was before.
  ZUtlRecord copy;
  copy.CopyFrom(*pSrc);
  TakeOver(copy);
}

void ZUtlRecord::TakeOver(ZUtlRecord& src) {
  RecordColumn* pColumns = src.m_pColumns;
  LONG nColAlloc = src.m_nColAlloc;
  ZPtrArray* pCells = src.m_pCells;
  LONG nRows = src.m_nRows;
  LONG nCols = src.m_nCols;
  // Emptying src stops it from freeing the arrays now held in the locals, whether it dies in
  // Clear() or later as FromUtlRecord's temporary copy.
  src.m_pColumns = nullptr;
  src.m_nColAlloc = 0;
  src.m_pCells = nullptr;
  src.m_nRows = 0;
  src.m_nCols = 0;
  // Only now, as src may be one of the records that this releases.
  Clear();
  delete[] m_pColumns;
  delete m_pCells;
  m_pColumns = pColumns;
  m_nColAlloc = nColAlloc;
  m_pCells = pCells;
  m_nRows = nRows;
  m_nCols = nCols;
}

// The nested records are copied in this loop rather than by a recursion as deep as the tree:
// each level's place is kept in a stack of its own. A nested record is copied as
// FromUtlRecord copies it, but straight into the new, empty record of its cell, which comes to
// the same as building the copy aside and moving it in. The steps, the errors and the order in
// which the source's empty nested-record cells get their empty records are those of the
// recursion.
void ZUtlRecord::CopyFrom(ZUtlRecord& src) {
  struct Level {
    ZUtlRecord* pDst;
    ZUtlRecord* pSrc;
    LONG nRow;   // the row being copied
    LONG nCol;   // its next column
    LONG nCols;  // the source's column count, read as each row starts (-1: not yet)
  };
  // The descriptors and an empty cell array of pSrc's size.
  auto begin = [](ZUtlRecord& dst, ZUtlRecord& from) {
    if (dst.m_pCells != nullptr) {
      dst.Clear();
    } else {
      dst.m_pCells = new ZPtrArray;
    }
    dst.m_pCells->SetSize(static_cast<INT_PTR>(from.m_nCols) * from.m_nRows, -1);
    dst.m_nRows = from.m_nRows;
    dst.m_nCols = from.m_nCols;
    if (dst.m_nColAlloc < dst.m_nCols) {
      delete[] dst.m_pColumns;
      dst.m_pColumns = new RecordColumn[dst.m_nCols]();
      dst.m_nColAlloc = dst.m_nCols;
    }
    if (dst.m_nCols > 0) {
      std::memcpy(dst.m_pColumns, from.m_pColumns,
                  sizeof(RecordColumn) * static_cast<size_t>(dst.m_nCols));
    }
  };
  ZWorkStack<Level, 16> levels;
  begin(*this, src);
  levels.Push({this, &src, 0, 0, -1});
  while (!levels.Empty()) {
    Level& level = levels.Top();
    ZUtlRecord& dst = *level.pDst;
    ZUtlRecord& from = *level.pSrc;
    if (level.nRow >= dst.m_nRows) {
      levels.Pop();
      continue;
    }
    if (level.nCols < 0) level.nCols = from.m_nCols;  // as CopyRow reads it
    if (level.nCol >= level.nCols) {
      ++level.nRow;
      level.nCol = 0;
      level.nCols = -1;
      continue;
    }
    const LONG nRow = level.nRow;
    const LONG nCol = level.nCol++;
    if (from.ColumnAt(nCol, "ZUtlRecord::GetCellIndex").nType != REC_RECORD) {
      dst.CopyCell(from, nRow, nCol, nRow, nCol);  // nothing nested
      continue;
    }
    // CopyCell's SetRecord(nRow, nCol, *from.GetRecordPtr(nRow, nCol), 0), one level down.
    ZUtlRecord* pNestedSrc = from.GetRecordPtr(nRow, nCol);
    dst.GetCellIndex(nRow, nCol, REC_RECORD, 1);
    ZUtlRecord* pNested = dst.GetRecordPtr(nRow, nCol);
    if (pNested == pNestedSrc) continue;
    pNested->SetName(pNestedSrc->m_szName);
    levels.Push({pNested, pNestedSrc, 0, 0, -1});
    begin(*pNested, *pNestedSrc);
  }
}

void ZUtlRecord::SetRecord(LONG nRow, LONG nCol, ZUtlRecord& src, int bMove) {
  // Called only to make a missing row, which GetRecordPtr would refuse.
  GetCellIndex(nRow, nCol, REC_RECORD, 1);
  GetRecordPtr(nRow, nCol)->FromUtlRecord(&src, bMove);
}

void ZUtlRecord::GetRecord(LONG nRow, LONG nCol, ZUtlRecord& dst, int bMove) {
  dst.FromUtlRecord(GetRecordPtr(nRow, nCol), bMove);
}

// The source column's type picks the getter and setter, so the destination column must accept that
// type or the setter throws. Texts, byte strings and nested records are duplicated, leaving both
// records with their own.
void ZUtlRecord::CopyCell(ZUtlRecord& src, LONG nSrcRow, LONG nSrcCol, LONG nDstRow, LONG nDstCol) {
  switch (src.ColumnAt(nSrcCol, "ZUtlRecord::GetCellIndex").nType) {
    case REC_LONG:
      SetLong(nDstRow, nDstCol, CellToLong(src.GetCell(nSrcRow, nSrcCol, REC_LONG)));
      break;
    case REC_STRING:
      SetString(nDstRow, nDstCol,
                static_cast<const char*>(src.GetCell(nSrcRow, nSrcCol, REC_STRING)));
      break;
    case REC_RECORD:
      SetRecord(nDstRow, nDstCol, *src.GetRecordPtr(nSrcRow, nSrcCol), 0);
      break;
    case REC_ZBSTR:
      SetZBstr(nDstRow, nDstCol, src.GetZBstr(nSrcRow, nSrcCol, 0), 1);
      break;
    default:  // untyped cells are never copied
      break;
  }
}

void ZUtlRecord::CopyRow(ZUtlRecord& src, LONG nSrcRow, LONG nDstRow) {
  LONG nCols = src.m_nCols;
  for (LONG nCol = 0; nCol < nCols; ++nCol) CopyCell(src, nSrcRow, nCol, nDstRow, nCol);
}

void ZUtlRecord::Append(ZUtlRecord& src) {
  // Both counts are fixed before rows are added: a 2-row record appended to itself copies rows 0
  // and 1 to 2 and 3, then stops.
  LONG nSrcRows = src.m_nRows;
  LONG nBase = m_nRows;
  for (LONG i = 0; i < nSrcRows; ++i) CopyRow(src, i, nBase + i);
}

ZString ZUtlRecord::Print() const {
  ZString strOut;
  strOut.Format("%s, %s \r\n", m_szName, m_szRuntimeClass);
  for (LONG nCol = 0; nCol < m_nCols; ++nCol) {
    if (nCol > 0) strOut += ", ";
    strOut += m_pColumns[nCol].cSqltype;
    strOut += m_pColumns[nCol].szName;
  }
  ZString strNumber;
  for (LONG nRow = 0; nRow < m_nRows; ++nRow) {
    strOut += "\r\n";
    for (LONG nCol = 0; nCol < m_nCols; ++nCol) {
      if (nCol > 0) strOut += ", ";
      const RecordColumn& col = m_pColumns[nCol];
      // Cells lie row by row: with 3 columns, row 2, column 1 is index 7.
      void* pCell = (*m_pCells)[static_cast<INT_PTR>(nRow) * m_nCols + nCol];
      if (col.nType == REC_STRING) {
        strOut += static_cast<const char*>(pCell);
      } else if (col.nType == REC_LONG) {
        LONG nValue = CellToLong(pCell);
        // A float column holds raw bits, which %d would print as an unrelated whole number.
        if (col.cSqltype - 'A' == SQLTYPE_REAL) {
          strNumber.Format("%f", static_cast<double>(FloatFromBits(nValue)));
        } else {
          strNumber.Format("%d", static_cast<int>(nValue));
        }
        strOut += strNumber;
      } else {
        strOut += "<...>";
      }
    }
  }
  return strOut;
}
