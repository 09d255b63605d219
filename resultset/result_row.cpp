#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/zwork_stack_internal.h"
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

// The nested sets are cloned in this loop rather than by a recursion as deep as the tree: each
// level, a nested set being cloned with the row of it being built, keeps its place in a stack
// of its own, and goes through the steps of CloneFrom. Out of memory at any point, each level
// is undone as the recursion would undo it, the deepest first: the row being built is
// released, the reference held on its set's source is given back, and the set goes with the
// row of the level above, whose cell holds it.
ZUtlResultRow::ZUtlResultRow(const ZUtlResultRow* pSrc, const char* pszSetTypes)
    : m_pRecData(nullptr), m_pszRowTypes(nullptr) {
  struct Level {
    ZUtlResultset* pSet;         // the nested set being cloned; nullptr for this row
    ZUtlResultset* pSource;      // its source, held by a reference while it is copied
    ZUtlResultRow* pRow;         // the row being built: this one, or one not yet in pSet
    const ZUtlResultRow* pFrom;  // pRow's source
    const char* pszTypes;        // pRow's effective types
    LONG nCol;                   // pRow's next cell
  };
  ZWorkStack<Level, 8> levels;
  // A row of n cells, n being what the clone's effective types will count: its own type
  // string (as MakeString keeps it) or, without one, the set's.
  auto newRow = [](const ZUtlResultRow* pFrom, const char* pszTypesOfSet) {
    size_t n = 0;
    if (const char* pszOwn = pFrom->RowTypes()) n = std::strcspn(pszOwn, "\x01");
    if (n == 0) n = std::strlen(pszTypesOfSet ? pszTypesOfSet : "");
    return new ZUtlResultRow(static_cast<LONG>(n));
  };
  levels.Push({nullptr, nullptr, this, pSrc, nullptr, 0});
  try {
    if (pSrc->RowTypes()) m_pszRowTypes = MakeString(pSrc->RowTypes());
    levels.Top().pszTypes = EffectiveTypes(pszSetTypes);
    m_pRecData = NewCells(static_cast<LONG>(std::strlen(levels.Top().pszTypes)));
    for (;;) {
      Level& level = levels.Top();
      if (level.pRow != nullptr) {
        const char chType = level.pszTypes[level.nCol];
        if (chType != '\0') {
          const ZRecData& from = level.pFrom->m_pRecData[level.nCol];
          ZRecData& to = level.pRow->m_pRecData[level.nCol];
          ++level.nCol;
          if (chType == 's') {
            to.pszVal = from.pszVal ? MakeString(from.pszVal) : nullptr;
          } else if (chType == 'r') {
            if (from.pRsVal == nullptr) continue;
            // CloneFrom(from.pRsVal) into a new set, one level down.
            ZUtlResultset* pSet = to.pRsVal = new ZUtlResultset;
            ZUtlResultset* pSource = from.pRsVal;
            levels.Push({pSet, pSource, nullptr, nullptr, nullptr, 0});
            pSource->AddRef();
            pSet->Initialize(pSource->m_pszColTypes, pSource->m_nCapacity);
            if (pSet->m_nCapacity < pSource->m_nCount) pSet->m_nCapacity = pSource->m_nCount;
            pSet->m_ppRows = new ZUtlResultRow*[static_cast<size_t>(pSet->m_nCapacity)];
            pSet->m_nCount = 0;
          } else {
            to = from;
          }
          continue;
        }
        if (level.pSet == nullptr) break;  // this row is complete
        level.pSet->m_ppRows[level.pSet->m_nCount++] = level.pRow;
        level.pRow = nullptr;
      }
      ZUtlResultset* pSet = level.pSet;
      if (pSet->m_nCount < level.pSource->m_nCount) {
        const ZUtlResultRow* pFrom = level.pSource->m_ppRows[pSet->m_nCount];
        level.pRow = newRow(pFrom, pSet->m_pszColTypes);
        level.pFrom = pFrom;
        level.nCol = 0;
        if (pFrom->RowTypes()) level.pRow->m_pszRowTypes = MakeString(pFrom->RowTypes());
        level.pszTypes = level.pRow->EffectiveTypes(pSet->m_pszColTypes);
      } else {
        level.pSource->Release();
        levels.Pop();
      }
    }
  } catch (...) {
    // A constructor that throws runs no destructor: this row is released here too.
    while (!levels.Empty()) {
      const Level& level = levels.Top();
      if (level.pSet == nullptr) {
        Reset(pszSetTypes);
      } else {
        if (level.pRow != nullptr) {
          level.pRow->Reset(level.pSet->m_pszColTypes);
          delete level.pRow;
        }
        level.pSource->Release();
      }
      levels.Pop();
    }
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
