// The image and the in-process image of a result set (doc/resultset-image.md).
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "resultset/inproc_handles_internal.h"
#include "resultset/resultset_image_internal.h"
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

// Moves past the 4-byte marker when the image holds it there; a shorter image mismatches at
// its NUL, so nothing past the NUL is compared.
bool ReadMarker(const char*& pCursor, const char* pszMarker) {
  if (std::strncmp(pCursor, pszMarker, 4) != 0) return false;
  pCursor += 4;
  return true;
}

// A string field: a MakeString copy of the text before the 0x01 that ends it. A field cut
// short by the NUL is refused, so the cursor never steps past the image's end.
char* ReadString(const char*& pCursor) {
  const char* pszEnd = pCursor;
  while (*pszEnd != '\0' && *pszEnd != '\x01') ++pszEnd;
  if (*pszEnd == '\0') ThrowIllegalImage();
  char* pszText = ZUtlResultRow::MakeString(pCursor);
  pCursor = pszEnd + 1;
  return pszText;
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

// What the reader of one image has read, counted per thread across the nesting of rows and
// sets. A cell costs its 8 bytes whether or not the image spends a byte on it, and the wildcard
// cells of a row without a row type string spend none: a row count would otherwise buy rows x
// columns cells for one byte a row. Such cells are allowed only as long as they are no more
// than the bytes read before them, so that reading costs memory in proportion to the image.
// A floating field counts no more than the 9 bytes of the shortest text a writer gives it, so
// that what is accepted is accepted again once written back.
struct ImageReading {
  const char* pStart = nullptr;
  __int64 nUnbackedCells = 0;
  __int64 nDiscount = 0;
};
thread_local ImageReading t_reading;

// Starts the count for an image, unless a reader further out already did.
class ImageReadingScope {
 public:
  explicit ImageReadingScope(const char* pStart) : m_bOwner(t_reading.pStart == nullptr) {
    if (m_bOwner) t_reading = ImageReading{pStart, 0, 0};
  }
  ~ImageReadingScope() {
    if (m_bOwner) t_reading = ImageReading{};
  }
  ImageReadingScope(const ImageReadingScope&) = delete;
  ImageReadingScope& operator=(const ImageReadingScope&) = delete;

 private:
  bool m_bOwner;
};

constexpr ptrdiff_t kShortestFloatField = 9;  // "0.000000" and its separator

void CountFloatField(ptrdiff_t nFieldBytes) {
  if (nFieldBytes > kShortestFloatField) {
    t_reading.nDiscount += nFieldBytes - kShortestFloatField;
  }
}

// Takes nCells wildcard cells that the image spends no byte on; refuses the image when they
// would outnumber the bytes read so far.
void SpendUnbackedCells(const char* pCursor, size_t nCells) {
  if (nCells == 0) return;
  const __int64 nRead = static_cast<__int64>(pCursor - t_reading.pStart) - t_reading.nDiscount;
  t_reading.nUnbackedCells += static_cast<__int64>(nCells);
  if (t_reading.nUnbackedCells > nRead) ThrowIllegalImage();
}

// Sets nested below the one being sized or written, per thread. The reader refuses an image
// nested deeper than kMaxNesting, so the writer refuses to make one (and its recursion stays
// as shallow as the reader's).
thread_local int t_nWriteNesting = -1;

class WriteNestingScope {
 public:
  WriteNestingScope() {
    if (t_nWriteNesting >= ZUtlResultset::kMaxNesting) {
      ZThrowError(ZErr::kRecordError, "ZUtlResultset::Serialize",
                  "Result sets nested too deeply for an image.");
    }
    ++t_nWriteNesting;
  }
  ~WriteNestingScope() { --t_nWriteNesting; }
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

void ZUtlResultRow::Deserialize(const char*& pCursor, const char* pszSetTypes) {
  const char* pEnd = pCursor + std::strlen(pCursor);
  const ImageReadingScope reading(pCursor);
  DeserializeImpl(pCursor, pEnd, pszSetTypes, 0);
}

void ZUtlResultRow::DeserializeImpl(const char*& pCursor, const char* pEnd, const char* pszSetTypes,
                                    int nDepth) {
  const size_t nCols = pszSetTypes ? std::strlen(pszSetTypes) : 0;
  char* pszOwn = ReadString(pCursor);
  const size_t nOwn = std::strlen(pszOwn);
  // The cell array has one cell per set column; a row type string of another length would
  // index past it.
  if (nOwn == 0 || nOwn != nCols) {
    DestroyString(pszOwn);
    if (nOwn != 0) ThrowIllegalImage();
  } else {
    m_pszRowTypes = pszOwn;
  }
  if (m_pszRowTypes == nullptr && pszSetTypes != nullptr) {
    size_t nWildcards = 0;
    for (size_t i = 0; i < nCols; ++i) nWildcards += pszSetTypes[i] == 'x' ? 1 : 0;
    SpendUnbackedCells(pCursor, nWildcards);
  }
  const char* pszTypes = EffectiveTypes(pszSetTypes);
  for (size_t i = 0; i < nCols; ++i) {
    ZRecData& cell = m_pRecData[i];
    switch (pszTypes[i]) {
      case 'l':
        cell.lVal = ReadLong(pCursor);
        break;
      case 's':
        cell.pszVal = ReadString(pCursor);
        break;
      case 'f': {
        const char* pField = pCursor;
        ScopedText text(ReadString(pCursor));
        CountFloatField(pCursor - pField);
        cell.dblVal = zatof(text.get());
        break;
      }
      case 'd': {
        const LONG nDays = ReadLong(pCursor);
        cell.dblVal = ZJoinImageDate(nDays, ReadLong(pCursor));
        break;
      }
      case 'r':
        if (ReadLong(pCursor) != 0) {
          ZUtlResultset* pNested = new ZUtlResultset;
          try {
            pNested->DeserializeImpl(pCursor, pEnd, nDepth + 1, false);
          } catch (...) {
            pNested->Release();
            throw;
          }
          cell.pRsVal = pNested;
        }
        break;
      case 'x':
        break;
      default:
        ThrowUnknownType("ZUtlResultRow::Deserialize");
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

void ZUtlResultset::Deserialize(const char* pImage) {
  if (pImage == nullptr) ThrowIllegalImage();
  const bool bInproc = m_nInproc != 0;
  const char* pCursor = pImage;
  const char* pEnd = pImage + std::strlen(pImage);
  const ImageReadingScope reading(pImage);
  DeserializeImpl(pCursor, pEnd, 0, bInproc);
}

void ZUtlResultset::DeserializeImpl(const char*& pCursor, const char* pEnd, int nDepth,
                                    bool bInproc) {
  if (nDepth > kMaxNesting) ThrowIllegalImage();
  if (ReadMarker(pCursor, "Head")) {
    Reset();
    DeserializeRows(pCursor, pEnd, nDepth);
  } else if (bInproc && ReadMarker(pCursor, "Inpr")) {
    Reset();
    const LONG nCount = ZUtlResultRow::ReadLong(pCursor);
    ScopedText types(ReadString(pCursor));
    const LONG nHandle = ZUtlResultRow::ReadLong(pCursor);
    if (nHandle == 0 && nCount != 0) ThrowIllegalImage();
    // Everything that can fail comes before the claim: once claimed, the rows are this set's,
    // and an allocation failing after it would lose them for good.
    Initialize(types.get(), 0);
    if (nHandle != 0) {
      ZUtlResultRow** ppRows = ZClaimRowTable(nHandle, nCount, types.get());
      if (ppRows == nullptr) ThrowIllegalImage();
      AdoptRows(ppRows, nCount);
    }
  } else {
    ThrowIllegalImage();
  }
  if (!ReadMarker(pCursor, "Tail")) ThrowIllegalImage();
}

void ZUtlResultset::DeserializeRows(const char*& pCursor, const char* pEnd, int nDepth) {
  const LONG nCount = ZUtlResultRow::ReadLong(pCursor);
  {
    ScopedText types(ReadString(pCursor));
    Initialize(types.get(), nCount);
  }
  if (nCount <= 0) return;
  // Every row takes at least one byte (its row type field), so an image cannot hold more rows
  // than it has bytes left: a lying count costs no more than the image itself. The capacity
  // is bounded before anything can fail, or a later row would allocate what the count claimed.
  const ptrdiff_t nRoom = pEnd - pCursor;
  const LONG nSlots = nCount < nRoom ? nCount : static_cast<LONG>(nRoom);
  if (m_nCapacity > nSlots) m_nCapacity = nSlots > kMinCapacity ? nSlots : kMinCapacity;
  if (nSlots <= 0) ThrowIllegalImage();
  m_ppRows = new ZUtlResultRow*[static_cast<size_t>(nSlots)];
  m_nCapacity = nSlots;
  for (LONG i = 0; i < nCount; ++i) {
    if (m_nCount == m_nCapacity) ThrowIllegalImage();
    ZUtlResultRow* pRow = new ZUtlResultRow(m_nColCount);
    try {
      pRow->DeserializeImpl(pCursor, pEnd, m_pszColTypes, nDepth);
    } catch (...) {
      pRow->Reset(m_pszColTypes);
      delete pRow;
      throw;
    }
    m_ppRows[m_nCount++] = pRow;
  }
}
