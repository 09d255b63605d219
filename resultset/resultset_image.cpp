// The image and the in-process image of a result set (doc/resultset-image.md).
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "resultset/inproc_handles_internal.h"
#include "resultset/resultset_image_internal.h"
#include "runtime/image_cursor_internal.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/ztext.h"

namespace {

constexpr double kDayMillis = 86400000.0;
constexpr double kMilliDays = 1.1574074074074074e-08;

[[noreturn]] void ThrowIllegalImage() {
  ZThrowError(ZErr::kRecordError, "ZUtlResultset::Deserialize", "Illegal image");
}

[[noreturn]] void ThrowUnknownType(const char* pszOperation) {
  ZThrowError(ZErr::kRecordError, pszOperation, "The given column type is unknown.");
}

void WriteMarker(char*& pCursor, const char* pszMarker) {
  std::memcpy(pCursor, pszMarker, 4);
  pCursor += 4;
}

// Owns a MakeString copy for the length of a scope.
class ScopedText {
 public:
  explicit ScopedText(char* pszText) : m_pszText(pszText) {}
  ~ScopedText() { ZUtlResultRow::DestroyString(m_pszText); }
  ScopedText(const ScopedText&) = delete;
  ScopedText& operator=(const ScopedText&) = delete;
  const char* get() const { return m_pszText; }

 private:
  char* m_pszText;
};

// Sets nested below the one being sized or written, per thread: the writer's recursion runs
// through members that have no room for more. The readers refuse an image nested deeper than
// kMaxNesting, so the writer refuses to make one (and its recursion stays as shallow as the
// reader's).
thread_local wexlcalc_image::NestingGuard t_writeNesting(-1);

class WriteNestingScope {
 public:
  WriteNestingScope() {
    if (!t_writeNesting.Enter()) {
      ZThrowError(ZErr::kRecordError, "ZUtlResultset::Serialize",
                  "Result sets nested too deeply for an image.");
    }
  }
  ~WriteNestingScope() { t_writeNesting.Leave(); }
  WriteNestingScope(const WriteNestingScope&) = delete;
  WriteNestingScope& operator=(const WriteNestingScope&) = delete;
};

constexpr LONG kMinCapacity = 32;  // what Initialize gives at the least

// Size counts are LONGs; beyond that they stop at the limit, and Serialize refuses the image.
constexpr LONG kMaxImageBytes = 0x7FFFFFFF;

void AddBytes(LONG& nSize, __int64 nMore) {
  const __int64 nSum = static_cast<__int64>(nSize) + nMore;
  nSize = nSum < kMaxImageBytes ? static_cast<LONG>(nSum) : kMaxImageBytes;
}

LONG FloatFieldSize(double dblValue) {
  char szText[kFloatTextSize];
  const size_t nLength = ZFormatImageDouble(dblValue, szText);
  // 32 is the classic bound; longer texts (values of 10^24 and beyond) count what they need.
  return nLength < 32 ? 32 : static_cast<LONG>(nLength + 1);
}

}  // namespace

size_t ZFormatImageDouble(double dblValue, char (&szText)[kFloatTextSize]) {
  // to_chars ignores the locale, so the separator is "." in every locale.
  std::to_chars_result result =
      std::to_chars(szText, szText + kFloatTextSize - 1, dblValue, std::chars_format::fixed, 6);
  *result.ptr = '\0';
  return static_cast<size_t>(result.ptr - szText);
}

void ZSplitImageDate(DATE dtValue, LONG& nDays, LONG& nMillis) {
  nDays = 0;
  nMillis = 0;
  if (std::isnan(dtValue)) return;
  if (!(std::fabs(dtValue) < 2147483648.0)) {
    nDays = dtValue < 0 ? -2147483647 - 1 : 2147483647;
    return;
  }
  const double dblDays = std::trunc(dtValue);
  nDays = static_cast<LONG>(dblDays);
  nMillis = static_cast<LONG>(std::fabs(dtValue - dblDays) * kDayMillis + 0.5);
}

DATE ZJoinImageDate(LONG nDays, LONG nMillis) {
  return nDays >= 0 ? nDays + nMillis * kMilliDays : nDays - nMillis * kMilliDays;
}

// ---- Fields ----

void ZUtlResultRow::WriteLong(char*& pCursor, LONG nValue) {
  const ULONG nBits = static_cast<ULONG>(nValue);
  for (int nShift = 28; nShift >= 0; nShift -= 4) {
    *pCursor++ = static_cast<char>('A' + ((nBits >> nShift) & 0xF));
  }
}

void ZUtlResultRow::WritePtr(char*& pCursor, void* pValue) {
  WriteLong(pCursor, static_cast<LONG>(static_cast<ULONG>(reinterpret_cast<uintptr_t>(pValue))));
}

void ZUtlResultRow::WriteString(char*& pCursor, const char* pszText) {
  if (pszText) {
    while (*pszText != '\0' && *pszText != '\x01') *pCursor++ = *pszText++;
  }
  *pCursor++ = '\x01';
}

LONG ZUtlResultRow::ReadLong(const char*& pCursor) {
  ULONG nBits = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned char b = static_cast<unsigned char>(pCursor[i]);
    if (b == 0) ThrowIllegalImage();
    nBits = (nBits << 4) | ((b - 1u) & 0xFu);
  }
  pCursor += 8;
  return static_cast<LONG>(nBits);
}

void* ZUtlResultRow::ReadPtr(const char*& pCursor) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<ULONG>(ReadLong(pCursor))));
}

// ---- Rows ----

LONG ZUtlResultRow::GetSerializeByteCount(const char* pszSetTypes) const {
  const char* pszOwn = RowTypes();
  LONG nSize = 0;
  AddBytes(nSize, pszOwn ? static_cast<__int64>(std::strlen(pszOwn)) + 9 : 8);
  const char* pszTypes = EffectiveTypes(pszSetTypes);
  for (LONG i = 0; pszTypes[i]; ++i) {
    const ZRecData& cell = m_pRecData[i];
    switch (pszTypes[i]) {
      case 'l':
        AddBytes(nSize, 8);
        break;
      case 'f':
        AddBytes(nSize, FloatFieldSize(cell.dblVal));
        break;
      case 's':
        AddBytes(nSize,
                 10 + (cell.pszVal ? static_cast<__int64>(std::strlen(cell.pszVal)) + 1 : 0));
        break;
      case 'd':
        AddBytes(nSize, 16);
        break;
      case 'r':
        AddBytes(nSize,
                 8 + static_cast<__int64>(cell.pRsVal ? cell.pRsVal->GetSerializeByteCount() : 0));
        break;
      case 'x':
        break;
      default:
        ThrowUnknownType("ZUtlResultRow::GetSerializeByteCount");
    }
  }
  return nSize;
}

void ZUtlResultRow::Serialize(char*& pCursor, const char* pszSetTypes) const {
  WriteString(pCursor, RowTypes());
  const char* pszTypes = EffectiveTypes(pszSetTypes);
  for (LONG i = 0; pszTypes[i]; ++i) {
    const ZRecData& cell = m_pRecData[i];
    switch (pszTypes[i]) {
      case 'l':
        WriteLong(pCursor, cell.lVal);
        break;
      case 's':
        WriteString(pCursor, cell.pszVal);
        break;
      case 'f': {
        char szText[kFloatTextSize];
        ZFormatImageDouble(cell.dblVal, szText);
        WriteString(pCursor, szText);
        break;
      }
      case 'd': {
        LONG nDays, nMillis;
        ZSplitImageDate(cell.dblVal, nDays, nMillis);
        WriteLong(pCursor, nDays);
        WriteLong(pCursor, nMillis);
        break;
      }
      case 'r':
        WriteLong(pCursor, cell.pRsVal ? 1 : 0);
        if (cell.pRsVal) cell.pRsVal->SerializeImpl(pCursor);
        break;
      case 'x':
        break;
      default:
        ThrowUnknownType("ZUtlResultRow::Serialize");
    }
  }
}

// ---- Sets ----

LONG ZUtlResultset::GetSerializeByteCount() const {
  const WriteNestingScope nesting;
  LONG nSize = 0;
  AddBytes(nSize, static_cast<__int64>(m_nColCount) + 29);
  for (LONG i = 0; i < m_nCount; ++i) {
    AddBytes(nSize, m_ppRows[i]->GetSerializeByteCount(m_pszColTypes));
  }
  return nSize;
}

void ZUtlResultset::SerializeImpl(char*& pCursor) const {
  const WriteNestingScope nesting;
  WriteMarker(pCursor, "Head");
  ZUtlResultRow::WriteLong(pCursor, m_nCount);
  ZUtlResultRow::WriteString(pCursor, m_pszColTypes);
  for (LONG i = 0; i < m_nCount; ++i) m_ppRows[i]->Serialize(pCursor, m_pszColTypes);
  WriteMarker(pCursor, "Tail");
}

char* ZUtlResultset::Serialize() {
  const LONG nCount = GetSerializeByteCount();
  // The byte string's size is a LONG too, and a count this near the limit may have stopped at it.
  if (nCount > kMaxImageBytes - 64) throw std::bad_alloc();
  const LONG nSize = nCount + 64;
  char* pImage = ZBinSysAllocStringByteLen(nullptr, static_cast<UINT>(nSize));
  if (pImage == nullptr) throw std::bad_alloc();
  char* pCursor = pImage;
  try {
    SerializeImpl(pCursor);
  } catch (...) {
    ZBinSysFreeString(pImage);
    throw;
  }
  *pCursor = '\0';
  return pImage;
}

char* ZUtlResultset::SerializeInproc() {
  char* pImage = ZBinSysAllocStringByteLen(nullptr, static_cast<UINT>(m_nColCount + 65));
  if (pImage == nullptr) throw std::bad_alloc();
  LONG nHandle = 0;
  if (m_nCount > 0) {
    try {
      nHandle = ZRegisterRowTable(m_ppRows, m_nCount, m_pszColTypes);
    } catch (...) {
      ZBinSysFreeString(pImage);  // the set keeps its rows
      throw;
    }
  } else {
    delete[] m_ppRows;
  }
  char* pCursor = pImage;
  WriteMarker(pCursor, "Inpr");
  ZUtlResultRow::WriteLong(pCursor, m_nCount);
  ZUtlResultRow::WriteString(pCursor, m_pszColTypes);
  ZUtlResultRow::WriteLong(pCursor, nHandle);
  WriteMarker(pCursor, "Tail");
  *pCursor = '\0';
  m_ppRows = nullptr;
  m_nCount = 0;
  return pImage;
}

char* ZUtlResultset::SerializeAndPurge() {
  return m_nInproc != 0 ? SerializeInproc() : Serialize();
}

// ---- Reading ----

namespace {

// The fewest bytes a row of a set of nCols columns of these letters takes: its row type field
// and the cells of the set's letters, or, when the row has a row type string of its own, that
// string's field (its own letters may all be "x").
__int64 MinRowBytes(const char* pszSetTypes, size_t nCols) {
  __int64 nCells = 0;
  for (size_t i = 0; i < nCols; ++i) {
    switch (pszSetTypes[i]) {
      case 'l':
      case 'r':
        nCells += 8;
        break;
      case 'd':
        nCells += 16;
        break;
      case 's':
      case 'f':
        nCells += 1;
        break;
      default:  // "x", or a letter that the row refuses
        break;
    }
  }
  return 1 + (nCells < static_cast<__int64>(nCols) ? nCells : static_cast<__int64>(nCols));
}

size_t CountWildcards(const char* pszTypes, size_t nCols) {
  size_t n = 0;
  for (size_t i = 0; i < nCols; ++i) n += pszTypes[i] == 'x' ? 1 : 0;
  return n;
}

constexpr ptrdiff_t kShortestFloatField = 9;  // "0.000000" and its separator

}  // namespace

// One read of a result set image: the cursor over the image up to its NUL (which holds no other
// NUL), with the row counts and the nesting of the whole read.
//
// Beyond the row counts, one more thing is counted for the whole read. A cell costs its 8 bytes
// whether or not the image spends a byte on it, and the wildcard cells of a row without a row
// type string spend none: a row count would otherwise buy rows x columns cells for one byte a
// row. Such cells are allowed only as long as they are no more than the bytes read before them.
// A floating field counts no more than the 9 bytes of the shortest text a writer gives it, so
// that what is accepted is accepted again once written back.
class ZResultsetImageReader {
 public:
  ZResultsetImageReader(const char* pStart, const char* pEnd, int nDepth = 0)
      : m_cursor(pStart, pEnd, nDepth), m_pStart(pStart) {}
  const char* Position() const { return m_cursor.p; }

  // One image, or in-process image when bInproc, up to and past its "Tail".
  void ReadSet(ZUtlResultset& rs, bool bInproc);
  // The row count, column type string and rows of an image whose "Head" has been read.
  void ReadRows(ZUtlResultset& rs);
  // One row into a row with nCols empty cells and no row type string; nWildcards of the set's
  // letters are "x".
  void ReadRow(ZUtlResultRow& row, const char* pszSetTypes, size_t nCols, size_t nWildcards);

 private:
  bool Marker(const char* pszMarker) {
    if (m_cursor.Left() < 4 || std::memcmp(m_cursor.p, pszMarker, 4) != 0) return false;
    m_cursor.p += 4;
    return true;
  }
  LONG Long() {
    if (m_cursor.Left() < 8) ThrowIllegalImage();
    ULONG nBits = 0;
    for (int i = 0; i < 8; ++i) {
      nBits = (nBits << 4) | ((static_cast<unsigned char>(m_cursor.p[i]) - 1u) & 0xFu);
    }
    m_cursor.p += 8;
    return static_cast<LONG>(nBits);
  }
  // The 0x01 that ends the string field at the cursor.
  const char* StringEnd() const {
    const void* pSeparator = std::memchr(m_cursor.p, '\x01', m_cursor.Left());
    if (pSeparator == nullptr) ThrowIllegalImage();
    return static_cast<const char*>(pSeparator);
  }
  // A MakeString copy of the string field at the cursor.
  char* String() {
    const char* pSeparator = StringEnd();
    char* pszText = ZUtlResultRow::MakeString(m_cursor.p);
    m_cursor.p = pSeparator + 1;
    return pszText;
  }
  void SpendUnbackedCells(size_t nCells) {
    if (nCells == 0) return;
    const __int64 nRead = static_cast<__int64>(m_cursor.p - m_pStart) - m_nDiscount;
    m_nUnbackedCells += static_cast<__int64>(nCells);
    if (m_nUnbackedCells > nRead) ThrowIllegalImage();
  }
  ZUtlResultset* ReadNested();

  wexlcalc_image::ImageCursor<char> m_cursor;
  const char* const m_pStart;
  __int64 m_nUnbackedCells = 0;
  __int64 m_nDiscount = 0;
};

void ZResultsetImageReader::ReadSet(ZUtlResultset& rs, bool bInproc) {
  // The image may be a text of this set's own rows: what the set held is released once the
  // read is over, not before.
  ZUtlResultset held;
  auto release = [&] {
    held.m_pszColTypes = rs.m_pszColTypes;
    held.m_nColCount = rs.m_nColCount;
    held.m_ppRows = rs.m_ppRows;
    held.m_nCount = rs.m_nCount;
    rs.m_pszColTypes = nullptr;
    rs.m_ppRows = nullptr;
    rs.m_nCount = 0;
    rs.Reset();
  };
  if (Marker("Head")) {
    release();
    ReadRows(rs);
    if (!Marker("Tail")) ThrowIllegalImage();
    return;
  }
  if (!bInproc || !Marker("Inpr")) ThrowIllegalImage();
  release();
  const LONG nCount = Long();
  ScopedText types(String());
  const LONG nHandle = Long();
  if (nHandle == 0 && nCount != 0) ThrowIllegalImage();
  // Everything that can refuse the image or fail comes before the claim: a refused image claims
  // nothing, so that the genuine one can still be read, and once claimed the rows are this
  // set's, which an allocation failing after it would lose for good.
  if (!Marker("Tail")) ThrowIllegalImage();
  rs.Initialize(types.get(), 0);
  if (nHandle != 0) {
    ZUtlResultRow** ppRows = ZClaimRowTable(nHandle, nCount, types.get());
    if (ppRows == nullptr) ThrowIllegalImage();
    rs.AdoptRows(ppRows, nCount);
  }
}

void ZResultsetImageReader::ReadRows(ZUtlResultset& rs) {
  const LONG nCount = Long();
  {
    ScopedText types(String());
    rs.Initialize(types.get(), nCount);
  }
  if (nCount <= 0) return;
  const size_t nCols = static_cast<size_t>(rs.m_nColCount);
  // A row count is trusted only for the rows that the bytes the read has not claimed can hold,
  // so that a lying count costs no more than the image itself, at any depth. The capacity is
  // bounded before anything can fail, or a later row would allocate what the count claimed.
  const LONG nSlots =
      static_cast<LONG>(m_cursor.ClaimRows(nCount, MinRowBytes(rs.m_pszColTypes, nCols)));
  if (rs.m_nCapacity > nSlots) rs.m_nCapacity = nSlots > kMinCapacity ? nSlots : kMinCapacity;
  if (nSlots > 0) {
    rs.m_ppRows = new ZUtlResultRow*[static_cast<size_t>(nSlots)];
    rs.m_nCapacity = nSlots;
  }
  const size_t nWildcards = rs.m_bWildcard ? CountWildcards(rs.m_pszColTypes, nCols) : 0;
  for (LONG i = 0; i < nCount; ++i) {
    ZUtlResultRow* pRow = new ZUtlResultRow(rs.m_nColCount);
    try {
      ReadRow(*pRow, rs.m_pszColTypes, nCols, nWildcards);
      // A row beyond what the image could hold is refused once it is read, so that a row
      // that is wrong in itself is refused for that, as it always was.
      if (rs.m_nCount == nSlots) ThrowIllegalImage();
    } catch (...) {
      pRow->Reset(rs.m_pszColTypes);
      delete pRow;
      throw;
    }
    rs.m_ppRows[rs.m_nCount++] = pRow;
  }
}

void ZResultsetImageReader::ReadRow(ZUtlResultRow& row, const char* pszSetTypes, size_t nCols,
                                    size_t nWildcards) {
  // The cell array has one cell per set column; a row type string of another length would
  // index past it. An empty one is none.
  // A refused one is read past, as every field that is read whole.
  const char* pSeparator = StringEnd();
  const size_t nOwn = static_cast<size_t>(pSeparator - m_cursor.p);
  if (nOwn != 0) {
    if (nOwn != nCols) {
      m_cursor.p = pSeparator + 1;
      ThrowIllegalImage();
    }
    row.m_pszRowTypes = ZUtlResultRow::MakeString(m_cursor.p);
  }
  m_cursor.p = pSeparator + 1;
  if (row.m_pszRowTypes == nullptr) SpendUnbackedCells(nWildcards);
  const char* pszTypes = row.EffectiveTypes(pszSetTypes);
  for (size_t i = 0; i < nCols; ++i) {
    ZRecData& cell = row.m_pRecData[i];
    switch (pszTypes[i]) {
      case 'l':
        cell.lVal = Long();
        break;
      case 's':
        cell.pszVal = String();
        break;
      case 'f': {
        const char* pField = m_cursor.p;
        ScopedText text(String());
        const ptrdiff_t nFieldBytes = m_cursor.p - pField;
        if (nFieldBytes > kShortestFloatField) m_nDiscount += nFieldBytes - kShortestFloatField;
        cell.dblVal = zatof(text.get());
        break;
      }
      case 'd': {
        const LONG nDays = Long();
        cell.dblVal = ZJoinImageDate(nDays, Long());
        break;
      }
      case 'r':
        if (Long() != 0) cell.pRsVal = ReadNested();
        break;
      case 'x':
        break;
      default:
        ThrowUnknownType("ZUtlResultRow::Deserialize");
    }
  }
}

ZUtlResultset* ZResultsetImageReader::ReadNested() {
  if (!m_cursor.nesting.Enter()) ThrowIllegalImage();
  const wexlcalc_image::NestingLevel level(m_cursor.nesting);
  ZUtlResultset* pNested = new ZUtlResultset;
  try {
    ReadSet(*pNested, false);
  } catch (...) {
    pNested->Release();
    throw;
  }
  return pNested;
}

namespace {

// Runs read on a reader of [pCursor, pEnd) whose nesting starts at nDepth, then moves pCursor
// past what it read, also when it raises.
template <class Read>
void ReadAt(const char*& pCursor, const char* pEnd, int nDepth, Read read) {
  ZResultsetImageReader reader(pCursor, pEnd, nDepth);
  try {
    read(reader);
  } catch (...) {
    pCursor = reader.Position();
    throw;
  }
  pCursor = reader.Position();
}

}  // namespace

void ZUtlResultRow::Deserialize(const char*& pCursor, const char* pszSetTypes) {
  const size_t nCols = pszSetTypes != nullptr ? std::strlen(pszSetTypes) : 0;
  const size_t nWildcards = nCols > 0 ? CountWildcards(pszSetTypes, nCols) : 0;
  ReadAt(pCursor, pCursor + std::strlen(pCursor), 0, [&](ZResultsetImageReader& reader) {
    reader.ReadRow(*this, pszSetTypes, nCols, nWildcards);
  });
}

void ZUtlResultRow::DeserializeImpl(const char*& pCursor, const char* pEnd, const char* pszSetTypes,
                                    int nDepth) {
  const size_t nCols = pszSetTypes != nullptr ? std::strlen(pszSetTypes) : 0;
  const size_t nWildcards = nCols > 0 ? CountWildcards(pszSetTypes, nCols) : 0;
  ReadAt(pCursor, pEnd, nDepth, [&](ZResultsetImageReader& reader) {
    reader.ReadRow(*this, pszSetTypes, nCols, nWildcards);
  });
}

void ZUtlResultset::Deserialize(const char* pImage) {
  if (pImage == nullptr) ThrowIllegalImage();
  ZResultsetImageReader reader(pImage, pImage + std::strlen(pImage));
  reader.ReadSet(*this, m_nInproc != 0);
}

void ZUtlResultset::DeserializeImpl(const char*& pCursor, const char* pEnd, int nDepth,
                                    bool bInproc) {
  if (nDepth > kMaxNesting) ThrowIllegalImage();
  ReadAt(pCursor, pEnd, nDepth,
         [&](ZResultsetImageReader& reader) { reader.ReadSet(*this, bInproc); });
}

void ZUtlResultset::DeserializeRows(const char*& pCursor, const char* pEnd, int nDepth) {
  ReadAt(pCursor, pEnd, nDepth, [&](ZResultsetImageReader& reader) { reader.ReadRows(*this); });
}

static_assert(ZUtlResultset::kMaxNesting == wexlcalc_image::kMaxNesting,
              "the result set reader and writer nest as deep as the readers' guard allows");
