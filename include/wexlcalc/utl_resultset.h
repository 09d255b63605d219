// ZUtlResultset and ZUtlResultRow: reference-counted result sets of typed rows.
#ifndef WEXLCALC_UTL_RESULTSET_H_
#define WEXLCALC_UTL_RESULTSET_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

class ZUtlResultset;
// A blob object of the runtime library. Result sets pass it through and never touch its bytes.
class ZBlob;

// One cell: 8 bytes, all zero when empty (0, a null text, no nested set, 0.0).
//
// Column type letters, case-sensitive:
//   "l" long (lVal)      "s" text (pszVal, owned, made by MakeString, may be null)
//   "f" double (dblVal)  "d" DATE (dblVal)
//   "r" nested set (pRsVal, one counted reference, may be null)
//   "x" wildcard: each row takes, per column, the letter of the first value set into it.
union ZRecData {
  LONG lVal;
  char* pszVal;
  ZUtlResultset* pRsVal;
  double dblVal;
};
static_assert(sizeof(ZRecData) == 8, "a cell is 8 bytes");

// One row of a result set: a cell array and an optional row type string (a copy of the set's
// column type string in which each "x" is replaced by the letter first set into that column).
// An empty row type string counts as absent. A row's effective type string is its row type
// string when present, else the owning set's column type string (the `pszSetTypes` argument of
// the operations below); every cell is read, written, released and serialized by its letter
// there.
//
// Rows live inside their set's row table. The destructor releases nothing: the set calls
// Reset before it deletes a row.
class WEXL_API ZUtlResultRow {
 public:
  // nCols empty cells, no row type string.
  explicit ZUtlResultRow(LONG nCols);
  // Row type string MakeString(pszTypes); one empty cell per letter of that copy.
  // REQUIRES: pszTypes not null.
  ZUtlResultRow(LONG nCols, const char* pszTypes);
  // Deep copy of pSrc: texts copied, nested sets cloned; it shares nothing with pSrc.
  ZUtlResultRow(const ZUtlResultRow* pSrc, const char* pszSetTypes);
  virtual ~ZUtlResultRow();

  ZUtlResultRow(const ZUtlResultRow&) = delete;
  ZUtlResultRow& operator=(const ZUtlResultRow&) = delete;

  // The cell, when its effective letter equals chType; else throws "Invalid column data type."
  // from "ZUtlResultRow::GetCell". REQUIRES: 0 <= nCol < number of cells.
  ZRecData* GetCell(LONG nCol, char chType, const char* pszSetTypes);

  // Stores a value of letter chType: the long itself for "l", the text for "s", the nested set
  // for "r" (a reference is taken), a pointer to the double for "f" and "d". A null pValue
  // leaves the cell empty. The old content is released first; a wildcard position of the row
  // type string takes the letter chType. A letter outside l, s, f, d, r with a non-null value
  // throws "Unknown column data type." from "ZUtlResultset::SetCell" and leaves the cell empty.
  // REQUIRES: when the row has no row type string, chType is the set's letter for nCol.
  void SetCell(LONG nCol, char chType, void* pValue);

  // Releases every cell by its effective letter, frees the cells and the row type string.
  void Reset(const char* pszSetTypes);

  // A C-heap copy of pszText up to, not including, the first 0x01 or NUL, in a block of
  // length + 2 bytes; freed with DestroyString. REQUIRES: pszText not null.
  //   MakeString("ab\x01cd") -> "ab"
  static char* MakeString(const char* pszText);
  // Frees a MakeString copy; null is ignored.
  static void DestroyString(const char* pszText);

  // The row's part of a result set image (see doc/resultset-image.md): the row type string
  // field, then one field per letter of the effective type string. REQUIRES: the cursor has room
  // for GetSerializeByteCount bytes. An unknown letter throws "The given column type is unknown."
  // from "ZUtlResultRow::Serialize" (or "::GetSerializeByteCount").
  void Serialize(char*& pCursor, const char* pszSetTypes) const;
  LONG GetSerializeByteCount(const char* pszSetTypes) const;
  // Reads one row into a row that has one empty cell per set column and no row type string.
  // Reads nothing past the NUL that ends the image; a row that does not fit its image throws
  // "Illegal image" from "ZUtlResultset::Deserialize", an unknown letter "The given column type
  // is unknown." from "ZUtlResultRow::Deserialize". After an error the row holds what it read;
  // Reset releases it.
  void Deserialize(const char*& pCursor, const char* pszSetTypes);

  // Image fields. A long field is 8 letters "A" + 4 bits, most significant first:
  //   0 -> "AAAAAAAA", 7 -> "AAAAAAAH", 64 -> "AAAAAAEA", -1 -> "PPPPPPPP".
  // A pointer field is the low 32 bits of the value as a long field: a token, never an address
  // to follow. A string field is the text's bytes (up to 0x01 or NUL) and 0x01; null writes 0x01.
  static void WriteLong(char*& pCursor, LONG nValue);
  static void WritePtr(char*& pCursor, void* pValue);
  static void WriteString(char*& pCursor, const char* pszText);
  // Reading a field that the image's NUL cuts short throws "Illegal image" from
  // "ZUtlResultset::Deserialize" and leaves the cursor where it was. ReadPtr gives the 32-bit
  // token zero-extended.
  static LONG ReadLong(const char*& pCursor);
  static void* ReadPtr(const char*& pCursor);

 protected:
  // Releases the cell's content as a cell of letter chType, zeroes it, returns it.
  ZRecData* ResetCell(LONG nCol, char chType);

 private:
  friend class ZUtlResultset;
  friend class ZResultsetImageReader;  // resultset/resultset_image.cpp

  const char* RowTypes() const;
  const char* EffectiveTypes(const char* pszSetTypes) const;
  void DeserializeImpl(const char*& pCursor, const char* pEnd, const char* pszSetTypes, int nDepth);

  ZRecData* m_pRecData;
  char* m_pszRowTypes;
};

// A reference-counted table of rows whose columns are typed by one letter each (see ZRecData).
// Rows come into being when a cell at or beyond the row count is set. Not thread-safe: one
// thread uses a set, its rows and nested sets at a time; the reference count is plain.
//
// Every error is a ZErr with code ZErr::kRecordError. Nothing is rolled back: a failing call
// leaves what it had done so far.
class WEXL_API ZUtlResultset {
 public:
  // Non-zero selects the in-process image in SerializeAndPurge and Deserialize, and makes
  // GetBlob release blob carriers; exactly 1 makes SetBlob create them. 0 at load; set by
  // clients, read once per call.
  static LONG m_nInproc;

  // Empty set: no columns, no rows, reference count 1.
  ZUtlResultset();
  // Reference count 1, then Initialize(pszTypes, nCapacity).
  ZUtlResultset(const char* pszTypes, LONG nCapacity);
  virtual ~ZUtlResultset();  // Reset

  // CloneFrom is the deep copy; a member-wise copy would share owned storage.
  ZUtlResultset(const ZUtlResultset&) = delete;
  ZUtlResultset& operator=(const ZUtlResultset&) = delete;

  void AddRef();
  // Count - 1; at 0 the set deletes itself. REQUIRES: the set was created with new.
  void Release();
  LONG GetRefCount() const { return m_nRefCount; }

  // Reset, then columns from pszTypes (copied up to 0x01; one column per letter), no rows,
  // capacity max(nCapacity, 32). A null pszTypes leaves the set without columns.
  //   Initialize("lsx", 0) -> 3 columns, wildcard, capacity 32
  void Initialize(const char* pszTypes, LONG nCapacity);
  // Releases every row; the columns and the capacity stay. A destructor of a nested set that
  // this runs finds this set without rows; rows set meanwhile are released too.
  void Purge();
  // Purge, then the columns go too; the capacity stays.
  void Reset();

  LONG GetCount() const { return m_nCount; }
  LONG GetColCount() const { return m_nColCount; }
  // Slots of the row table (or of the next one made).
  LONG GetCapacity() const { return m_nCapacity; }
  // The set's letter for the column ("x" for a wildcard column whatever its rows hold); '\0'
  // outside 0..GetColCount()-1.
  char GetColDataType(LONG nCol) const;
  // The row's own type string, as its image carries it; null when the row has none (then its
  // cells follow the column type string) or outside 0..GetCount()-1. Borrowed.
  //   set "xx", SetLong(0, 0, 7) -> GetRowTypes(0) == "lx";  set "ls" -> GetRowTypes(0) == null
  const char* GetRowTypes(LONG nRow) const;

  // Reads. Outside the rows or columns: "The given row and column numbers are invalid." from
  // "ZUtlResultset::GetCell"; a cell of another letter (or an unset wildcard cell): "Invalid
  // column data type." from "ZUtlResultRow::GetCell". Texts and nested sets are borrowed, valid
  // until the cell is set again or the set is purged; GetRecordPtr takes no reference.
  LONG GetLong(LONG nRow, LONG nCol);
  const char* GetStringPtr(LONG nRow, LONG nCol);
  ZUtlResultset* GetRecordPtr(LONG nRow, LONG nCol);
  double GetDouble(LONG nRow, LONG nCol);
  DATE GetDate(LONG nRow, LONG nCol);

  // Writes. A row at or past the count adds rows up to it (the others stay empty). A negative
  // row or a column outside the set: "The given row and column numbers are invalid."; a column
  // whose letter is neither the setter's nor "x": "The given column type does not match with
  // the column type of the cell." (rows already added stay), both from "ZUtlResultset::SetCell".
  // A text is copied up to 0x01 (it may be the cell's own text, or part of it); null stores an
  // absent text. 0 stores an empty long cell.
  void SetLong(LONG nRow, LONG nCol, LONG nValue);
  void SetString(LONG nRow, LONG nCol, const char* pszValue);
  void SetDouble(LONG nRow, LONG nCol, double dblValue);
  void SetDate(LONG nRow, LONG nCol, DATE dtValue);

  // Moves the rows of pSrc into a new nested set held by the cell (an "r" or "x" column); pSrc
  // keeps its columns and reference count and has no rows afterwards, even when the cell
  // write fails (the rows are then released). REQUIRES: pSrc not null.
  void SetRecordAndPurge(LONG nRow, LONG nCol, ZUtlResultset* pSrc);

  // Blob carriers (the blob's bytes are never read or written; nFlags is unused). When
  // m_nInproc is exactly 1, SetBlob creates an empty carrier and stores its handle as decimal
  // text in the cell ("s" rules); otherwise it stores an absent text. GetBlob: a null pBlob
  // throws "Null blob object passed to the method." from "ZUtlResultset::GetBlob"; the cell is
  // read as "s"; when m_nInproc is non-zero and the text is the handle of a live carrier, that
  // carrier is destroyed (each carrier once). The cell keeps its text.
  void SetBlob(LONG nRow, LONG nCol, ZBlob* pBlob, int nFlags);
  void GetBlob(LONG nRow, LONG nCol, ZBlob* pBlob);

  // Makes this set a deep copy of pSrc (capacity at least 32); the reference count stays.
  // Cloning a set into itself changes nothing; pSrc may be one of this set's own nested sets.
  // REQUIRES: pSrc not null.
  void CloneFrom(const ZUtlResultset* pSrc);

  // Images (doc/resultset-image.md). Each returns a byte string that the caller owns and frees
  // with ZBinSysFreeString; the image ends at its NUL, the byte string may be longer.
  //
  // Serialize: the image "Head" ... "Tail"; the set is unchanged.
  //   set "ls", row (7, "ab") -> "HeadAAAAAAABls\x01\x01AAAAAAAHab\x01Tail"
  char* Serialize();
  // In in-process mode the in-process image "Inpr" ... "Tail", which takes the rows with it
  // (the set keeps its columns, has no rows); otherwise exactly Serialize.
  char* SerializeAndPurge();
  // Reads an image (or, in in-process mode, either form) from the start of pImage, which the
  // caller keeps. Never reads past pImage's NUL. A start other than "Head" (or "Inpr" in
  // in-process mode) throws "Illegal image" from "ZUtlResultset::Deserialize" and changes
  // nothing. Once the marker is accepted the set's former content is released (when the read is
  // over, so that the image may be one of the set's own texts); after a later
  // error it holds what was read so far (the rows before a failed row). An image that ends
  // early, lies about its counts, nests deeper than kMaxNesting or names no live in-process row
  // table also throws "Illegal image".
  void Deserialize(const char* pImage);
  // Size bound of the image, NUL included (Serialize allocates 64 bytes more). It stops at
  // 0x7FFFFFFF; Serialize throws std::bad_alloc for an image that its LONG size cannot hold.
  LONG GetSerializeByteCount() const;

  // Nested sets deeper than this are refused by Deserialize (a top-level set is depth 0).
  static constexpr int kMaxNesting = 256;

 protected:
  // Bounds and letter checks as the getters and setters above.
  ZRecData* GetCell(LONG nRow, LONG nCol, char chType);
  void SetCell(LONG nRow, LONG nCol, char chType, void* pValue);
  // Appends nRows empty rows, growing the table to count + nRows + capacity / 2 slots when full.
  void AddNewRows(LONG nRows);

 private:
  friend class ZUtlResultRow;
  friend class ZResultsetImageReader;  // resultset/resultset_image.cpp

  void SerializeImpl(char*& pCursor) const;
  void DeserializeImpl(const char*& pCursor, const char* pEnd, int nDepth, bool bInproc);
  void DeserializeRows(const char*& pCursor, const char* pEnd, int nDepth);
  void AdoptRows(ZUtlResultRow** ppRows, LONG nCount);
  char* SerializeInproc();

  char* m_pszColTypes;
  LONG m_nColCount;
  LONG m_nRefCount;
  ZUtlResultRow** m_ppRows;
  LONG m_nCount;
  LONG m_nCapacity;
  LONG m_bWildcard;
};

#endif  // WEXLCALC_UTL_RESULTSET_H_
