// The record image: writing a record tree as one flat block and reading it back. The layout is
// described in doc/record-image.md.
//
// The reader is fed images from other modules and processes, so it trusts no count: every item
// is bounded by the bytes that remain, and row and column counts are checked against what
// those bytes can hold before anything is allocated for them.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "record/record_image_internal.h"
#include "record/record_internal.h"
#include "runtime/image_cursor_internal.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/ztext.h"

namespace {

constexpr LONG kImageMagic = 0x4F723419;
constexpr LONG kImageVersion = 3;
const char kBeginMarker[] = "BeginRecord";
const char kEndMarker[] = "EndRecord";

// Records nested below the one being written, per thread: the writer's recursion runs through
// UiToImage, which has no room for more. The readers refuse an image nested deeper than
// kMaxNesting, so the writer refuses to make one (and its recursion stays as shallow as the
// reader's).
thread_local wexlcalc_image::NestingGuard t_writeNesting(-1);

class WriteNestingScope {
 public:
  WriteNestingScope() {
    if (!t_writeNesting.Enter()) {
      ZThrowRecordError("ZUtlRecord::Serialize", "Records nested too deeply for an image");
    }
  }
  ~WriteNestingScope() { t_writeNesting.Leave(); }
  WriteNestingScope(const WriteNestingScope&) = delete;
  WriteNestingScope& operator=(const WriteNestingScope&) = delete;
};

// Spelled out byte by byte, which compilers turn into one load or store on little-endian hosts.
void PutValue(unsigned char* p, LONG nValue) {
  const ULONG u = static_cast<ULONG>(nValue);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

LONG GetValue(const unsigned char* p) {
  return static_cast<LONG>(static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                           (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24));
}

[[noreturn]] void ThrowIllegalFormat() {
  ZThrowRecordError("ZUtlRecord::LoadFromImage", "Illegal Image format");
}

[[noreturn]] void ThrowConversionError() {
  ZThrowRecordError("ZUtlRecord::AddToImage", "Conversion Error");
}

// ---- Value and text items ----
// The rules of the two items nearly every cell is, written once: UiToImage and UiFromImage use
// them, and so do the record's own loops over its cells, which inline them.

// The text of a string cell; a null cell is written as the empty text.
inline const char* CellText(const void* pCell) {
  return pCell != nullptr ? static_cast<const char*>(pCell) : "";
}

// The size of the text item of pszText: its bytes and the NUL.
inline size_t TextItemSize(const char* pszText) { return std::strlen(pszText) + 1; }

// The size of the text item at pSrc, its NUL included, or 0 when no NUL lies within the nLeft
// bytes: a text must end before the image does.
inline size_t TextItemSize(const unsigned char* pSrc, size_t nLeft) {
  const void* pNul = nLeft > 0 ? std::memchr(pSrc, 0, nLeft) : nullptr;
  return pNul != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(pNul) - pSrc) + 1
                         : 0;
}

// Makes *ppSlot the string cell of the n-byte text item at pSrc (n from TextItemSize; nLeft
// bytes can be read at pSrc): what AssignByteString makes of the n bytes, except that a text
// ending in 0x01 loses that character. Returns false when memory ran out (the slot is then
// NULL).
inline bool GetTextCell(void** ppSlot, const unsigned char* pSrc, size_t n, size_t nLeft) {
  const char* pBytes = reinterpret_cast<const char*>(pSrc);
  if (nLeft - n >= 2) {
    // The two bytes that follow are copied along and overwritten with the cell's two NULs:
    // one copy into the new buffer instead of clearing it first.
    if (*ppSlot != nullptr) UiFree(ppSlot);
    char* pCell = ZBinSysAllocStringByteLen(pBytes, static_cast<UINT>(n) + 2);
    if (pCell == nullptr) return false;
    pCell[n] = '\0';
    pCell[n + 1] = '\0';
    *ppSlot = pCell;
  } else if (AssignByteString(ppSlot, static_cast<LONG>(n), pBytes, 0) < 0) {
    return false;
  }
  char* pszText = static_cast<char*>(*ppSlot);
  if (n >= 2 && pszText[n - 2] == '\x01') pszText[n - 2] = '\0';
  return true;
}

// A text item of the image's head or column table, read in place: its characters before the
// NUL, less a last 0x01 (which a string cell loses too).
struct ImageText {
  const char* p;
  size_t n;
  char At(size_t i) const { return i < n ? p[i] : '\0'; }
  bool EqualsNoCase(const char* psz) const {
    for (size_t i = 0; i < n; ++i) {
      if (psz[i] == '\0' || AsciiLower(p[i]) != AsciiLower(psz[i])) return false;
    }
    return psz[n] == '\0';
  }
  // Copies at most nSize - 1 characters and terminates pDst, as CopyString does.
  void CopyTo(char* pDst, size_t nSize) const {
    const size_t nCopy = n < nSize - 1 ? n : nSize - 1;
    std::memcpy(pDst, p, nCopy);
    pDst[nCopy] = '\0';
  }
  static char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
};

// Magic, "BeginRecord", three values, three empty texts and "EndRecord".
constexpr int64_t kMinImageSize = 4 + 12 + 3 * 4 + 3 + 10;

// The fewest bytes a cell of this type takes in an image written by any writer; bounds the row
// count before the cells are read.
int64_t MinItemSize(LONG nType) {
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
    case REC_CLASS_ZBSTR:
      return 4;
    case REC_CLASS_RECORD:
      return kMinImageSize;
    default:  // a text, or a class that fails when read
      return 1;
  }
}

// The record frees the cells of the valid owning codes only; a cell read under any other code
// of an owning class would leak.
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

bool IsValueClass(LONG nType) {
  const LONG nClass = nType & REC_CLASS_MASK;
  return nClass == REC_CLASS_VALUE || nClass == REC_ANY;
}

// Any item but a value or a text, through UiToImage: its size, written at pDest when given.
LONG OtherItem(unsigned char* pDest, LONG nType, void* pCell) {
  LONG_PTR nSlot = reinterpret_cast<LONG_PTR>(pCell);
  const LONG nSize = UiToImage(pDest, nType, &nSlot);
  if (nSize < 0) ThrowConversionError();
  return nSize;
}

// Copies the n bytes at pSrc to pDest and returns the end. A cell's text is short and of a
// length that varies: up to 32 bytes it is moved as two loads and two stores of one fixed size
// that overlap in the middle, in place of a call that sorts the length out again.
inline unsigned char* CopyItem(unsigned char* pDest, const char* pSrc, size_t n) {
  if (n >= 16 && n <= 32) {
    unsigned char aFirst[16];
    unsigned char aLast[16];
    std::memcpy(aFirst, pSrc, 16);
    std::memcpy(aLast, pSrc + n - 16, 16);
    std::memcpy(pDest, aFirst, 16);
    std::memcpy(pDest + n - 16, aLast, 16);
  } else if (n >= 8 && n < 16) {
    uint64_t nFirst;
    uint64_t nLast;
    std::memcpy(&nFirst, pSrc, 8);
    std::memcpy(&nLast, pSrc + n - 8, 8);
    std::memcpy(pDest, &nFirst, 8);
    std::memcpy(pDest + n - 8, &nLast, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t nFirst;
    uint32_t nLast;
    std::memcpy(&nFirst, pSrc, 4);
    std::memcpy(&nLast, pSrc + n - 4, 4);
    std::memcpy(pDest, &nFirst, 4);
    std::memcpy(pDest + n - 4, &nLast, 4);
  } else if (n > 0 && n < 4) {
    // Bytes 0, n / 2 and n - 1 cover 1 to 3 bytes.
    const char c0 = pSrc[0];
    const char cMid = pSrc[n / 2];
    const char cLast = pSrc[n - 1];
    pDest[0] = static_cast<unsigned char>(c0);
    pDest[n / 2] = static_cast<unsigned char>(cMid);
    pDest[n - 1] = static_cast<unsigned char>(cLast);
  } else if (n > 32) {
    std::memcpy(pDest, pSrc, n);
  }
  return pDest + n;
}

// The bytes that the cells take in the image: nRows rows of nCols slots from pSlot.
int64_t MeasureCells(void* const* pSlot, LONG nRows, LONG nCols, const RecordColumn* pColumns) {
  int64_t nTotal = 0;
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (LONG nCol = 0; nCol < nCols; ++nCol, ++pSlot) {
      const LONG nType = pColumns[nCol].nType;
      if (IsValueClass(nType)) {
        nTotal += 4;
      } else if ((nType & REC_CLASS_MASK) == REC_CLASS_STRING) {
        nTotal += static_cast<int64_t>(TextItemSize(CellText(*pSlot)));
      } else {
        nTotal += OtherItem(nullptr, nType, *pSlot);
      }
    }
    if (nTotal > LONG_MAX) ThrowConversionError();
  }
  return nTotal;
}

// Writes the cells measured by MeasureCells at pDest; returns the end.
unsigned char* WriteCells(unsigned char* pDest, void* const* pSlot, LONG nRows, LONG nCols,
                          const RecordColumn* pColumns) {
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (LONG nCol = 0; nCol < nCols; ++nCol, ++pSlot) {
      const LONG nType = pColumns[nCol].nType;
      if (IsValueClass(nType)) {
        PutValue(pDest, static_cast<LONG>(reinterpret_cast<LONG_PTR>(*pSlot)));
        pDest += 4;
      } else if ((nType & REC_CLASS_MASK) == REC_CLASS_STRING) {
        const char* pszText = CellText(*pSlot);
        pDest = CopyItem(pDest, pszText, TextItemSize(pszText));
      } else {
        pDest += OtherItem(pDest, nType, *pSlot);
      }
    }
  }
  return pDest;
}

}  // namespace

LONG UiToImage(unsigned char* pDest, LONG nType, LONG_PTR* pSlot) {
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      if (pDest != nullptr) PutValue(pDest, static_cast<LONG>(*pSlot));
      return 4;
    case REC_CLASS_STRING: {
      const char* pszText = CellText(reinterpret_cast<const void*>(*pSlot));
      const size_t nSize = TextItemSize(pszText);
      if (nSize > static_cast<size_t>(LONG_MAX)) return -1;
      if (pDest != nullptr) CopyItem(pDest, pszText, nSize);
      return static_cast<LONG>(nSize);
    }
    case REC_CLASS_RECORD: {
      const ZUtlRecord empty;
      const ZUtlRecord* pRecord =
          *pSlot != 0 ? reinterpret_cast<const ZUtlRecord*>(*pSlot) : &empty;
      unsigned char* pPos = pDest;
      const LONG nSize = pRecord->SerializeToBuffer(pPos);
      return pDest == nullptr ? nSize : static_cast<LONG>(pPos - pDest);
    }
    case REC_CLASS_ZBSTR: {
      const char* pBytes = reinterpret_cast<const char*>(*pSlot);
      const UINT n = ZBinSysStringByteLen(pBytes);
      if (n > static_cast<UINT>(LONG_MAX - 4)) return -1;
      if (pDest != nullptr) {
        PutValue(pDest, static_cast<LONG>(n));
        if (n > 0) std::memcpy(pDest + 4, pBytes, n);
      }
      return static_cast<LONG>(n) + 4;
    }
    default:
      return -1;
  }
}

LONG ZUtlRecord::AddToImage(unsigned char*& pPos, LONG nType, void* pValue) const {
  const LONG nSize = UiToImage(pPos, nType, static_cast<LONG_PTR*>(pValue));
  if (nSize < 0) ThrowConversionError();
  if (pPos == nullptr) return nSize;
  pPos += nSize;
  return 0;
}

void* ZUtlRecord::LoadFromImage(unsigned char*& pPos, LONG& nRemaining, LONG nType) {
  LONG_PTR nValue = 0;
  const LONG nSize = UiFromImage(pPos, nRemaining, nType, &nValue);
  if (nSize < 0) ThrowIllegalFormat();
  pPos += nSize;
  nRemaining -= nSize;
  return reinterpret_cast<void*>(nValue);
}

LONG ZUtlRecord::SerializeToBuffer(unsigned char*& pPos) const {
  const WriteNestingScope nesting;
  // Measuring sums the item sizes; writing advances pPos and every item counts 0.
  int64_t nTotal = 0;
  auto add = [&](LONG nType, const void* pCell) {
    LONG_PTR nSlot = reinterpret_cast<LONG_PTR>(pCell);
    nTotal += AddToImage(pPos, nType, &nSlot);
    if (nTotal > LONG_MAX) ThrowConversionError();
  };
  auto addValue = [&](LONG nValue) { add(REC_LONG, LongToCell(nValue)); };
  auto addText = [&](const char* pszText) { add(REC_STRING, pszText); };

  addValue(kImageMagic);
  addText(kBeginMarker);
  addValue(kImageVersion);
  addValue(m_nRows);
  addValue(m_nCols);
  addText(m_szName);
  addText(m_szRuntimeClass);
  addText("");  // type letters: only versions below 3 use them
  for (LONG nCol = 0; nCol < m_nCols; ++nCol) {
    // The SQL type character and the name form one text.
    const RecordColumn& column = m_pColumns[nCol];
    char szText[1 + sizeof column.szName];
    szText[0] = column.cSqltype;
    const size_t nName = strnlen(column.szName, sizeof column.szName - 1);
    std::memcpy(szText + 1, column.szName, nName);
    szText[1 + nName] = '\0';
    addText(szText);
  }
  for (LONG nCol = 0; nCol < m_nCols; ++nCol) {
    // The reader refuses the cells of a code that the record would not free; so does this.
    if (m_nRows > 0 && !IsReadableCellType(m_pColumns[nCol].nType)) ThrowConversionError();
    addValue(m_pColumns[nCol].nType);
  }
  // The cells, nearly all of the image, in loops of their own: the bytes they store cannot be
  // taken for the record's fields, which are then not read again for every cell.
  void* const* pSlots = m_nRows > 0 ? m_pCells->GetData() : nullptr;
  if (pPos == nullptr) {
    nTotal += MeasureCells(pSlots, m_nRows, m_nCols, m_pColumns);
    if (nTotal > LONG_MAX) ThrowConversionError();
  } else {
    pPos = WriteCells(pPos, pSlots, m_nRows, m_nCols, m_pColumns);
  }
  addText(kEndMarker);
  return static_cast<LONG>(nTotal);
}

char* ZUtlRecord::Serialize() const {
  unsigned char* pPos = nullptr;
  const LONG nSize = SerializeToBuffer(pPos);
  char* pImage = ZBinSysAllocStringByteLen(nullptr, static_cast<UINT>(nSize));
  if (pImage == nullptr) return nullptr;
  pPos = reinterpret_cast<unsigned char*>(pImage);
  try {
    SerializeToBuffer(pPos);
  } catch (...) {
    ZBinSysFreeString(pImage);
    throw;
  }
  return pImage;
}

// ---- Reading ----

// One read of a record image: every item is bounded by the cursor's end, every row count by the
// bytes the whole read has not claimed yet, and nested records by the cursor's one nesting
// guard. A failed item leaves the cursor at its start, and a failed nested record at the start of
// its item in the record around it, so that the position tells where reading stopped.
class ZRecordImageReader {
 public:
  ZRecordImageReader(const unsigned char* pStart, const unsigned char* pEnd)
      : m_cursor(pStart, pEnd) {}
  const unsigned char* Position() const { return m_cursor.p; }

  // DeserializeImp: 1, or 0 for a wrong magic number or marker.
  int ReadRecord(ZUtlRecord& record);
  // Moves the rows and columns of record into held, an empty record, leaving record empty.
  static void MoveContent(ZUtlRecord& record, ZUtlRecord& held);
  void ReadColumns(ZUtlRecord& record, LONG nVersion, LONG nCols, const ImageText& letters);
  void ReadCells(ZUtlRecord& record, LONG nRows, LONG nCols);
  // One item of the class of nType, stored in *pSlot when given (a record is read and dropped
  // without one); false when it cannot be read. A nested record's errors are raised.
  bool ReadItem(LONG nType, LONG_PTR* pSlot);

 private:
  LONG Value() {
    if (m_cursor.Left() < 4) ThrowIllegalFormat();
    const LONG nValue = GetValue(m_cursor.p);
    m_cursor.p += 4;
    return nValue;
  }
  ImageText Text() {
    const size_t n = TextItemSize(m_cursor.p, m_cursor.Left());
    if (n == 0) ThrowIllegalFormat();
    ImageText text{reinterpret_cast<const char*>(m_cursor.p), n - 1};
    if (text.n > 0 && text.p[text.n - 1] == '\x01') --text.n;
    m_cursor.p += n;
    return text;
  }
  bool ReadNested(LONG_PTR* pSlot);

  wexlcalc_image::ImageCursor<unsigned char> m_cursor;
};

int ZRecordImageReader::ReadRecord(ZUtlRecord& record) {
  record.RemoveAll(nullptr, nullptr);
  if (m_cursor.Left() < 16) return 1;
  if (Value() != kImageMagic) return 0;
  if (!Text().EqualsNoCase(kBeginMarker)) return 0;
  const LONG nVersion = Value();
  const LONG nRows = Value();
  const LONG nCols = Value();
  // Each column takes at least a text and a value; rows need columns to hold anything.
  if (nRows < 0 || nCols < 0 || (nRows > 0 && nCols == 0) ||
      static_cast<uint64_t>(nCols) * 5 > m_cursor.Left()) {
    ThrowIllegalFormat();
  }
  Text().CopyTo(record.m_szName, sizeof record.m_szName);
  Text().CopyTo(record.m_szRuntimeClass, sizeof record.m_szRuntimeClass);
  const ImageText letters = Text();
  if (nVersion <= 2 && letters.n < static_cast<size_t>(nCols)) ThrowIllegalFormat();
  ReadColumns(record, nVersion, nCols, letters);
  ReadCells(record, nRows, nCols);
  return Text().EqualsNoCase(kEndMarker) ? 1 : 0;
}

void ZRecordImageReader::ReadColumns(ZUtlRecord& record, LONG nVersion, LONG nCols,
                                     const ImageText& letters) {
  record.AllocColumn(nCols, 0);
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    RecordColumn& column = record.m_pColumns[nCol];
    const ImageText text = Text();
    if (nVersion > 2) {
      // The SQL type character, then the name: as many characters as a column keeps (63),
      // so that every name written reads back whole.
      column.cSqltype = text.At(0);
      column.szName[0] = '\0';
      if (column.cSqltype != '\0') {
        ImageText{text.p + 1, text.n - 1}.CopyTo(column.szName, sizeof column.szName);
      }
    } else {
      column.cSqltype = static_cast<char>(letters.p[nCol] - 9);
      text.CopyTo(column.szName, sizeof column.szName);
    }
  }
  if (nVersion == 2) {
    for (LONG nCol = 0; nCol < nCols; ++nCol) Text();
  }
  for (LONG nCol = 0; nCol < nCols; ++nCol) record.m_pColumns[nCol].nType = Value();
}

void ZRecordImageReader::ReadCells(ZUtlRecord& record, LONG nRows, LONG nCols) {
  const RecordColumn* pColumns = record.m_pColumns;
  int64_t nRowBytes = 0;
  for (LONG nCol = 0; nCol < nCols; ++nCol) nRowBytes += MinItemSize(pColumns[nCol].nType);
  if (nRows > 0 && m_cursor.ClaimRows(nRows, nRowBytes) < nRows) ThrowIllegalFormat();

  // The counts are set before the cells are read, so that whatever was read before a failure
  // belongs to the record and is released with it.
  record.m_nCols = nCols;
  const LONG nCells = nRows * nCols;  // fits: at least one byte each
  record.m_pCells->SetSize(nCells, -1);
  record.m_nRows = nRows;
  // Values and texts, nearly all of a table, are read here with the item readers inline; the
  // other classes go through ReadItem.
  enum CellKind : unsigned char { kText, kValue, kOther };
  struct CellPlan {
    CellKind kind;
    LONG nType;
  };
  std::vector<CellPlan> plans(static_cast<size_t>(nCols));
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    const LONG nType = pColumns[nCol].nType;
    plans[static_cast<size_t>(nCol)] = {nType == REC_STRING   ? kText
                                        : IsValueClass(nType) ? kValue
                                                              : kOther,
                                        nType};
  }
  wexlcalc_image::ImageCursor<unsigned char>::Local cursor(m_cursor);
  void** pSlot = nCells > 0 ? record.m_pCells->GetData() : nullptr;
  const CellPlan* const pPlansEnd = plans.data() + plans.size();
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (const CellPlan* pPlan = plans.data(); pPlan != pPlansEnd; ++pPlan, ++pSlot) {
      if (pPlan->kind == kText) {
        const size_t nLeft = cursor.Left();
        const size_t n = TextItemSize(cursor.p, nLeft);
        if (n == 0 || !GetTextCell(pSlot, cursor.p, n, nLeft)) ThrowIllegalFormat();
        cursor.p += n;
      } else if (pPlan->kind == kValue) {
        if (cursor.end - cursor.p < 4) ThrowIllegalFormat();
        const unsigned char* pValue = cursor.p;
        cursor.p += 4;
        *pSlot = ZUtlRecord::LongToCell(GetValue(pValue));
      } else {
        const LONG nType = pPlan->nType;
        LONG_PTR nValue = 0;
        if (!IsReadableCellType(nType) || !cursor.Lend([&] { return ReadItem(nType, &nValue); })) {
          ThrowIllegalFormat();
        }
        *pSlot = reinterpret_cast<void*>(nValue);
      }
    }
  }
}

bool ZRecordImageReader::ReadItem(LONG nType, LONG_PTR* pSlot) {
  wexlcalc_image::ImageCursor<unsigned char>& cursor = m_cursor;
  const size_t nLeft = cursor.Left();
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      if (nLeft < 4) return false;
      if (pSlot != nullptr) *pSlot = GetValue(cursor.p);
      cursor.p += 4;
      return true;
    case REC_CLASS_STRING: {
      const size_t n = TextItemSize(cursor.p, nLeft);
      if (n == 0) return false;
      if (pSlot != nullptr) {
        void* pCell = reinterpret_cast<void*>(*pSlot);
        const bool bRead = GetTextCell(&pCell, cursor.p, n, nLeft);
        *pSlot = reinterpret_cast<LONG_PTR>(pCell);
        if (!bRead) return false;
      }
      cursor.p += n;
      return true;
    }
    case REC_CLASS_RECORD:
      return ReadNested(pSlot);
    case REC_CLASS_ZBSTR: {
      if (nLeft < 4) return false;
      const LONG n = GetValue(cursor.p);
      if (n < 0 || static_cast<size_t>(n) > nLeft - 4) return false;
      if (pSlot != nullptr) {
        char* pBytes = nullptr;
        if (n > 0) {
          pBytes = ZBinSysAllocStringByteLen(reinterpret_cast<const char*>(cursor.p) + 4,
                                             static_cast<UINT>(n));
          if (pBytes == nullptr) return false;
        }
        *pSlot = reinterpret_cast<LONG_PTR>(pBytes);
      }
      cursor.p += 4 + static_cast<size_t>(n);
      return true;
    }
    default:
      return false;
  }
}

void ZRecordImageReader::MoveContent(ZUtlRecord& record, ZUtlRecord& held) {
  ZPtrArray* pCells = new ZPtrArray;
  held.m_pCells = record.m_pCells;
  held.m_pColumns = record.m_pColumns;
  held.m_nColAlloc = record.m_nColAlloc;
  held.m_nCols = record.m_nCols;
  held.m_nRows = record.m_nRows;
  record.m_pCells = pCells;
  record.m_pColumns = nullptr;
  record.m_nColAlloc = 0;
  record.m_nCols = 0;
  record.m_nRows = 0;
}

bool ZRecordImageReader::ReadNested(LONG_PTR* pSlot) {
  if (!m_cursor.nesting.Enter()) return false;
  const wexlcalc_image::NestingLevel level(m_cursor.nesting);
  const unsigned char* pItem = m_cursor.p;
  std::unique_ptr<ZUtlRecord> pRecord(new ZUtlRecord);
  int nRead;
  try {
    nRead = ReadRecord(*pRecord);
  } catch (...) {
    m_cursor.p = pItem;
    throw;
  }
  if (nRead == 0) {
    m_cursor.p = pItem;
    return false;
  }
  if (pSlot != nullptr) *pSlot = reinterpret_cast<LONG_PTR>(pRecord.release());
  return true;
}

namespace {

// Runs read on a reader of the nRemaining bytes at pPos, then moves pPos and decreases
// nRemaining by what it read, also when it raises.
template <class Read>
auto ReadAt(unsigned char*& pPos, LONG& nRemaining, Read read) {
  ZRecordImageReader reader(pPos, pPos + (nRemaining > 0 ? nRemaining : 0));
  auto settle = [&] {
    const LONG nRead = static_cast<LONG>(reader.Position() - pPos);
    pPos += nRead;
    nRemaining -= nRead;
  };
  try {
    auto result = read(reader);
    settle();
    return result;
  } catch (...) {
    settle();
    throw;
  }
}

}  // namespace

LONG UiFromImage(unsigned char* pSrc, LONG nRemaining, LONG nType, LONG_PTR* pSlot) {
  if (pSrc == nullptr || nRemaining < 0) nRemaining = 0;
  ZRecordImageReader reader(pSrc, pSrc + nRemaining);
  if (!reader.ReadItem(nType, pSlot)) return -1;
  return static_cast<LONG>(reader.Position() - pSrc);
}

int ZUtlRecord::DeserializeImp(unsigned char* pImage, LONG& nRemaining) {
  // The image may be one of this record's own cells, or lie in one of its nested records: the
  // cells it held are released once the read is over, not before.
  ZUtlRecord held;
  if (m_nRows > 0) ZRecordImageReader::MoveContent(*this, held);
  if (pImage == nullptr || static_cast<ULONG>(nRemaining) < 16) {
    RemoveAll(nullptr, nullptr);
    return 1;
  }
  if (nRemaining < 0) {
    RemoveAll(nullptr, nullptr);
    ThrowIllegalFormat();
  }
  return ReadAt(pImage, nRemaining,
                [&](ZRecordImageReader& reader) { return reader.ReadRecord(*this); });
}

void ZUtlRecord::ReadColumns(unsigned char*& pPos, LONG& nRemaining, LONG nVersion, LONG nCols,
                             const char* pszTypeLetters) {
  const ImageText letters{pszTypeLetters != nullptr ? pszTypeLetters : "",
                          pszTypeLetters != nullptr ? std::strlen(pszTypeLetters) : 0};
  ReadAt(pPos, nRemaining, [&](ZRecordImageReader& reader) {
    reader.ReadColumns(*this, nVersion, nCols, letters);
    return 0;
  });
}

void ZUtlRecord::ReadCells(unsigned char*& pPos, LONG& nRemaining, LONG nRows, LONG nCols) {
  ReadAt(pPos, nRemaining, [&](ZRecordImageReader& reader) {
    reader.ReadCells(*this, nRows, nCols);
    return 0;
  });
}

void ZUtlRecord::Deserialize(char* pBytes) {
  LONG nRemaining = static_cast<LONG>(ZBinSysStringByteLen(pBytes));
  if (!DeserializeImp(reinterpret_cast<unsigned char*>(pBytes), nRemaining)) {
    ZThrowRecordError("ZUtlRecord::Deserialize", "Illegal image");
  }
}

void ZUtlRecord::DeserializeAndFree(char* pBytes) {
  struct Free {
    void operator()(char* p) const { ZBinSysFreeString(p); }
  };
  const std::unique_ptr<char, Free> owner(pBytes);
  Deserialize(pBytes);
}
