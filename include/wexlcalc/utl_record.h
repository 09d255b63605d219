// ZUtlRecord: a typed in-memory record table.
#ifndef WEXLCALC_UTL_RECORD_H_
#define WEXLCALC_UTL_RECORD_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zptrarray.h"
#include "wexlcalc/zstring.h"

// ---- Cell type codes ---------------------------------------------------------------------
// A column's cell type fixes what its slots hold and whether the record owns it. The image
// format looks only at the class, code & REC_CLASS_MASK.
constexpr LONG REC_CLASS_MASK = 0x3800;
constexpr LONG REC_CLASS_VALUE = 0x0800;
constexpr LONG REC_CLASS_STRING = 0x1000;
constexpr LONG REC_CLASS_RECORD = 0x1800;
constexpr LONG REC_CLASS_ZBSTR = 0x3000;

constexpr LONG REC_LONG = 0x0A04;    // 32-bit value in the slot (a long, or float bits)
constexpr LONG REC_STRING = 0x1000;  // string cell buffer, owned, freed with UiFree
constexpr LONG REC_RECORD = 0x1B00;  // nested ZUtlRecord, owned, deleted
constexpr LONG REC_ZBSTR = 0x3400;   // counted byte string, owned, freed with ZBinSysFreeString
constexpr LONG REC_ANY = 0x3800;     // caller's void*, never freed; also the access wildcard

// ---- SQL type codes ----------------------------------------------------------------------
// Stored in a column as code + 'A'. The comment gives the default cell type that SetColType
// chooses for cell type 0; 5 and 13 have none.
constexpr LONG SQLTYPE_INT = 0;        // REC_LONG
constexpr LONG SQLTYPE_SMALLINT = 1;   // REC_LONG
constexpr LONG SQLTYPE_TINYINT = 2;    // REC_LONG
constexpr LONG SQLTYPE_REAL = 3;       // REC_LONG, float bits (GetFloat / SetFloat)
constexpr LONG SQLTYPE_FLOAT = 4;      // REC_STRING, double as text (GetDouble / SetDouble)
constexpr LONG SQLTYPE_FLOAT2 = 5;     // none
constexpr LONG SQLTYPE_CHAR = 6;       // REC_STRING
constexpr LONG SQLTYPE_VARCHAR = 7;    // REC_STRING
constexpr LONG SQLTYPE_TEXT = 8;       // REC_STRING
constexpr LONG SQLTYPE_DATETIME = 9;   // REC_STRING, date as text (GetDate / SetDate)
constexpr LONG SQLTYPE_TEXT2 = 10;     // REC_STRING
constexpr LONG SQLTYPE_DECIMAL = 11;   // REC_STRING, DECIMAL as text (GetDecimal / SetDecimal)
constexpr LONG SQLTYPE_CURRENCY = 12;  // REC_STRING, CY as text (GetCurrency / SetCurrency)
constexpr LONG SQLTYPE_13 = 13;        // none
constexpr LONG SQLTYPE_RECORD = 14;    // REC_RECORD
constexpr LONG SQLTYPE_ANY = 15;       // REC_ANY
constexpr LONG SQLTYPE_BLOB = 16;      // REC_ZBSTR

// Number of SQL type codes that have a name in the dialect tables (codes 0 to 12).
constexpr int kSqlTypeNameCount = 13;

// Data-dictionary objects that callers attach to a record. The record keeps the pointers only:
// it never dereferences nor frees them.
class ZDdTable;
class ZDdField;

// One column descriptor. The record image carries cSqltype and szName together, as one text:
// the SQL type character followed by the name.
struct RecordColumn {
  LONG nType;       // cell type code
  char cSqltype;    // SQL type code + 'A'
  char szName[64];  // NUL-terminated, at most 63 characters
};

// Frees a byte string (a string cell) and nulls the pointer; null is ignored. Returns 0.
WEXL_API LONG UiFree(void** pp);

// One item of the record image (doc/record-image.md): the value of one cell slot, encoded by
// the class of nType. pSlot points at a pointer-sized cell slot; value items carry its low 32
// bits only.
// UiToImage returns the item's size (writing it only when pDst is not null), or -1 for a class
// outside the image format. REQUIRES: pDst has room for the item.
//   REC_LONG 5 -> 05 00 00 00;  REC_STRING "ab" -> 61 62 00;  REC_ZBSTR null -> 00 00 00 00
WEXL_API LONG UiToImage(unsigned char* pDst, LONG nType, LONG_PTR* pSlot);
// UiFromImage reads one item of at most nRemaining bytes and returns the bytes it took, or a
// negative number when the item cannot be read: a class outside the format, or an item that
// does not end within nRemaining (nothing is then stored). With pSlot null only the size is
// found; otherwise the new value belongs to the slot (a text already in the slot is freed,
// anything else is overwritten). A text's final 0x01 is dropped:
//   61 62 00 -> "ab", size 3;  61 01 00 -> "a", size 3;  61 62 (no NUL) -> -1
// A nested record that is not an image, or nests more than 256 deep, gives -1; an unreadable
// item inside it raises the reader's "Illegal Image format".
WEXL_API LONG UiFromImage(unsigned char* pSrc, LONG nRemaining, LONG nType, LONG_PTR* pSlot);

// A typed table: a name, a runtime class name, columns (cell type, SQL type, name) and a grid of
// cells stored row by row. A record can hold records in its cells, so one record can carry a
// tree of tables.
//
// Cell storage (for the members in the other record/*.cpp files):
//   - m_pCells holds one pointer-sized slot per cell, row-major: cell (r, c) is slot
//     r * m_nCols + c, and the array holds exactly m_nRows * m_nCols slots (columns added to a
//     one-row record get their slot at once). A NULL slot is an empty cell.
//   - REC_LONG slots hold the value itself: (void*)(LONG_PTR)value, read back as
//     (LONG)(LONG_PTR)slot (LongToCell / CellToLong). Floats are their 32 bits as a LONG.
//   - REC_STRING slots hold a byte string of n + 2 bytes: the text and two NULs (made by
//     AssignByteString in record/record_internal.h).
//   - Ownership follows the column's cell type, never the accessor used: ReleaseCell frees
//     REC_STRING, REC_ZBSTR and REC_RECORD slots and only forgets REC_LONG and REC_ANY ones.
//   - m_pColumns is allocated with new RecordColumn[m_nColAlloc] (delete[]); m_pSortBuf with
//     new LONG[] (delete[]); both may be NULL.
//
// Errors are ZErr (code ZErr::kRecordError) thrown by pointer; nothing is rolled back, and a
// failing call leaves what it had done so far. A record is used by one thread at a time.
class WEXL_API ZUtlRecord {
 public:
  // Empty name, runtime class "Record", no columns, no rows, no cell array.
  ZUtlRecord();
  // Releases every cell the record owns; leaves data-dictionary objects alone.
  virtual ~ZUtlRecord();

  // ---- Identity ----
  const char* GetName() const { return m_szName; }
  // Keeps at most 31 characters; a null text counts as the empty text.
  void SetName(const char* pszName);
  const char* GetRuntimeClass() const { return m_szRuntimeClass; }
  // Keeps at most 31 characters; a null text counts as the empty text.
  void SetRuntimeClass(const char* pszClass);
  LONG GetCount() const { return m_nRows; }
  LONG GetColCount() const { return m_nCols; }

  // ---- Columns ----
  // Defines column nCol. Columns below nCol that do not exist yet become REC_ANY columns of
  // SQL type 0 named "Col". An existing column is redefined only while it is REC_ANY; any other
  // existing column is left as it is, silently. nType 0 picks the default of nSqltype. pszName
  // NULL gives "Col"; at most 63 characters are kept. pszIgnored is never read.
  // Errors (operation "ZUtlRecord::SetColType"), in this order: "Illegal access" for a negative
  // nCol; "Illegal Type" (nType 0 and nSqltype 5, 13 or outside 0..16); "Cells have data" (two
  // rows or more, or one row whose cell in the untyped column nCol holds a value that a column
  // of the string, record or byte-string class would free or read); "nSqltype is invalid" (outside
  // 0..16). Gap columns stay defined on failure.
  void SetColType(LONG nCol, LONG nType, const char* pszName, LONG nSqltype,
                  const char* pszIgnored);
  // Either out pointer may be NULL. The name stays owned by the record.
  // The column getters fail with "Illegal access" outside 0..GetColCount() - 1.
  void GetColType(LONG nCol, LONG* pnType, const char** ppszName) const;
  const char* GetColName(LONG nCol) const;
  LONG GetColDataType(LONG nCol) const;  // cell type code
  LONG GetSqlDataType(LONG nCol) const;  // SQL type code
  // The first column whose name matches ignoring case; "Column not found" otherwise.
  LONG GetFieldCol(const char* pszName) const;

  // ---- Data dictionary (opaque, never owned) ----
  // bReset nulls the field definitions of every existing column.
  void SetTableDef(ZDdTable* pTable, int bReset);
  ZDdTable* GetTableDef() const { return m_pTableDef; }
  // Grows the list as needed. A negative nCol fails with "Illegal access".
  void SetFieldDef(LONG nCol, ZDdField* pField);
  // NULL at or beyond the list's end; a negative nCol fails with "Illegal access".
  ZDdField* GetFieldDef(LONG nCol) const;

  // ---- Rows ----
  // Makes rows 0..nRow exist (new ones empty). REQUIRES: at least one column, else
  // "Illegal access".
  void NewRow(LONG nRow);
  // Releases row nRow's cells and moves later rows up. A row outside 0..GetCount() - 1 fails
  // with "Illegal access" (operation "ZUtlRecord::DeleteRow") and changes nothing.
  void DeleteRow(LONG nRow);
  // Releases the cell (creating rows up to nRow) and stores its cleared value: "0" for SQL
  // types 4, 11 and 12, "1753-01-01 00:00:00" for 9, empty otherwise. Only REC_STRING and
  // REC_ZBSTR columns, which free such a text, receive one; others stay empty. nIgnored has no
  // effect.
  void ClearCell(LONG nRow, LONG nCol, int nIgnored);
  // Every cell released and NULL; rows and columns stay.
  void Clear();
  // Every cell released, no rows; columns stay.
  void Purge();
  // No rows, no columns, no table definition, no sort buffer; then the columns of pszLayout,
  // a comma-separated list of items "<letter><name>" (letters B C F G L R S T, either case;
  // any other letter or an empty item gives a REC_ANY column of SQL type 15):
  //   RemoveAll("T", "Lid,Sname,Gprice") -> long "id", varchar "name", double "price"
  // pszName NULL keeps the name; pszLayout NULL or empty leaves no columns.
  void RemoveAll(const char* pszName, const char* pszLayout);

  // ---- Plain cell access ----
  // Getters need the row to exist; setters create missing rows. Every access checks the row,
  // the column and the cell type (the column's own, or any when the column is REC_ANY) and fails
  // with "Illegal access" (operation "ZUtlRecord::GetCellIndex").
  LONG GetLong(LONG nRow, LONG nCol);
  void SetLong(LONG nRow, LONG nCol, LONG nValue);
  // Borrowed; NULL for an empty cell.
  const char* GetStringPtr(LONG nRow, LONG nCol);
  // Stores a copy of pszText; "" gives a non-NULL empty cell, NULL an empty cell. pszText may
  // be the cell's own current text. Out of memory: std::bad_alloc, and the cell keeps its text.
  void SetString(LONG nRow, LONG nCol, const char* pszText);
  // Takes ownership of pBytes (a byte string holding NUL-terminated text, or NULL); the cell's
  // own current string is kept as it is.
  void SetSysStringBytes(LONG nRow, LONG nCol, char* pBytes);
  // Hands the cell's string to the caller (free with ZBinSysFreeString or UiFree) and leaves
  // the cell NULL.
  char* GetSysStringAndClear(LONG nRow, LONG nCol);
  // bCopy: store a duplicate and leave pBstr with the caller (out of memory: std::bad_alloc,
  // and the cell keeps its value); otherwise take ownership of it (the cell's own current
  // value is kept as it is).
  void SetZBstr(LONG nRow, LONG nCol, char* pBstr, int bCopy);
  // Borrowed, unless bDetach: then the caller owns it (to free with ZBinSysFreeString) and the
  // cell becomes NULL.
  char* GetZBstr(LONG nRow, LONG nCol, int bDetach);
  // REC_ANY columns only. The record never frees these pointers.
  void* GetVoidPtr(LONG nRow, LONG nCol);
  void SetVoidPtr(LONG nRow, LONG nCol, void* pValue);
  // The nested record, created empty when the cell is empty; it stays owned by the cell.
  // The row must exist.
  ZUtlRecord* GetRecordPtr(LONG nRow, LONG nCol);

  // ---- Typed cell access ----
  // Each checks the column's SQL type and fails with its own message, e.g.
  // "ZUtlRecord::GetDouble" / "Getdouble() requires database type as double.". Values other
  // than floats are kept as locale-neutral text:
  //   SetDouble(0, c, 2.5)  -> cell text "2.5";  GetDouble(0, c) -> 2.5
  // Conversion errors (Utl* functions) pass through unchanged, before a setter touches the cell.
  // GetFloat and SetFloat access the cell first: SetFloat stores the bits, then fails when the
  // SQL type is not 3.
  float GetFloat(LONG nRow, LONG nCol);
  void SetFloat(LONG nRow, LONG nCol, float fValue);
  double GetDouble(LONG nRow, LONG nCol);
  void SetDouble(LONG nRow, LONG nCol, double dValue);
  CY GetCurrency(LONG nRow, LONG nCol);
  void SetCurrency(LONG nRow, LONG nCol, CY cyValue);
  DECIMAL GetDecimal(LONG nRow, LONG nCol);
  void SetDecimal(LONG nRow, LONG nCol, DECIMAL decValue);
  DATE GetDate(LONG nRow, LONG nCol);
  void SetDate(LONG nRow, LONG nCol, DATE dtValue);

  // ---- Conversion by the column's cell type (REC_LONG and REC_STRING columns only) ----
  // REC_LONG: the 32-bit value as is. REC_STRING: the text as a whole number, strictly:
  //   "42" -> 42;  "-42" -> -42;  "- 42" -> -42;  " 42" -> 42;  "" / empty cell -> 0;
  //   " -42", "42 ", "+42", "4.2" -> "Cell data can not be converted to long"
  LONG GetLongVal(LONG nRow, LONG nCol);
  // REC_LONG: the value as locale-neutral text (floats for SQL type 3); REC_STRING: the text.
  void GetStringVal(LONG nRow, LONG nCol, ZString& strOut);
  // REC_LONG: the text read as a long (or as a float for SQL type 3; NULL stores 0);
  // REC_STRING: SetString.
  void SetStringVal(LONG nRow, LONG nCol, const char* pszText);

  // ---- Copying, merging, printing ----
  // Makes this record a deep copy of pSrc (bMove 0), or takes over pSrc's columns and cells,
  // leaving pSrc with none (bMove non-zero). The name follows pSrc; the runtime class, the data
  // dictionary and the sort buffer stay. REC_ANY cells are not copied. NULL: RemoveAll(NULL,
  // NULL). pSrc == this: nothing. pSrc may be a record nested in this one.
  void FromUtlRecord(ZUtlRecord* pSrc, int bMove);
  // Copies or moves src into the nested record of cell (nRow, nCol), creating rows as needed.
  void SetRecord(LONG nRow, LONG nCol, ZUtlRecord& src, int bMove);
  // Copies or moves the nested record of cell (nRow, nCol) into dst; the row must exist.
  void GetRecord(LONG nRow, LONG nCol, ZUtlRecord& dst, int bMove);
  // Copies one cell by the cell type of src's column; a REC_ANY source changes nothing.
  void CopyCell(ZUtlRecord& src, LONG nSrcRow, LONG nSrcCol, LONG nDstRow, LONG nDstCol);
  // CopyCell of every column of src.
  void CopyRow(ZUtlRecord& src, LONG nSrcRow, LONG nDstRow);
  // Appends the rows of src (src may be this record: its rows are then doubled).
  void Append(ZUtlRecord& src);
  // Diagnostic text, lines separated by CR LF:
  //   "T, Record \r\nAid, Hname\r\n1, x\r\n-2, "
  ZString Print() const;

  // ---- Sorting ----
  // A key is a column index (low 16 bits) with SORT_* flags; keys are most significant first.
  static constexpr LONG SORT_COLUMN_MASK = 0x0000FFFF;
  static constexpr LONG SORT_DESCENDING = 0x01000000;
  static constexpr LONG SORT_CASE_SENSITIVE = 0x02000000;
  static constexpr LONG SORT_UNSIGNED = 0x04000000;
  static constexpr LONG SORT_FLAG_MASK = 0x07000000;

  // Only REC_LONG and REC_STRING columns can be keys. Rows whose keys are all equal keep their
  // order, or reverse it when the last key is descending.
  //
  // Sorts the rows in place, and with bRemoveDuplicates drops every row whose keys equal the
  // row kept before it (the first of each group of equal rows in the sorted order survives).
  // Returns the new row count. Errors (those of CompareRows) leave the record unchanged.
  LONG Sort(LONG* pKeys, LONG nKeys, int bRemoveDuplicates);
  // Sort with duplicates dropped; bKeepPreviousOrder puts the survivors back in their previous
  // order instead of key order:
  //   keys 3, 1, 3, 2 -> 1, 2, 3 (rows 1, 3, 0);  kept in previous order -> 3, 1, 2
  LONG RemoveDuplicates(LONG* pKeys, LONG nKeys, int bKeepPreviousOrder);
  // -1, 0 or 1 for row A against row B by the keys; with bTieBreak rows with equal keys order
  // by row number (A > B gives 1, else -1). A descending key reverses its result, and the last
  // key compared also reverses the tie-break. No keys: only the tie-break, rows unchecked.
  // Errors: "ZUtlRecord::CompareRows" / "Unsupported column type" for a key column of any
  // other cell type; "Illegal access" for a row or key column out of range.
  LONG CompareRows(LONG nRowA, LONG nRowB, LONG* pKeys, LONG nKeys, int bTieBreak);
  // Sorts nTags row numbers in place and returns how many are kept: pTags[0..kept-1] are the
  // kept rows in order, the rest the dropped ones, the first dropped last. Fewer than two tags:
  // nothing is compared. The record is not changed; on an error pTags is partly rewritten.
  //   values 3, 1, 3, 2; tags 0, 1, 2, 3 with duplicates dropped -> 3; tags 1, 3, 0, 2
  LONG TagSort(LONG* pTags, LONG nTags, LONG* pKeys, LONG nKeys, int bRemoveDuplicates);

  // ---- Image ----
  // pPos NULL: returns the image size. Otherwise writes the image at pPos, advances it and
  // returns 0.
  LONG SerializeToBuffer(unsigned char*& pPos) const;
  // A new byte string holding the image, or NULL when memory runs out. The caller frees it with
  // ZBinSysFreeString (or UiFree), or hands it to DeserializeAndFree, which frees it.
  char* Serialize() const;
  // Empties the record (as RemoveAll(NULL, NULL)) and rebuilds it from nRemaining bytes of an
  // image, of any version; decreases nRemaining by the bytes read. Returns 1 on success (also
  // for no image or fewer than 16 bytes: the record stays empty), 0 for a wrong magic number or
  // marker. Anything unreadable, or counts the bytes cannot hold, raises
  // "ZUtlRecord::LoadFromImage" / "Illegal Image format". After a failure the record holds what
  // was read; it may be cleared, filled again or destroyed. The image may be one of the record's
  // own byte strings: the cells it held are released once the read is over.
  int DeserializeImp(unsigned char* pImage, LONG& nRemaining);
  // DeserializeImp of a whole byte string (NULL: an empty record); 0 raises
  // "ZUtlRecord::Deserialize" / "Illegal image".
  void Deserialize(char* pImage);
  // As Deserialize; pImage is freed on every path, before any error reaches the caller.
  void DeserializeAndFree(char* pImage);

  // ---- SQL type names of codes 0..12 in four dialects (vocabulary only) ----
  static const char m_szSqlServerTypeNames[kSqlTypeNameCount][10];
  static const char m_szSqlServerNationalTypeNames[kSqlTypeNameCount][10];
  static const char m_szOracleTypeNames[kSqlTypeNameCount][10];
  static const char m_szDb2TypeNames[kSqlTypeNameCount][20];

 protected:
  // 1 for the five cell type codes, 0 otherwise.
  int IsValidType(LONG nType) const;
  // Releases the cell at slot nIndex and stores its cleared value (see the public ClearCell).
  void ClearCell(LONG nIndex, int nIgnored);
  // The slot index of a cell after the access checks; bCreate grows the rows up to nRow.
  LONG GetCellIndex(LONG nRow, LONG nCol, LONG nType, int bCreate);
  // Stores p without releasing the old content.
  void SetCell(LONG nRow, LONG nCol, LONG nType, void* p);
  void* GetCell(LONG nRow, LONG nCol, LONG nType);
  // Frees what the slot owns (by its column's cell type) and sets it to NULL.
  void ReleaseCell(LONG nIndex);
  // Copies at most nSize - 1 characters and terminates pDst; 1 when all fitted, 0 when cut.
  int CopyString(char* pDst, const char* pSrc, LONG nSize);

  static LONG CellToLong(void* pCell) {
    return static_cast<LONG>(reinterpret_cast<LONG_PTR>(pCell));
  }
  static void* LongToCell(LONG nValue) {
    return reinterpret_cast<void*>(static_cast<LONG_PTR>(nValue));
  }

  // Sort and RemoveDuplicates: TagSort of every row, then the dropped rows released and the
  // kept rows' slots moved into their places once. Cells are never copied.
  LONG SortImp(LONG* pKeys, LONG nKeys, int bRemoveDuplicates, int bKeepPreviousOrder);
  // Sifts pHeap[nNode] down a 1-based heap of nHeap row numbers (children of i at 2i and
  // 2i + 1) until no parent compares above its children, ties broken by row number. A node
  // outside 1..nHeap / 2 has no children in the heap: nothing is read or changed.
  void DownHeap(LONG* pHeap, LONG nHeap, LONG nNode, LONG* pKeys, LONG nKeys);

  // Image helpers. AddToImage: pPos NULL returns the item's size, otherwise writes it, advances
  // pPos and returns 0 ("Conversion Error" for a class outside the format). LoadFromImage reads
  // one item, advances pPos, decreases nRemaining and returns the value ("Illegal Image format"
  // when the item cannot be read).
  LONG AddToImage(unsigned char*& pPos, LONG nType, void* pValue) const;
  void* LoadFromImage(unsigned char*& pPos, LONG& nRemaining, LONG nType);

 private:
  // The image reader (record/record_image.cpp) fills the columns and cells it reads.
  friend class ZRecordImageReader;

  ZUtlRecord(const ZUtlRecord&) = delete;
  ZUtlRecord& operator=(const ZUtlRecord&) = delete;

  // Makes room for descriptor nCol: when full, grows to nCol + nExtra descriptors.
  void AllocColumn(LONG nCol, LONG nExtra);
  // The descriptor of column nCol; "Illegal access" from pszOperation outside 0..m_nCols - 1.
  const RecordColumn& ColumnAt(LONG nCol, const char* pszOperation) const;
  // FromUtlRecord's two halves. CopyFrom makes this record's columns and cells a deep copy of
  // src's; TakeOver moves src's columns and cells into this record (releasing its own) and
  // leaves src without any.
  void CopyFrom(ZUtlRecord& src);
  void TakeOver(ZUtlRecord& src);
  // DeserializeImp's two halves, each advancing pPos and decreasing nRemaining by what it
  // reads. ReadColumns reads the names, SQL types and cell types of nCols columns (an image of
  // nVersion, pszTypeLetters its type-letter text) into the column table without counting them;
  // ReadCells sets the counts and reads the cells of nRows rows.
  void ReadColumns(unsigned char*& pPos, LONG& nRemaining, LONG nVersion, LONG nCols,
                   const char* pszTypeLetters);
  void ReadCells(unsigned char*& pPos, LONG& nRemaining, LONG nRows, LONG nCols);
  // The slot at a valid index.
  void*& Slot(LONG nIndex) { return (*m_pCells)[nIndex]; }

  RecordColumn* m_pColumns;  // owned; NULL while no column was ever defined
  LONG m_nColAlloc;          // descriptors m_pColumns has room for
  ZPtrArray* m_pCells;       // owned; NULL before the first column definition
  char m_szName[32];
  char m_szRuntimeClass[32];
  LONG* m_pSortBuf;        // heap sort work buffer, owned; NULL outside a sort
  ZDdTable* m_pTableDef;   // not owned
  ZPtrArray m_aFieldDefs;  // ZDdField* by column, not owned
  LONG m_nRows;
  LONG m_nCols;
};

#endif  // WEXLCALC_UTL_RECORD_H_
