#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "resultset/inproc_handles_internal.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/ztext.h"

LONG ZUtlResultset::m_nInproc = 0;

namespace {

constexpr LONG kMinCapacity = 32;
constexpr LONG kMaxRows = 0x7FFFFFFF;

[[noreturn]] void ThrowInvalidCell(const char* pszOperation) {
  ZThrowError(ZErr::kRecordError, pszOperation, "The given row and column numbers are invalid.");
}

void* LongValue(LONG nValue) { return reinterpret_cast<void*>(static_cast<intptr_t>(nValue)); }

}  // namespace

ZUtlResultset::ZUtlResultset()
    : m_pszColTypes(nullptr),
      m_nColCount(0),
      m_nRefCount(1),
      m_ppRows(nullptr),
      m_nCount(0),
      m_nCapacity(kMinCapacity),
      m_bWildcard(0) {}

ZUtlResultset::ZUtlResultset(const char* pszTypes, LONG nCapacity) : ZUtlResultset() {
  Initialize(pszTypes, nCapacity);
}

ZUtlResultset::~ZUtlResultset() { Reset(); }

void ZUtlResultset::AddRef() { ++m_nRefCount; }

void ZUtlResultset::Release() {
  // The destructor takes the nested sets apart in a loop (Purge), needing no memory.
  if (--m_nRefCount == 0) delete this;
}

void ZUtlResultset::Initialize(const char* pszTypes, LONG nCapacity) {
  // Copied first: the text may belong to this set (a row's type string).
  char* pszColTypes = pszTypes ? ZUtlResultRow::MakeString(pszTypes) : nullptr;
  Reset();
  m_nCapacity = nCapacity >= kMinCapacity ? nCapacity : kMinCapacity;
  if (pszColTypes == nullptr) return;
  m_pszColTypes = pszColTypes;
  m_nColCount = static_cast<LONG>(std::strlen(m_pszColTypes));
  m_bWildcard = std::strchr(m_pszColTypes, 'x') != nullptr ? 1 : 0;
}

namespace {

// Sets of classes derived from ZUtlResultset are destroyed by their own destructors, each of
// which purges its set in turn. Beyond this many purges at once on a thread, a derived set
// whose last reference goes waits in t_derivedToDestroy for the outermost purge, so that a
// chain of derived sets costs bounded stack; when there is no room to wait it is destroyed at
// once, as deep as the chain.
constexpr int kMaxPurgeDepth = 32;
thread_local int t_nPurgeDepth = 0;
thread_local std::vector<ZUtlResultset*> t_derivedToDestroy;

}  // namespace

// Nested sets whose last reference goes with these rows are taken apart here, in a loop rather
// than by a recursion as deep as the tree, and without memory of its own, so that releasing
// works when no memory is left. While a set's rows go, the cell that held it holds the way
// back (the set one level up), and the place of that cell is kept in the set that owns it: in
// locals for this set, and in the column count and capacity of a set that is going away, which
// no longer needs them. Rows go in order, each cell in order. This set's rows leave it before
// the first goes, so that a destructor run meanwhile finds it without rows rather than with
// rows already freed; rows it gains meanwhile go too. A set of a class derived from this one is
// released by its own destructor, which sees it whole.
void ZUtlResultset::Purge() {
  const bool bOutermost = t_nPurgeDepth == 0;
  ++t_nPurgeDepth;
  while (m_ppRows != nullptr) {
    ZUtlResultRow** ppThisRows = m_ppRows;
    const LONG nThisCount = m_nCount;
    m_ppRows = nullptr;
    m_nCount = 0;
    ZUtlResultset* pSet = this;
    ZUtlResultset* pUp = nullptr;  // the set whose cell held pSet; nullptr for this set
    LONG nRow = 0;                 // pSet's next row to release
    LONG nCol = 0;                 // the next cell of that row
    LONG nThisRow = 0;             // this set's nRow and nCol while a set below it goes
    LONG nThisCol = 0;
    for (;;) {
      ZUtlResultRow** ppRows = pSet == this ? ppThisRows : pSet->m_ppRows;
      if (nRow < (pSet == this ? nThisCount : pSet->m_nCount)) {
        ZUtlResultRow* pRow = ppRows[nRow];
        ZUtlResultset* pGoing = nullptr;
        if (pRow->m_pRecData != nullptr) {
          const char* pszTypes = pRow->EffectiveTypes(pSet->m_pszColTypes);
          for (; pszTypes[nCol] != '\0'; ++nCol) {
            ZRecData& cell = pRow->m_pRecData[nCol];
            ZUtlResultset* pNested = pszTypes[nCol] == 'r' ? cell.pRsVal : nullptr;
            if (pNested != nullptr && pNested->m_nRefCount == 1) {
              if (typeid(*pNested) == typeid(ZUtlResultset)) {
                pNested->m_nRefCount = 0;
                cell.pRsVal = pUp;
                pGoing = pNested;
                break;
              }
              if (t_nPurgeDepth > kMaxPurgeDepth) {
                cell.pRsVal = nullptr;
                pNested->m_nRefCount = 0;
                bool bWaits = true;
                try {
                  t_derivedToDestroy.push_back(pNested);
                } catch (const std::bad_alloc&) {
                  bWaits = false;
                }
                if (!bWaits) delete pNested;  // outside the handler: no exception stays alive
                continue;
              }
            }
            pRow->ResetCell(nCol, pszTypes[nCol]);
          }
        }
        if (pGoing != nullptr) {
          (pSet == this ? nThisRow : pSet->m_nColCount) = nRow;
          (pSet == this ? nThisCol : pSet->m_nCapacity) = nCol;
          pUp = pSet;
          pSet = pGoing;
          nRow = 0;
          nCol = 0;
          continue;
        }
        pRow->Reset(pSet->m_pszColTypes);  // its cells are empty: only its own storage is left
        delete pRow;
        ++nRow;
        nCol = 0;
        continue;
      }
      delete[] ppRows;
      if (pSet == this) break;
      pSet->m_ppRows = nullptr;
      pSet->m_nCount = 0;
      ZUtlResultset* pGone = pSet;
      pSet = pUp;
      nRow = pSet == this ? nThisRow : pSet->m_nColCount;
      nCol = pSet == this ? nThisCol : pSet->m_nCapacity;
      ZRecData& cell = (pSet == this ? ppThisRows : pSet->m_ppRows)[nRow]->m_pRecData[nCol];
      pUp = cell.pRsVal;
      cell.pRsVal = nullptr;
      ++nCol;
      delete pGone;  // without rows: its destructor frees only its column types
    }
  }
  m_nCount = 0;
  if (bOutermost) {
    while (!t_derivedToDestroy.empty()) {
      ZUtlResultset* pWaiting = t_derivedToDestroy.back();
      t_derivedToDestroy.pop_back();
      delete pWaiting;
    }
  }
  --t_nPurgeDepth;
}

void ZUtlResultset::Reset() {
  Purge();
  ZUtlResultRow::DestroyString(m_pszColTypes);
  m_pszColTypes = nullptr;
  m_nColCount = 0;
  m_bWildcard = 0;
}

char ZUtlResultset::GetColDataType(LONG nCol) const {
  return nCol >= 0 && nCol < m_nColCount ? m_pszColTypes[nCol] : '\0';
}

const char* ZUtlResultset::GetRowTypes(LONG nRow) const {
  return nRow >= 0 && nRow < m_nCount ? m_ppRows[nRow]->RowTypes() : nullptr;
}

ZRecData* ZUtlResultset::GetCell(LONG nRow, LONG nCol, char chType) {
  if (nCol < 0 || nCol >= m_nColCount || nRow < 0 || nRow >= m_nCount) {
    ThrowInvalidCell("ZUtlResultset::GetCell");
  }
  return m_ppRows[nRow]->GetCell(nCol, chType, m_pszColTypes);
}

void ZUtlResultset::SetCell(LONG nRow, LONG nCol, char chType, void* pValue) {
  // The last LONG is no row number: a set cannot count a row past it.
  if (nCol < 0 || nCol >= m_nColCount || nRow < 0 || nRow == kMaxRows) {
    ThrowInvalidCell("ZUtlResultset::SetCell");
  }
  if (nRow >= m_nCount) AddNewRows(nRow - m_nCount + 1);
  const char chColType = m_pszColTypes[nCol];
  if (chColType != chType && chColType != 'x') {
    ZThrowError(ZErr::kRecordError, "ZUtlResultset::SetCell",
                "The given column type does not match with the column type of the cell.");
  }
  ZUtlResultRow* pRow = m_ppRows[nRow];
  // A row read from an image may lack a row type string; a wildcard value needs one to record
  // its letter, or it could be neither read nor released.
  if (chColType == 'x' && pRow->RowTypes() == nullptr) {
    ZUtlResultRow::DestroyString(pRow->m_pszRowTypes);
    pRow->m_pszRowTypes = ZUtlResultRow::MakeString(m_pszColTypes);
  }
  pRow->SetCell(nCol, chType, pValue);
}

void ZUtlResultset::AddNewRows(LONG nRows) {
  if (static_cast<__int64>(m_nCount) + nRows > kMaxRows) throw std::bad_alloc();
  if (m_ppRows == nullptr) {
    m_nCount = 0;
    if (nRows > m_nCapacity) m_nCapacity = nRows;
    m_ppRows = new ZUtlResultRow*[static_cast<size_t>(m_nCapacity)];
  } else if (m_nCount + nRows > m_nCapacity) {
    // Counted wide: near the LONG limit the sum must not wrap into a small table.
    const __int64 nWanted = static_cast<__int64>(m_nCount) + nRows + m_nCapacity / 2;
    const LONG nSlots = static_cast<LONG>(nWanted < kMaxRows ? nWanted : kMaxRows);
    ZUtlResultRow** ppRows = new ZUtlResultRow*[static_cast<size_t>(nSlots)];
    std::memcpy(ppRows, m_ppRows, sizeof(*ppRows) * static_cast<size_t>(m_nCount));
    delete[] m_ppRows;
    m_ppRows = ppRows;
    m_nCapacity = nSlots;
  }
  for (LONG i = 0; i < nRows; ++i) {
    m_ppRows[m_nCount++] = m_bWildcard ? new ZUtlResultRow(m_nColCount, m_pszColTypes)
                                       : new ZUtlResultRow(m_nColCount);
  }
}

LONG ZUtlResultset::GetLong(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, 'l')->lVal; }

const char* ZUtlResultset::GetStringPtr(LONG nRow, LONG nCol) {
  return GetCell(nRow, nCol, 's')->pszVal;
}

ZUtlResultset* ZUtlResultset::GetRecordPtr(LONG nRow, LONG nCol) {
  return GetCell(nRow, nCol, 'r')->pRsVal;
}

double ZUtlResultset::GetDouble(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, 'f')->dblVal; }

DATE ZUtlResultset::GetDate(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, 'd')->dblVal; }

void ZUtlResultset::SetLong(LONG nRow, LONG nCol, LONG nValue) {
  SetCell(nRow, nCol, 'l', LongValue(nValue));
}

void ZUtlResultset::SetString(LONG nRow, LONG nCol, const char* pszValue) {
  SetCell(nRow, nCol, 's', const_cast<char*>(pszValue));
}

void ZUtlResultset::SetDouble(LONG nRow, LONG nCol, double dblValue) {
  SetCell(nRow, nCol, 'f', &dblValue);
}

void ZUtlResultset::SetDate(LONG nRow, LONG nCol, DATE dtValue) {
  SetCell(nRow, nCol, 'd', &dtValue);
}

void ZUtlResultset::AdoptRows(ZUtlResultRow** ppRows, LONG nCount) {
  m_ppRows = ppRows;
  m_nCount = nCount;
  m_nCapacity = nCount;
}

void ZUtlResultset::SetRecordAndPurge(LONG nRow, LONG nCol, ZUtlResultset* pSrc) {
  ZUtlResultset* pNested = new ZUtlResultset(pSrc->m_pszColTypes, pSrc->m_nCount);
  pNested->m_ppRows = pSrc->m_ppRows;
  pNested->m_nCount = pSrc->m_nCount;
  pNested->m_nCapacity = pSrc->m_nCapacity;
  pSrc->m_ppRows = nullptr;
  pSrc->m_nCount = 0;
  try {
    SetCell(nRow, nCol, 'r', pNested);
  } catch (...) {
    pNested->Release();
    throw;
  }
  pNested->Release();
}

void ZUtlResultset::CloneFrom(const ZUtlResultset* pSrc) {
  if (pSrc == this) return;
  // pSrc may be a nested set of this one, which Initialize releases: a reference held for the
  // copy keeps it alive, and when that was its last one, the closing Release frees it.
  ZUtlResultset* pKept = const_cast<ZUtlResultset*>(pSrc);
  pKept->AddRef();
  try {
    Initialize(pSrc->m_pszColTypes, pSrc->m_nCapacity);
    if (m_nCapacity < pSrc->m_nCount) m_nCapacity = pSrc->m_nCount;
    m_ppRows = new ZUtlResultRow*[static_cast<size_t>(m_nCapacity)];
    m_nCount = 0;
    for (LONG i = 0; i < pSrc->m_nCount; ++i) {
      m_ppRows[m_nCount] = new ZUtlResultRow(pSrc->m_ppRows[i], m_pszColTypes);
      ++m_nCount;
    }
  } catch (...) {
    pKept->Release();
    throw;
  }
  pKept->Release();
}

void ZUtlResultset::SetBlob(LONG nRow, LONG nCol, ZBlob* /*pBlob*/, int /*nFlags*/) {
  if (m_nInproc != 1) {
    SetString(nRow, nCol, nullptr);
    return;
  }
  ZBlobCarrier* pCarrier = new ZBlobCarrier;
  char szHandle[34];
  zitoa(ZRegisterBlobCarrier(pCarrier), szHandle, 10);
  // The cell write can fail (bounds, type); the carrier must not outlive a handle no cell holds.
  try {
    SetString(nRow, nCol, szHandle);
  } catch (...) {
    ZReleaseBlobCarrier(zatol(szHandle));
    throw;
  }
}

void ZUtlResultset::GetBlob(LONG nRow, LONG nCol, ZBlob* pBlob) {
  if (pBlob == nullptr) {
    ZThrowError(ZErr::kRecordError, "ZUtlResultset::GetBlob",
                "Null blob object passed to the method.");
  }
  const char* pszText = GetStringPtr(nRow, nCol);
  if (m_nInproc == 0 || pszText == nullptr) return;
  const LONG nHandle = zatol(pszText);
  if (nHandle == 0) return;
  // Only the exact text that SetBlob wrote names a carrier.
  char szHandle[34];
  if (std::strcmp(zitoa(nHandle, szHandle, 10), pszText) != 0) return;
  ZReleaseBlobCarrier(nHandle);
}
