// Row comparison, heap sort on row numbers, and duplicate removal.
//
// The sort orders row numbers (tags) in a heap kept in the record's m_pSortBuf and moves the
// cells once, by their slot pointers, after the order is known. Every comparison made while
// sorting breaks ties by row number, so the order is total and fully determined by the input.
#include <memory>
#include <vector>

#include "record/record_internal.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zerr.h"
#include "wexlcalc/ztext.h"

namespace {

LONG Sign(int n) { return n > 0 ? 1 : (n < 0 ? -1 : 0); }

template <class T>
LONG Compare(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

// A null text cell compares as the empty text.
const char* CellText(void* pSlot) { return pSlot != nullptr ? static_cast<char*>(pSlot) : ""; }

}  // namespace

LONG ZUtlRecord::CompareRows(LONG nRowA, LONG nRowB, LONG* pKeys, LONG nKeys, int bTieBreak) {
  LONG nResult = 0;
  LONG nFlags = 0;
  for (LONG k = 0; k < nKeys && nResult == 0; ++k) {
    nFlags = pKeys[k] & SORT_FLAG_MASK;
    const LONG nCol = pKeys[k] & SORT_COLUMN_MASK;
    // A column out of range has no type to read; the access then fails on the column.
    const LONG nType = nCol < m_nCols ? m_pColumns[nCol].nType : 0;
    void* pA = GetCell(nRowA, nCol, nType);
    void* pB = GetCell(nRowB, nCol, nType);
    if (nType == REC_LONG) {
      const LONG nA = CellToLong(pA);
      const LONG nB = CellToLong(pB);
      nResult = (nFlags & SORT_UNSIGNED) ? Compare(static_cast<ULONG>(nA), static_cast<ULONG>(nB))
                                         : Compare(nA, nB);
    } else if (nType == REC_STRING) {
      nResult = Sign((nFlags & SORT_CASE_SENSITIVE) ? zstrcmp(CellText(pA), CellText(pB))
                                                    : zstricmp(CellText(pA), CellText(pB)));
    } else {
      ZThrowRecordError("ZUtlRecord::CompareRows", "Unsupported column type");
    }
  }
  if (nResult == 0 && bTieBreak) nResult = nRowA > nRowB ? 1 : -1;
  // The flags of the last key compared also turn the tie-break round.
  if (nFlags & SORT_DESCENDING) nResult = -nResult;
  return nResult;
}

void ZUtlRecord::DownHeap(LONG* pHeap, LONG n, LONG nNode, LONG* pKeys, LONG nKeys) {
  if (n <= 1) return;
  LONG c = 2 * nNode + 1;
  for (;;) {
    if (c > n || CompareRows(pHeap[c], pHeap[c - 1], pKeys, nKeys, 1) > 0) --c;
    if (CompareRows(pHeap[nNode], pHeap[c], pKeys, nKeys, 1) <= 0) return;
    const LONG nTmp = pHeap[nNode];
    pHeap[nNode] = pHeap[c];
    pHeap[c] = nTmp;
    if (c > n / 2) return;
    nNode = c;
    c = 2 * c + 1;
  }
}

LONG ZUtlRecord::TagSort(LONG* pTags, LONG n, LONG* pKeys, LONG nKeys, int bRemoveDuplicates) {
  if (n < 2) return n;
  delete[] m_pSortBuf;
  m_pSortBuf = nullptr;
  m_pSortBuf = new LONG[static_cast<size_t>(n) + 1];
  LONG* pHeap = m_pSortBuf;
  pHeap[0] = -1;
  for (LONG i = 0; i < n; ++i) pHeap[i + 1] = pTags[i];
  for (LONG nNode = n / 2; nNode >= 1; --nNode) DownHeap(pHeap, n, nNode, pKeys, nKeys);

  // Kept rows fill the tag array from the front in sorted order; dropped ones fill it from
  // the back, the first one dropped last.
  LONG nKept = 0;
  LONG nEnd = n;
  for (LONG m = n; m >= 1;) {
    const LONG nTop = pHeap[1];
    if (bRemoveDuplicates && nKept > 0 &&
        CompareRows(nTop, pTags[nKept - 1], pKeys, nKeys, 0) == 0) {
      pTags[--nEnd] = nTop;
    } else {
      pTags[nKept++] = nTop;
    }
    pHeap[1] = pHeap[m];
    --m;
    DownHeap(pHeap, m, 1, pKeys, nKeys);
  }
  delete[] m_pSortBuf;
  m_pSortBuf = nullptr;
  return nKept;
}

LONG ZUtlRecord::SortImp(LONG* pKeys, LONG nKeys, int bRemoveDuplicates, int bKeepOrder) {
  if (m_nRows <= 0) return 0;
  const LONG nRows = m_nRows;
  const LONG nCols = m_nCols;
  std::vector<void*> slots(static_cast<size_t>(nRows) * static_cast<size_t>(nCols));
  std::vector<LONG> tags(static_cast<size_t>(nRows));
  for (LONG i = 0; i < nRows; ++i) tags[static_cast<size_t>(i)] = i;

  // Only comparisons fail, and all of them come before the first cell is touched.
  const LONG nKept = TagSort(tags.data(), nRows, pKeys, nKeys, bRemoveDuplicates);
  if (bKeepOrder) TagSort(tags.data(), nKept, nullptr, 0, 0);

  for (LONG i = nKept; i < nRows; ++i) {
    const LONG nFirst = tags[static_cast<size_t>(i)] * nCols;
    for (LONG nIndex = nFirst + nCols - 1; nIndex >= nFirst; --nIndex) ReleaseCell(nIndex);
  }
  size_t nSlot = 0;
  for (LONG i = 0; i < nKept; ++i) {
    const LONG nFirst = tags[static_cast<size_t>(i)] * nCols;
    for (LONG c = 0; c < nCols; ++c) slots[nSlot++] = Slot(nFirst + c);
  }
  for (size_t i = 0; i < nSlot; ++i) Slot(static_cast<LONG>(i)) = slots[i];
  m_pCells->SetSize(static_cast<INT_PTR>(nSlot), -1);
  m_nRows = nKept;
  return nKept;
}

LONG ZUtlRecord::Sort(LONG* pKeys, LONG nKeys, int bRemoveDuplicates) {
  return SortImp(pKeys, nKeys, bRemoveDuplicates, 0);
}

LONG ZUtlRecord::RemoveDuplicates(LONG* pKeys, LONG nKeys, int bKeepOrder) {
  return SortImp(pKeys, nKeys, 1, bKeepOrder);
}
