// ZUtlRecord: columns, the cell grid and its growth, rows, names and cell ownership.
#include <cstdint>
#include <cstring>

#include "record/record_internal.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/ztext.h"

namespace {

const char kGetCellIndex[] = "ZUtlRecord::GetCellIndex";
const char kSetColType[] = "ZUtlRecord::SetColType";

// The cell type SetColType chooses for cell type 0, or 0 when the SQL type has none.
LONG DefaultCellType(LONG nSqltype) {
  switch (nSqltype) {
    case SQLTYPE_INT:
    case SQLTYPE_SMALLINT:
    case SQLTYPE_TINYINT:
    case SQLTYPE_REAL:
      return REC_LONG;
    case SQLTYPE_FLOAT:
    case SQLTYPE_CHAR:
    case SQLTYPE_VARCHAR:
    case SQLTYPE_TEXT:
    case SQLTYPE_DATETIME:
    case SQLTYPE_TEXT2:
    case SQLTYPE_DECIMAL:
    case SQLTYPE_CURRENCY:
      return REC_STRING;
    case SQLTYPE_RECORD:
      return REC_RECORD;
    case SQLTYPE_ANY:
      return REC_ANY;
    case SQLTYPE_BLOB:
      return REC_ZBSTR;
    default:
      return 0;
  }
}

// Whether cells of this type hold a text, record or byte string that the record frees or the
// image reads through the slot's pointer.
bool HoldsPointers(LONG nType) {
  const LONG nClass = nType & REC_CLASS_MASK;
  return nClass == REC_CLASS_STRING || nClass == REC_CLASS_RECORD || nClass == REC_CLASS_ZBSTR;
}

struct LayoutLetter {
  char chLetter;
  LONG nType;
  LONG nSqltype;
};

// Cell type and SQL type of a layout item by its (upper-cased) first letter.
const LayoutLetter kLayoutLetters[] = {
    {'B', REC_ZBSTR, SQLTYPE_BLOB},     {'C', REC_STRING, SQLTYPE_CURRENCY},
    {'F', REC_LONG, SQLTYPE_REAL},      {'G', REC_STRING, SQLTYPE_FLOAT},
    {'L', REC_LONG, SQLTYPE_INT},       {'R', REC_RECORD, SQLTYPE_RECORD},
    {'S', REC_STRING, SQLTYPE_VARCHAR}, {'T', REC_STRING, SQLTYPE_TEXT},
};

LayoutLetter LookUpLayoutLetter(unsigned int chLetter) {
  if (chLetter >= 'a' && chLetter <= 'z') chLetter -= 'a' - 'A';
  for (const LayoutLetter& letter : kLayoutLetters) {
    if (static_cast<unsigned int>(letter.chLetter) == chLetter) return letter;
  }
  return {0, REC_ANY, SQLTYPE_ANY};
}

// Blanks and control characters that separate layout items.
bool IsLayoutBlank(char ch) {
  unsigned char uch = static_cast<unsigned char>(ch);
  return uch >= 1 && uch <= 32;
}

}  // namespace

const char ZUtlRecord::m_szSqlServerTypeNames[kSqlTypeNameCount][10] = {
    "int",     "smallint", "tinyint",  "real", "float",   "float",  "char",
    "varchar", "text",     "datetime", "text", "decimal", "decimal"};
const char ZUtlRecord::m_szSqlServerNationalTypeNames[kSqlTypeNameCount][10] = {
    "int",      "smallint", "tinyint",  "real",  "float",   "float",  "nchar",
    "nvarchar", "ntext",    "datetime", "ntext", "decimal", "decimal"};
const char ZUtlRecord::m_szOracleTypeNames[kSqlTypeNameCount][10] = {
    "number",   "number", "number", "number", "number", "number", "varchar2",
    "varchar2", "clob",   "date",   "clob",   "number", "number"};
const char ZUtlRecord::m_szDb2TypeNames[kSqlTypeNameCount][20] = {
    "int",     "smallint", "smallint",  "real",      "double precision", "double precision",
    "varchar", "varchar",  "clob(1 g)", "timestamp", "clob(1 g)",        "decimal",
    "decimal"};

LONG UiFree(void** pp) {
  if (pp != nullptr && *pp != nullptr) {
    ZBinSysFreeString(static_cast<char*>(*pp));
    *pp = nullptr;
  }
  return 0;
}

int AssignByteString(void** ppSlot, LONG n, const char* pSrc, int bZero) {
  if (n == 0 && pSrc != nullptr) n = static_cast<LONG>(zstrlen(pSrc));
  if (*ppSlot != nullptr) UiFree(ppSlot);
  if (n < 0) return -1;
  char* pBuf = ZBinSysAllocStringByteLen(nullptr, static_cast<UINT>(n) + 2);
  if (pBuf == nullptr) return -1;
  if (pSrc != nullptr) {
    std::memcpy(pBuf, pSrc, static_cast<size_t>(n));
  } else if (bZero) {
    std::memset(pBuf, 0, static_cast<size_t>(n));
  }
  pBuf[n] = '\0';
  pBuf[n + 1] = '\0';
  *ppSlot = pBuf;
  return 0;
}

ZUtlRecord::ZUtlRecord()
    : m_pColumns(nullptr),
      m_nColAlloc(0),
      m_pCells(nullptr),
      m_pSortBuf(nullptr),
      m_pTableDef(nullptr),
      m_nRows(0),
      m_nCols(0) {
  m_szName[0] = '\0';
  CopyString(m_szRuntimeClass, "Record", sizeof(m_szRuntimeClass));
}

ZUtlRecord::~ZUtlRecord() {
  delete[] m_pSortBuf;
  Purge();
  delete[] m_pColumns;
  delete m_pCells;
}

void ZUtlRecord::SetName(const char* pszName) { CopyString(m_szName, pszName, sizeof(m_szName)); }

void ZUtlRecord::SetRuntimeClass(const char* pszClass) {
  CopyString(m_szRuntimeClass, pszClass, sizeof(m_szRuntimeClass));
}

int ZUtlRecord::CopyString(char* pDst, const char* pSrc, LONG nSize) {
  if (nSize <= 0) return 0;
  if (pSrc == nullptr) pSrc = "";
  LONG i = 0;
  for (; i < nSize - 1 && pSrc[i] != '\0'; ++i) pDst[i] = pSrc[i];
  pDst[i] = '\0';
  return pSrc[i] == '\0' ? 1 : 0;
}

int ZUtlRecord::IsValidType(LONG nType) const {
  return nType == REC_LONG || nType == REC_STRING || nType == REC_RECORD || nType == REC_ZBSTR ||
                 nType == REC_ANY
             ? 1
             : 0;
}

// ---- Columns --------------------------------------------------------------------------------

void ZUtlRecord::SetColType(LONG nCol, LONG nType, const char* pszName, LONG nSqltype,
                            const char* /*pszIgnored*/) {
  if (m_pCells == nullptr) m_pCells = new ZPtrArray;
  if (nCol < 0) ZThrowRecordError(kSetColType, kIllegalAccess);
  while (m_nCols < nCol) SetColType(m_nCols, REC_ANY, nullptr, SQLTYPE_INT, nullptr);
  if (nCol < m_nCols && m_pColumns[nCol].nType != REC_ANY) return;
  if (nType == 0) {
    nType = DefaultCellType(nSqltype);
    if (nType == 0) ZThrowRecordError(kSetColType, "Illegal Type");
  }
  // The one row's cell of an untyped column holds the caller's value; a cell type that frees
  // or reads its cells as pointers would free or read it.
  if (m_nRows >= 2 || (m_nRows == 1 && nCol < m_nCols && HoldsPointers(nType) && Slot(nCol))) {
    ZThrowRecordError(kSetColType, "Cells have data");
  }
  if (nSqltype < 0 || nSqltype > SQLTYPE_BLOB) {
    ZThrowRecordError(kSetColType, "nSqltype is invalid");
  }
  AllocColumn(nCol, 20);
  RecordColumn& col = m_pColumns[nCol];
  col.nType = nType;
  col.cSqltype = static_cast<char>(nSqltype + 'A');
  CopyString(col.szName, pszName != nullptr ? pszName : "Col", sizeof(col.szName));
  if (nCol >= m_nCols) {
    m_nCols = nCol + 1;
    // A one-row record gets the new column's slot now, so that every cell of an existing row
    // has a slot and the cell array always holds m_nRows * m_nCols of them.
    if (m_nRows > 0) m_pCells->SetSize(static_cast<INT_PTR>(m_nRows) * m_nCols, -1);
  }
}

void ZUtlRecord::AllocColumn(LONG nCol, LONG nExtra) {
  if (nCol < m_nColAlloc) return;
  LONG nAlloc = nCol + nExtra;
  RecordColumn* pColumns = new RecordColumn[nAlloc]();
  if (m_pColumns != nullptr) {
    std::memcpy(pColumns, m_pColumns, sizeof(RecordColumn) * static_cast<size_t>(m_nColAlloc));
  }
  delete[] m_pColumns;
  m_pColumns = pColumns;
  m_nColAlloc = nAlloc;
}

const RecordColumn& ZUtlRecord::ColumnAt(LONG nCol, const char* pszOperation) const {
  if (nCol < 0 || nCol >= m_nCols) ZThrowRecordError(pszOperation, kIllegalAccess);
  return m_pColumns[nCol];
}

void ZUtlRecord::GetColType(LONG nCol, LONG* pnType, const char** ppszName) const {
  const RecordColumn& col = ColumnAt(nCol, "ZUtlRecord::GetColType");
  if (pnType != nullptr) *pnType = col.nType;
  if (ppszName != nullptr) *ppszName = col.szName;
}

const char* ZUtlRecord::GetColName(LONG nCol) const {
  return ColumnAt(nCol, "ZUtlRecord::GetColName").szName;
}

LONG ZUtlRecord::GetColDataType(LONG nCol) const {
  return ColumnAt(nCol, "ZUtlRecord::GetColDataType").nType;
}

LONG ZUtlRecord::GetSqlDataType(LONG nCol) const {
  return ColumnAt(nCol, "ZUtlRecord::GetSqlDataType").cSqltype - 'A';
}

LONG ZUtlRecord::GetFieldCol(const char* pszName) const {
  if (pszName != nullptr) {
    for (LONG nCol = 0; nCol < m_nCols; ++nCol) {
      if (zstricmp(pszName, m_pColumns[nCol].szName) == 0) return nCol;
    }
  }
  ZThrowRecordError("ZUtlRecord::GetFieldCol", "Column not found");
}

// ---- Data dictionary ------------------------------------------------------------------------

void ZUtlRecord::SetTableDef(ZDdTable* pTable, int bReset) {
  m_pTableDef = pTable;
  if (!bReset) return;
  for (LONG nCol = 0; nCol < m_nCols; ++nCol) m_aFieldDefs.SetAtGrow(nCol, nullptr);
}

void ZUtlRecord::SetFieldDef(LONG nCol, ZDdField* pField) {
  if (nCol < 0) ZThrowRecordError("ZUtlRecord::SetFieldDef", kIllegalAccess);
  m_aFieldDefs.SetAtGrow(nCol, pField);
}

ZDdField* ZUtlRecord::GetFieldDef(LONG nCol) const {
  if (nCol < 0) ZThrowRecordError("ZUtlRecord::GetFieldDef", kIllegalAccess);
  if (nCol >= m_aFieldDefs.GetSize()) return nullptr;
  return static_cast<ZDdField*>(m_aFieldDefs[nCol]);
}

// ---- Cells ----------------------------------------------------------------------------------

LONG ZUtlRecord::GetCellIndex(LONG nRow, LONG nCol, LONG nType, int bCreate) {
  if (nCol < 0 || nCol >= m_nCols || nRow < 0 || (!bCreate && nRow >= m_nRows)) {
    ZThrowRecordError(kGetCellIndex, kIllegalAccess);
  }
  LONG nColType = m_pColumns[nCol].nType;
  if (nType != nColType && nColType != REC_ANY) ZThrowRecordError(kGetCellIndex, kIllegalAccess);
  // Slot indices are LONGs: a row whose slots would lie beyond that range cannot exist.
  int64_t nNeeded = static_cast<int64_t>(m_nCols) * (static_cast<int64_t>(nRow) + 1);
  if (nNeeded > INT32_MAX) ZThrowRecordError(kGetCellIndex, kIllegalAccess);
  LONG nIndex = nRow * m_nCols + nCol;
  if (bCreate && nIndex >= m_pCells->GetSize()) {
    if (nNeeded > m_pCells->GetSize()) m_pCells->SetSize(static_cast<INT_PTR>(nNeeded), -1);
    if (nRow >= m_nRows) m_nRows = nRow + 1;
  }
  return nIndex;
}

void ZUtlRecord::SetCell(LONG nRow, LONG nCol, LONG nType, void* p) {
  LONG nIndex = GetCellIndex(nRow, nCol, nType, 1);
  Slot(nIndex) = p;
}

void* ZUtlRecord::GetCell(LONG nRow, LONG nCol, LONG nType) {
  return Slot(GetCellIndex(nRow, nCol, nType, 0));
}

namespace {

// Nested records are deleted in a loop, not by a recursion as deep as the tree: while one
// deletion runs on this thread, the records that it releases wait in a list, linked through
// their table definition pointer (a record never dereferences it, and these are going away).
thread_local bool t_bDeletingRecords = false;
thread_local ZUtlRecord* t_pRecordsToDelete = nullptr;

void DeleteNestedRecord(ZUtlRecord* pRecord) {
  if (t_bDeletingRecords) {
    pRecord->SetTableDef(reinterpret_cast<ZDdTable*>(t_pRecordsToDelete), 0);
    t_pRecordsToDelete = pRecord;
    return;
  }
  t_bDeletingRecords = true;
  delete pRecord;
  while (t_pRecordsToDelete != nullptr) {
    ZUtlRecord* pNext = t_pRecordsToDelete;
    t_pRecordsToDelete = reinterpret_cast<ZUtlRecord*>(pNext->GetTableDef());
    pNext->SetTableDef(nullptr, 0);
    delete pNext;
  }
  t_bDeletingRecords = false;
}

// Frees what a slot of cell type nType owns and nulls it.
void ReleaseSlot(void*& slot, LONG nType) {
  if (slot == nullptr) return;
  switch (nType) {
    case REC_STRING:  // what UiFree does
    case REC_ZBSTR:
      ZBinSysFreeString(static_cast<char*>(slot));
      break;
    case REC_RECORD:
      DeleteNestedRecord(static_cast<ZUtlRecord*>(slot));
      break;
    default:  // REC_LONG values and REC_ANY pointers are not the record's to free
      break;
  }
  slot = nullptr;
}

}  // namespace

void ZUtlRecord::ReleaseCell(LONG nIndex) {
  ReleaseSlot(Slot(nIndex), m_pColumns[nIndex % m_nCols].nType);
}

void ZUtlRecord::ClearCell(LONG nIndex, int /*nIgnored*/) {
  ReleaseCell(nIndex);
  const RecordColumn& col = m_pColumns[nIndex % m_nCols];
  const char* pszCleared = nullptr;
  switch (col.cSqltype - 'A') {
    case SQLTYPE_FLOAT:
    case SQLTYPE_DECIMAL:
    case SQLTYPE_CURRENCY:
      pszCleared = "0";
      break;
    case SQLTYPE_DATETIME:
      pszCleared = "1753-01-01 00:00:00";
      break;
    default:
      break;
  }
  // Only a column that frees byte strings may receive one; in a REC_LONG or REC_ANY column
  // it would leak, in a REC_RECORD column it would be deleted as a record.
  if (pszCleared != nullptr && (col.nType == REC_STRING || col.nType == REC_ZBSTR)) {
    AssignByteString(&Slot(nIndex), 0, pszCleared, 1);
  }
}

void ZUtlRecord::ClearCell(LONG nRow, LONG nCol, int nIgnored) {
  LONG nIndex = GetCellIndex(nRow, nCol, ColumnAt(nCol, kGetCellIndex).nType, 1);
  ClearCell(nIndex, nIgnored);
}

// ---- Rows -----------------------------------------------------------------------------------

void ZUtlRecord::NewRow(LONG nRow) { GetCellIndex(nRow, 0, ColumnAt(0, kGetCellIndex).nType, 1); }

void ZUtlRecord::DeleteRow(LONG nRow) {
  if (nRow < 0 || nRow >= m_nRows) ZThrowRecordError("ZUtlRecord::DeleteRow", kIllegalAccess);
  LONG nFirst = nRow * m_nCols;
  for (LONG nIndex = nFirst + m_nCols - 1; nIndex >= nFirst; --nIndex) ReleaseCell(nIndex);
  m_pCells->RemoveAt(nFirst, m_nCols);
  --m_nRows;
}

void ZUtlRecord::Clear() {
  if (m_pCells == nullptr) return;
  // Row by row through the slots, without a division per cell. Slots exist only with columns.
  if (m_nCols <= 0) return;
  void** pSlot = m_pCells->GetData();
  const INT_PTR nSlots = m_pCells->GetSize();
  const INT_PTR nFullRows = nSlots / m_nCols;
  for (INT_PTR nRow = 0; nRow < nFullRows; ++nRow) {
    for (LONG nCol = 0; nCol < m_nCols; ++nCol, ++pSlot) {
      if (*pSlot == nullptr) continue;
      // Values and byte strings, nearly all of a table, are released here as ReleaseSlot
      // releases them.
      const LONG nType = m_pColumns[nCol].nType;
      if (nType == REC_STRING || nType == REC_ZBSTR) {
        ZBinSysFreeString(static_cast<char*>(*pSlot));
      } else if (nType == REC_RECORD) {
        ReleaseSlot(*pSlot, nType);
      }
      *pSlot = nullptr;
    }
  }
  // A row whose later columns' slots do not exist yet.
  for (LONG nCol = 0; nCol < nSlots % m_nCols; ++nCol, ++pSlot) {
    ReleaseSlot(*pSlot, m_pColumns[nCol].nType);
  }
}

void ZUtlRecord::Purge() {
  if (m_nRows <= 0) return;
  Clear();
  m_pCells->RemoveAll();
  m_nRows = 0;
}

void ZUtlRecord::RemoveAll(const char* pszName, const char* pszLayout) {
  delete[] m_pSortBuf;
  m_pSortBuf = nullptr;
  if (m_pCells != nullptr) {
    Purge();
  } else {
    m_pCells = new ZPtrArray;
  }
  delete[] m_pColumns;
  m_pColumns = nullptr;
  m_nCols = 0;
  m_nColAlloc = 0;
  m_pTableDef = nullptr;
  if (pszName != nullptr) SetName(pszName);
  if (pszLayout == nullptr) return;

  const char* p = pszLayout;
  for (LONG nCol = 0;; ++nCol) {
    while (IsLayoutBlank(*p)) p = zstrinc(p);
    if (*p == '\0') return;
    const char* pszSpec = p;
    while (*p != '\0' && *p != ',') p = zstrinc(p);
    LayoutLetter letter = {0, REC_ANY, SQLTYPE_ANY};
    const char* pszColName = pszSpec;
    if (pszSpec != p) {
      letter = LookUpLayoutLetter(zstrnextc(pszSpec));
      pszColName = zstrinc(pszSpec);
    }
    ZString strName(pszColName, static_cast<int>(p - pszColName));
    SetColType(nCol, letter.nType, strName, letter.nSqltype, nullptr);
    if (*p == '\0') return;
    ++p;  // past the comma
  }
}
