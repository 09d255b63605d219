// ZUtlRecord: reading and writing single cells.
#include <cfloat>
#include <cstdint>
#include <limits>
#include <new>

#include "record/record_internal.h"
#include "wexlcalc/ln_string.h"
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
  // Out of memory the cell keeps its old text: storing an empty cell instead would lose the
  // value without a word (a copy of a record would drop it).
  if (pszText != nullptr && AssignByteString(&pNew, 0, pszText, 1) < 0) throw std::bad_alloc();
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
    if (pBstr == nullptr) throw std::bad_alloc();  // the cell keeps its old bytes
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

// ---- Typed access ---------------------------------------------------------------------------

namespace {

const char kGetCellIndex[] = "ZUtlRecord::GetCellIndex";

// Raises pszMessage of pszOperation unless the column has SQL type nSqltype.
void RequireSqlType(const RecordColumn& col, LONG nSqltype, const char* pszOperation,
                    const char* pszMessage) {
  if (col.cSqltype - 'A' != nSqltype) ZThrowRecordError(pszOperation, pszMessage);
}

// A double narrowed to float; beyond the float range it becomes an infinity, as IEEE
// arithmetic has it, instead of an undefined conversion.
float NarrowToFloat(double dValue) {
  if (dValue > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (dValue < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(dValue);
}

// A whole number in a text cell: an optional '-' first, then blanks, then only digits,
// wrapping modulo 2^32. NULL, "" and "-" give 0.
LONG ParseCellLong(const char* pszText) {
  if (pszText == nullptr) return 0;
  const char* p = pszText;
  bool bNegative = *p == '-';
  if (bNegative) ++p;
  while (*p == ' ') ++p;
  uint32_t nValue = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      ZThrowRecordError("ZUtlRecord::GetLongVal", "Cell data can not be converted to long");
    }
    nValue = nValue * 10u + static_cast<uint32_t>(*p - '0');
  }
  return static_cast<LONG>(bNegative ? 0u - nValue : nValue);
}

}  // namespace

float ZUtlRecord::GetFloat(LONG nRow, LONG nCol) {
  LONG nBits = GetLong(nRow, nCol);
  RequireSqlType(m_pColumns[nCol], SQLTYPE_REAL, "ZUtlRecord::GetFloat",
                 "GetFloat() requires database type as float.");
  return FloatFromBits(nBits);
}

void ZUtlRecord::SetFloat(LONG nRow, LONG nCol, float fValue) {
  SetLong(nRow, nCol, FloatToBits(fValue));
  RequireSqlType(m_pColumns[nCol], SQLTYPE_REAL, "ZUtlRecord::SetFloat",
                 "SetFloat() requires database type as float.");
}

double ZUtlRecord::GetDouble(LONG nRow, LONG nCol) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_FLOAT, "ZUtlRecord::GetDouble",
                 "Getdouble() requires database type as double.");
  return UtlLnStringToDouble(GetStringPtr(nRow, nCol));
}

void ZUtlRecord::SetDouble(LONG nRow, LONG nCol, double dValue) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_FLOAT, "ZUtlRecord::SetDouble",
                 "SetDouble() requires database type as double.");
  SetString(nRow, nCol, UtlDoubleToLnString(dValue));
}

CY ZUtlRecord::GetCurrency(LONG nRow, LONG nCol) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_CURRENCY, "ZUtlRecord::GetCurrency",
                 "GetCurrency() requires database type as Currency.");
  return UtlLnStringToCurrency(GetStringPtr(nRow, nCol));
}

void ZUtlRecord::SetCurrency(LONG nRow, LONG nCol, CY cyValue) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_CURRENCY, "ZUtlRecord::SetCurrency",
                 "SetCurrency() requires database type as currency.");
  SetString(nRow, nCol, UtlCurrencyToLnString(cyValue));
}

DECIMAL ZUtlRecord::GetDecimal(LONG nRow, LONG nCol) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_DECIMAL, "ZUtlRecord::GetDecimal",
                 "GetDecimal() requires database type as Decimal.");
  return UtlLnStringToDecimal(GetStringPtr(nRow, nCol));
}

void ZUtlRecord::SetDecimal(LONG nRow, LONG nCol, DECIMAL decValue) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_DECIMAL, "ZUtlRecord::SetDecimal",
                 "SetDecimal() requires database type as Decimal.");
  SetString(nRow, nCol, UtlDecimalToLnString(decValue));
}

DATE ZUtlRecord::GetDate(LONG nRow, LONG nCol) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_DATETIME, "ZUtlRecord::GetDate",
                 "GetDate() requires database type as Date.");
  return UtlLnStringToDate(GetStringPtr(nRow, nCol));
}

void ZUtlRecord::SetDate(LONG nRow, LONG nCol, DATE dtValue) {
  RequireSqlType(ColumnAt(nCol, kGetCellIndex), SQLTYPE_DATETIME, "ZUtlRecord::SetDate",
                 "SetDate() requires database type as Date.");
  SetString(nRow, nCol, UtlDateToLnString(dtValue));
}

// ---- Conversion by cell type ----------------------------------------------------------------

LONG ZUtlRecord::GetLongVal(LONG nRow, LONG nCol) {
  LONG nType = ColumnAt(nCol, kGetCellIndex).nType;
  if (nType == REC_LONG) return GetLong(nRow, nCol);
  if (nType != REC_STRING) {
    ZThrowRecordError("ZUtlRecord::GetLongVal", "Cell data can not be converted to long");
  }
  return ParseCellLong(GetStringPtr(nRow, nCol));
}

void ZUtlRecord::GetStringVal(LONG nRow, LONG nCol, ZString& strOut) {
  const RecordColumn& col = ColumnAt(nCol, kGetCellIndex);
  if (col.nType == REC_LONG) {
    LONG nValue = GetLong(nRow, nCol);
    strOut = col.cSqltype - 'A' == SQLTYPE_REAL
                 ? UtlDoubleToLnString(static_cast<double>(FloatFromBits(nValue)))
                 : UtlLongToLnString(nValue);
  } else if (col.nType == REC_STRING) {
    strOut = GetStringPtr(nRow, nCol);
  } else {
    ZThrowRecordError("ZUtlRecord::GetStringVal", "Cell data can not be converted to string");
  }
}

void ZUtlRecord::SetStringVal(LONG nRow, LONG nCol, const char* pszText) {
  const RecordColumn& col = ColumnAt(nCol, kGetCellIndex);
  if (col.nType == REC_LONG) {
    LONG nValue = 0;
    if (pszText != nullptr) {
      nValue = col.cSqltype - 'A' == SQLTYPE_REAL
                   ? FloatToBits(NarrowToFloat(UtlLnStringToDouble(pszText)))
                   : UtlLnStringToLong(pszText);
    }
    SetLong(nRow, nCol, nValue);
  } else if (col.nType == REC_STRING) {
    SetString(nRow, nCol, pszText);
  } else {
    ZThrowRecordError("ZUtlRecord::SetStringVal", "Cell data can not be converted to string");
  }
}
