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
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/ztext.h"

namespace {

constexpr LONG kImageMagic = 0x4F723419;
constexpr LONG kImageVersion = 3;
const char kBeginMarker[] = "BeginRecord";
const char kEndMarker[] = "EndRecord";

// Records nested below the one being read, counted per thread across the mutual recursion of
// UiFromImage and DeserializeImp.
thread_local int t_nNesting = 0;

class NestingScope {
 public:
  NestingScope() { ++t_nNesting; }
  ~NestingScope() { --t_nNesting; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

// Records nested below the one being written, per thread. The reader refuses an image nested
// deeper than kMaxImageNesting, so the writer refuses to make one (and its recursion stays as
// shallow as the reader's).
thread_local int t_nWriteNesting = -1;

class WriteNestingScope {
 public:
  WriteNestingScope() {
    if (t_nWriteNesting >= wexlcalc_record::kMaxImageNesting) {
      ZThrowRecordError("ZUtlRecord::Serialize", "Records nested too deeply for an image");
    }
    ++t_nWriteNesting;
  }
  ~WriteNestingScope() { --t_nWriteNesting; }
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

// A text read from the image, freed when it goes out of scope.
struct TextFree {
  void operator()(char* p) const { ZBinSysFreeString(p); }
};
using ImageText = std::unique_ptr<char, TextFree>;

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

}  // namespace

using wexlcalc_record::kMaxImageNesting;

LONG UiToImage(unsigned char* pDest, LONG nType, LONG_PTR* pSlot) {
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      if (pDest != nullptr) PutValue(pDest, static_cast<LONG>(*pSlot));
      return 4;
    case REC_CLASS_STRING: {
      const char* pszText = *pSlot != 0 ? reinterpret_cast<const char*>(*pSlot) : "";
      const size_t n = std::strlen(pszText) + 1;
      if (n > static_cast<size_t>(LONG_MAX)) return -1;
      if (pDest != nullptr) std::memcpy(pDest, pszText, n);
      return static_cast<LONG>(n);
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

LONG UiFromImage(unsigned char* pSrc, LONG nRemaining, LONG nType, LONG_PTR* pSlot) {
  if (pSrc == nullptr || nRemaining < 0) nRemaining = 0;
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      if (nRemaining < 4) return -1;
      if (pSlot != nullptr) *pSlot = GetValue(pSrc);
      return 4;
    case REC_CLASS_STRING: {
      const void* pNul =
          nRemaining > 0 ? std::memchr(pSrc, 0, static_cast<size_t>(nRemaining)) : nullptr;
      if (pNul == nullptr) return -1;  // a text must end before the image does
      const LONG n = static_cast<LONG>(static_cast<const unsigned char*>(pNul) - pSrc) + 1;
      if (pSlot != nullptr) {
        void* pCell = reinterpret_cast<void*>(*pSlot);
        const int nStatus = AssignByteString(&pCell, n, reinterpret_cast<const char*>(pSrc), 0);
        *pSlot = reinterpret_cast<LONG_PTR>(pCell);
        if (nStatus < 0) return -1;
        char* pszText = static_cast<char*>(pCell);
        if (n >= 2 && pszText[n - 2] == '\x01') pszText[n - 2] = '\0';
      }
      return n;
    }
    case REC_CLASS_RECORD: {
      if (t_nNesting >= kMaxImageNesting) return -1;
      std::unique_ptr<ZUtlRecord> pRecord(new ZUtlRecord);
      LONG nLeft = nRemaining;
      {
        NestingScope scope;
        if (!pRecord->DeserializeImp(pSrc, nLeft)) return -1;
      }
      if (pSlot != nullptr) *pSlot = reinterpret_cast<LONG_PTR>(pRecord.release());
      return nRemaining - nLeft;
    }
    case REC_CLASS_ZBSTR: {
      if (nRemaining < 4) return -1;
      const LONG n = GetValue(pSrc);
      if (n < 0 || n > nRemaining - 4) return -1;
      if (pSlot != nullptr) {
        char* pBytes = nullptr;
        if (n > 0) {
          pBytes = ZBinSysAllocStringByteLen(reinterpret_cast<const char*>(pSrc) + 4,
                                             static_cast<UINT>(n));
          if (pBytes == nullptr) return -1;
        }
        *pSlot = reinterpret_cast<LONG_PTR>(pBytes);
      }
      return n + 4;
    }
    default:
      return -1;
  }
}

LONG ZUtlRecord::AddToImage(unsigned char*& pPos, LONG nType, void* pValue) const {
  const LONG nSize = UiToImage(pPos, nType, static_cast<LONG_PTR*>(pValue));
  if (nSize < 0) ZThrowRecordError("ZUtlRecord::AddToImage", "Conversion Error");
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
    if (nTotal > LONG_MAX) {
      ZThrowRecordError("ZUtlRecord::AddToImage", "Conversion Error");
    }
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
    if (m_nRows > 0 && !IsReadableCellType(m_pColumns[nCol].nType)) {
      ZThrowRecordError("ZUtlRecord::AddToImage", "Conversion Error");
    }
    addValue(m_pColumns[nCol].nType);
  }
  // The cells row by row. Values and texts, nearly all of a table, are written here as
  // UiToImage writes them; the other classes go through it.
  void* const* pSlot = m_nRows > 0 ? m_pCells->GetData() : nullptr;
  for (LONG nRow = 0; nRow < m_nRows; ++nRow) {
    for (LONG nCol = 0; nCol < m_nCols; ++nCol, ++pSlot) {
      const LONG nClass = m_pColumns[nCol].nType & REC_CLASS_MASK;
      if (nClass == REC_CLASS_VALUE || nClass == REC_ANY) {
        if (pPos != nullptr) {
          PutValue(pPos, CellToLong(*pSlot));
          pPos += 4;
        } else {
          nTotal += 4;
        }
      } else if (nClass == REC_CLASS_STRING) {
        const char* pszText = *pSlot != nullptr ? static_cast<const char*>(*pSlot) : "";
        const size_t n = std::strlen(pszText) + 1;
        if (pPos != nullptr) {
          std::memcpy(pPos, pszText, n);
          pPos += n;
        } else {
          nTotal += static_cast<int64_t>(n);
        }
      } else {
        add(m_pColumns[nCol].nType, *pSlot);
      }
    }
    if (nTotal > LONG_MAX) {
      ZThrowError(ZErr::kRecordError, "ZUtlRecord::AddToImage", "Conversion Error");
    }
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

int ZUtlRecord::DeserializeImp(unsigned char* pImage, LONG& nRemaining) {
  RemoveAll(nullptr, nullptr);
  if (pImage == nullptr || static_cast<ULONG>(nRemaining) < 16) return 1;

  unsigned char* pPos = pImage;
  auto readValue = [&]() { return CellToLong(LoadFromImage(pPos, nRemaining, REC_LONG)); };
  auto readText = [&]() {
    return ImageText(static_cast<char*>(LoadFromImage(pPos, nRemaining, REC_STRING)));
  };

  if (readValue() != kImageMagic) return 0;
  if (zstricmp(readText().get(), kBeginMarker) != 0) return 0;
  const LONG nVersion = readValue();
  const LONG nRows = readValue();
  const LONG nCols = readValue();
  // Each column takes at least a text and a value; rows need columns to hold anything.
  if (nRows < 0 || nCols < 0 || (nRows > 0 && nCols == 0) ||
      static_cast<int64_t>(nCols) * 5 > nRemaining) {
    ThrowIllegalFormat();
  }
  CopyString(m_szName, readText().get(), sizeof m_szName);
  CopyString(m_szRuntimeClass, readText().get(), sizeof m_szRuntimeClass);
  const ImageText pszTypeLetters = readText();
  if (nVersion <= 2 && std::strlen(pszTypeLetters.get()) < static_cast<size_t>(nCols)) {
    ThrowIllegalFormat();
  }

  AllocColumn(nCols, 0);
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    RecordColumn& column = m_pColumns[nCol];
    const ImageText pszText = readText();
    if (nVersion > 2) {
      // The SQL type character, then the name: as many characters as a column keeps (63),
      // so that every name written reads back whole.
      column.cSqltype = pszText.get()[0];
      column.szName[0] = '\0';
      if (column.cSqltype != '\0') {
        CopyString(column.szName, pszText.get() + 1, sizeof column.szName);
      }
    } else {
      column.cSqltype = static_cast<char>(pszTypeLetters.get()[nCol] - 9);
      CopyString(column.szName, pszText.get(), sizeof column.szName);
    }
  }
  if (nVersion == 2) {
    for (LONG nCol = 0; nCol < nCols; ++nCol) readText();
  }
  int64_t nRowBytes = 0;
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    m_pColumns[nCol].nType = readValue();
    nRowBytes += MinItemSize(m_pColumns[nCol].nType);
  }
  if (nRows > 0 && nRowBytes > nRemaining / nRows) ThrowIllegalFormat();

  // The counts are set before the cells are read, so that whatever was read before a failure
  // belongs to the record and is released with it.
  m_nCols = nCols;
  const LONG nCells = nRows * nCols;  // fits: at least one byte each
  m_pCells->SetSize(nCells, -1);
  m_nRows = nRows;
  // Values and texts, nearly all of a table, are read here as UiFromImage reads them; the
  // other classes go through it.
  enum CellKind : unsigned char { kText, kValue, kOther };
  std::vector<CellKind> kinds(static_cast<size_t>(nCols));
  for (LONG nCol = 0; nCol < nCols; ++nCol) {
    const LONG nType = m_pColumns[nCol].nType;
    kinds[static_cast<size_t>(nCol)] =
        nType == REC_STRING                                                 ? kText
        : ((nType & REC_CLASS_MASK) == REC_CLASS_VALUE || nType == REC_ANY) ? kValue
                                                                            : kOther;
  }
  void** pSlot = nCells > 0 ? m_pCells->GetData() : nullptr;
  for (LONG nRow = 0; nRow < nRows; ++nRow) {
    for (LONG nCol = 0; nCol < nCols; ++nCol, ++pSlot) {
      const CellKind kind = kinds[static_cast<size_t>(nCol)];
      if (kind == kText) {
        const void* pNul =
            nRemaining > 0 ? std::memchr(pPos, 0, static_cast<size_t>(nRemaining)) : nullptr;
        if (pNul == nullptr) ThrowIllegalFormat();
        const LONG n = static_cast<LONG>(static_cast<const unsigned char*>(pNul) - pPos) + 1;
        // The cell is what AssignByteString makes of the n bytes. Where two more bytes of the
        // image follow, they are copied along and overwritten with the two NULs: one copy into
        // the new buffer instead of clearing it first.
        if (nRemaining - n >= 2) {
          char* pCell = ZBinSysAllocStringByteLen(reinterpret_cast<const char*>(pPos),
                                                  static_cast<UINT>(n) + 2);
          if (pCell == nullptr) ThrowIllegalFormat();
          pCell[n] = '\0';
          pCell[n + 1] = '\0';
          *pSlot = pCell;
        } else if (AssignByteString(pSlot, n, reinterpret_cast<const char*>(pPos), 0) < 0) {
          ThrowIllegalFormat();
        }
        char* pszText = static_cast<char*>(*pSlot);
        if (n >= 2 && pszText[n - 2] == '\x01') pszText[n - 2] = '\0';
        pPos += n;
        nRemaining -= n;
      } else if (kind == kValue) {
        if (nRemaining < 4) ThrowIllegalFormat();
        *pSlot = LongToCell(GetValue(pPos));
        pPos += 4;
        nRemaining -= 4;
      } else {
        const LONG nType = m_pColumns[nCol].nType;
        if (!IsReadableCellType(nType)) ThrowIllegalFormat();
        *pSlot = LoadFromImage(pPos, nRemaining, nType);
      }
    }
  }
  return zstricmp(readText().get(), kEndMarker) == 0 ? 1 : 0;
}

void ZUtlRecord::Deserialize(char* pBytes) {
  LONG nRemaining = static_cast<LONG>(ZBinSysStringByteLen(pBytes));
  if (!DeserializeImp(reinterpret_cast<unsigned char*>(pBytes), nRemaining)) {
    ZThrowRecordError("ZUtlRecord::Deserialize", "Illegal image");
  }
}

void ZUtlRecord::DeserializeAndFree(char* pBytes) {
  const ImageText owner(pBytes);
  Deserialize(pBytes);
}
