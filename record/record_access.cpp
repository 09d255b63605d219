// ZUtlRecord: reading and writing single cells.
#include "record/record_internal.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

// Setters release the old value by the column's cell type (ReleaseCell), not by the accessor's:
// through a REC_ANY column the old value is the caller's and is dropped, never freed.

LONG ZUtlRecord::GetLong(LONG nRow, LONG nCol) { return CellToLong(GetCell(nRow, nCol, REC_LONG)); }

void ZUtlRecord::SetLong(LONG nRow, LONG nCol, LONG nValue) {
  SetCell(nRow, nCol, REC_LONG, LongToCell(nValue));
}

const char* ZUtlRecord::GetStringPtr(LONG nRow, LONG nCol) {
  return static_cast<const char*>(GetCell(nRow, nCol, REC_STRING));
}

// The new value is made before the old one is released, and a setter handed the cell's own
// current value keeps it, so that neither frees what it is about to store.

void ZUtlRecord::SetString(LONG nRow, LONG nCol, const char* pszText) {
  LONG nIndex = GetCellIndex(nRow, nCol, REC_STRING, 1);
  void* pNew = nullptr;
  if (pszText != nullptr) AssignByteString(&pNew, 0, pszText, 1);
  ReleaseCell(nIndex);
  Slot(nIndex) = pNew;
}

void ZUtlRecord::SetSysStringBytes(LONG nRow, LONG nCol, char* pBytes) {
  LONG nIndex = GetCellIndex(nRow, nCol, REC_STRING, 1);
  if (Slot(nIndex) == pBytes) return;
  ReleaseCell(nIndex);
  Slot(nIndex) = pBytes;
}

char* ZUtlRecord::GetSysStringAndClear(LONG nRow, LONG nCol) {
  void*& slot = Slot(GetCellIndex(nRow, nCol, REC_STRING, 0));
  char* pBytes = static_cast<char*>(slot);
  slot = nullptr;
  return pBytes;
}

void ZUtlRecord::SetZBstr(LONG nRow, LONG nCol, char* pBstr, int bCopy) {
  LONG nIndex = GetCellIndex(nRow, nCol, REC_ZBSTR, 1);
  if (bCopy && pBstr != nullptr) {
    pBstr = ZBinSysAllocStringByteLen(pBstr, ZBinSysStringByteLen(pBstr));
  } else if (Slot(nIndex) == pBstr) {
    return;
  }
  ReleaseCell(nIndex);
  Slot(nIndex) = pBstr;
}

char* ZUtlRecord::GetZBstr(LONG nRow, LONG nCol, int bDetach) {
  void*& slot = Slot(GetCellIndex(nRow, nCol, REC_ZBSTR, 0));
  char* pBstr = static_cast<char*>(slot);
  if (bDetach) slot = nullptr;
  return pBstr;
}

void* ZUtlRecord::GetVoidPtr(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, REC_ANY); }

void ZUtlRecord::SetVoidPtr(LONG nRow, LONG nCol, void* pValue) {
  SetCell(nRow, nCol, REC_ANY, pValue);
}

ZUtlRecord* ZUtlRecord::GetRecordPtr(LONG nRow, LONG nCol) {
  void*& slot = Slot(GetCellIndex(nRow, nCol, REC_RECORD, 0));
  if (slot == nullptr) slot = new ZUtlRecord;
  return static_cast<ZUtlRecord*>(slot);
}
