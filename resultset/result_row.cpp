/*
 * Holds one row's cells as untyped unions and copies, writes and releases them by type letter. The
 * letters come from the row's own string if it has one, otherwise from the owning set, so callers
 * pass the set's types into reads, clones and resets. Texts and nested sets belong to the cell,
 * and Reset must run before a row is deleted.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zerr.h"

namespace {

ZRecData* NewCells(LONG nCols) {
  // The trailing parentheses zero every cell, so releasing one that was never filled does nothing.
  return new ZRecData[nCols > 0 ? static_cast<size_t>(nCols) : 0]();
}

}  // namespace

ZUtlResultRow::ZUtlResultRow(LONG nCols) : m_pRecData(NewCells(nCols)), m_pszRowTypes(nullptr) {}

ZUtlResultRow::ZUtlResultRow(LONG /*nCols*/, const char* pszTypes)
    : m_pRecData(nullptr), m_pszRowTypes(MakeString(pszTypes)) {
  try {
    m_pRecData = NewCells(static_cast<LONG>(std::strlen(m_pszRowTypes)));
  } catch (...) {
    DestroyString(m_pszRowTypes);  // a constructor that throws runs no destructor
    throw;
  }
}

ZUtlResultRow::ZUtlResultRow(const ZUtlResultRow* pSrc, const char* pszSetTypes)
    : m_pRecData(nullptr), m_pszRowTypes(nullptr) {
  // Out of memory at any point, what the clone holds so far is released before the error
  // leaves: a constructor that throws runs no destructor.
  try {
    if (pSrc->RowTypes()) m_pszRowTypes = MakeString(pSrc->RowTypes());
    const char* pszTypes = EffectiveTypes(pszSetTypes);
    const LONG nCols = static_cast<LONG>(std::strlen(pszTypes));
    m_pRecData = NewCells(nCols);
    for (LONG i = 0; i < nCols; ++i) {
      const ZRecData& src = pSrc->m_pRecData[i];
      ZRecData& dst = m_pRecData[i];
      if (pszTypes[i] == 's') {
        dst.pszVal = src.pszVal ? MakeString(src.pszVal) : nullptr;
      } else if (pszTypes[i] == 'r') {
        if (src.pRsVal) {
          // Stored in the cell before it is filled, so a failing CloneFrom leaves it where Reset
          // will release it.
          dst.pRsVal = new ZUtlResultset;
          dst.pRsVal->CloneFrom(src.pRsVal);
        }
      } else {
        dst = src;
      }
    }
  } catch (...) {
    Reset(pszSetTypes);
    throw;
  }
}

// Frees nothing: without the set's type letters a row can't tell which cells hold pointers.
ZUtlResultRow::~ZUtlResultRow() = default;

const char* ZUtlResultRow::RowTypes() const {
  return m_pszRowTypes && m_pszRowTypes[0] ? m_pszRowTypes : nullptr;
}

const char* ZUtlResultRow::EffectiveTypes(const char* pszSetTypes) const {
  if (const char* pszOwn = RowTypes()) return pszOwn;
  return pszSetTypes ? pszSetTypes : "";
}

// nCol is not checked here; ZUtlResultset::GetCell has already bounded it.
ZRecData* ZUtlResultRow::GetCell(LONG nCol, char chType, const char* pszSetTypes) {
  if (EffectiveTypes(pszSetTypes)[nCol] != chType) {
    ZThrowError(ZErr::kRecordError, "ZUtlResultRow::GetCell", "Invalid column data type.");
  }
  return &m_pRecData[nCol];
}

void ZUtlResultRow::SetCell(LONG nCol, char chType, void* pValue) {
  // The new value is taken before the old content is released: it may be that content, or
  // part of it (a text read back from this very cell).
  ZRecData value{};
  bool bKnown = true;
  // Null leaves the value all zero, which empties the cell. A long 0 also arrives as null and ends
  // up as the same zero.
  if (pValue != nullptr) {
    switch (chType) {
      case 's':
        value.pszVal = MakeString(static_cast<const char*>(pValue));
        break;
      case 'r':
        value.pRsVal = static_cast<ZUtlResultset*>(pValue);
        value.pRsVal->AddRef();
        break;
      case 'f':
      case 'd':
        value.dblVal = *static_cast<const double*>(pValue);
        break;
      case 'l':
        // A long travels in the pointer itself, while a double is passed by address.
        value.lVal = static_cast<LONG>(reinterpret_cast<intptr_t>(pValue));
        break;
      default:
        bKnown = false;
    }
  }
  char* pszOwn = m_pszRowTypes && m_pszRowTypes[0] ? m_pszRowTypes : nullptr;
  ZRecData* pCell;
  // An 'x' in the row's own string marks a cell not yet written, so there is nothing to release.
  if (pszOwn && pszOwn[nCol] == 'x') {
    pszOwn[nCol] = chType;
    pCell = &m_pRecData[nCol];
  } else {
    // The old content goes by the letter it was stored under: when a wildcard cell holding 's'
    // receives an 'r', the text is freed first and only then does the letter change.
    pCell = ResetCell(nCol, pszOwn ? pszOwn[nCol] : chType);
    if (pszOwn) pszOwn[nCol] = chType;
  }
  if (!bKnown) {
    ZThrowError(ZErr::kRecordError, "ZUtlResultset::SetCell", "Unknown column data type.");
  }
  *pCell = value;
}

ZRecData* ZUtlResultRow::ResetCell(LONG nCol, char chType) {
  ZRecData* pCell = &m_pRecData[nCol];
  if (chType == 's') {
    DestroyString(pCell->pszVal);
  } else if (chType == 'r' && pCell->pRsVal) {
    pCell->pRsVal->Release();
  }
  std::memset(pCell, 0, sizeof(*pCell));
  return pCell;
}

void ZUtlResultRow::Reset(const char* pszSetTypes) {
  if (m_pRecData) {
    const char* pszTypes = EffectiveTypes(pszSetTypes);
    // Must precede freeing m_pszRowTypes, which may be the very string being walked.
    for (LONG i = 0; pszTypes[i]; ++i) ResetCell(i, pszTypes[i]);
    delete[] m_pRecData;
    m_pRecData = nullptr;
  }
  DestroyString(m_pszRowTypes);
  m_pszRowTypes = nullptr;
}

// Copying stops at 0x01, the byte that ends a string field in an image: "ab", 0x01, "cd" yields
// "ab". The caller owns the result and frees it with DestroyString.
char* ZUtlResultRow::MakeString(const char* pszText) {
  size_t n = 0;
  while (pszText[n] != '\0' && pszText[n] != '\x01') ++n;
  char* pszCopy = static_cast<char*>(std::malloc(n + 2));
  if (pszCopy == nullptr) throw std::bad_alloc();
  std::memcpy(pszCopy, pszText, n);
  pszCopy[n] = '\0';
  return pszCopy;
}

void ZUtlResultRow::DestroyString(const char* pszText) { std::free(const_cast<char*>(pszText)); }
