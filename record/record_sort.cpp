// Row comparison, sorting of row numbers, and duplicate removal.
//
// The sort orders row numbers (tags) and moves the cells once, by their slot pointers, after
// the order is known. Every comparison made while sorting breaks ties by row number, so the
// order is fully determined by the input, whatever the algorithm: only a row that the tags
// name more than once ties, with itself. Where every key can be read without a check failing,
// each row number is sorted together with the leading bytes of its keys (in buckets of those
// bytes, then by std::sort), so that most comparisons touch no cell; otherwise a heap of bare
// row numbers in the record's m_pSortBuf is sorted through CompareRows, which raises the error
// of the first key that cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Each byte as zstricmp folds it: ASCII capitals to small letters, every other byte itself.
struct FoldTable {
  unsigned char aByte[256];
  constexpr FoldTable() : aByte() {
    for (int c = 0; c < 256; ++c) {
      aByte[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
};
constexpr FoldTable kFold;

// zstricmp with the same sign, inlined: sorting spends most of its text comparisons here.
int CompareFolded(const char* psz1, const char* psz2) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(psz1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz2);
  for (;; ++a, ++b) {
    const int nA = kFold.aByte[*a];
    const int nB = kFold.aByte[*b];
    if (nA != nB || nA == 0) return nA - nB;
  }
}

// CompareRows with the keys looked up once: for keys whose columns exist and are REC_LONG or
// REC_STRING, over a cell array whose rows all exist, its sign is that of CompareRows, without
// the per-cell access checks, except that with the tie-break a row ties with itself (0).
struct SortKey {
  LONG nCol;
  LONG nFlags;
  bool bText;
};

class RowComparer {
 public:
  RowComparer(void* const* pSlots, LONG nCols, const SortKey* pKeys, LONG nKeys)
      : m_pSlots(pSlots), m_nCols(nCols), m_pKeys(pKeys), m_nKeys(nKeys) {}

  LONG operator()(LONG nRowA, LONG nRowB, bool bTieBreak) const {
    return CompareFrom(0, nRowA, nRowB, bTieBreak, 0);
  }

  // The comparison of the keys from nFirst on, for rows known to be equal in the keys before
  // it and, where key nFirst is a text, in its first nSkip bytes (none of them a NUL): a number
  // of the sign operator() gives for them.
  LONG CompareFrom(LONG nFirst, LONG nRowA, LONG nRowB, bool bTieBreak, size_t nSkip) const {
    void* const* pRowA = Row(nRowA);
    void* const* pRowB = Row(nRowB);
    LONG nResult = 0;
    LONG nFlags = nFirst > 0 ? m_pKeys[nFirst - 1].nFlags : 0;
    for (LONG k = nFirst; k < m_nKeys && nResult == 0; ++k) {
      const SortKey& key = m_pKeys[k];
      nFlags = key.nFlags;
      void* pA = pRowA[key.nCol];
      void* pB = pRowB[key.nCol];
      if (!key.bText) {
        const LONG nA = static_cast<LONG>(reinterpret_cast<LONG_PTR>(pA));
        const LONG nB = static_cast<LONG>(reinterpret_cast<LONG_PTR>(pB));
        nResult = (nFlags & ZUtlRecord::SORT_UNSIGNED)
                      ? Compare(static_cast<ULONG>(nA), static_cast<ULONG>(nB))
                      : Compare(nA, nB);
      } else {
        const size_t nFrom = k == nFirst ? nSkip : 0;
        const char* pszA = CellText(pA) + nFrom;
        const char* pszB = CellText(pB) + nFrom;
        // zstrcmp is the C library's strcmp.
        nResult = Sign((nFlags & ZUtlRecord::SORT_CASE_SENSITIVE) ? std::strcmp(pszA, pszB)
                                                                  : CompareFolded(pszA, pszB));
      }
    }
    // A row named twice in a tag list ties with itself: CompareRows would put it before
    // itself, which no standard sort may be handed. The rows lie in 0 .. m_nRows - 1, so the
    // difference does not overflow, and its sign is the order, without a branch on it.
    if (nResult == 0 && bTieBreak) nResult = nRowA - nRowB;
    if (nFlags & ZUtlRecord::SORT_DESCENDING) nResult = -nResult;
    return nResult;
  }

  void* const* Row(LONG nRow) const {
    return m_pSlots + static_cast<size_t>(nRow) * static_cast<size_t>(m_nCols);
  }
  const SortKey* Keys() const { return m_pKeys; }
  LONG KeyCount() const { return m_nKeys; }

 private:
  void* const* m_pSlots;
  LONG m_nCols;
  const SortKey* m_pKeys;
  LONG m_nKeys;
};

// A heap entry of the direct sort: a row with the leading bytes of its keys, so that most
// comparisons are made inside the heap without reaching for the row's cells.
//
// The keys are written most significant first, each so that comparing the bytes as unsigned
// numbers orders them as RowComparer does: a long as 4 bytes, big-endian, the sign bit flipped
// unless it is compared unsigned; a text as its bytes (folded as zstricmp folds them unless
// the comparison is case-sensitive) up to and with its NUL. A descending key has its bytes
// complemented. Every key's bytes end where the key can be told from any longer one (a long
// has a fixed size, a text ends with the only NUL byte), so where two prefixes differ they
// order the rows as the keys do, and where they are equal, so are the first nWhole keys and
// the first nSkip bytes of a text key that goes on past the prefix.
struct KeyedEntry {
  uint64_t nPrefix;
  LONG nRow;
  int16_t nWhole;  // keys wholly inside nPrefix: at most 8, as each takes a byte or more
  int16_t nSkip;   // bytes of key nWhole inside nPrefix, when it is a text
};

class KeyedComparer {
 public:
  explicit KeyedComparer(const RowComparer& rows) : m_rows(rows) {}

  KeyedEntry MakeEntry(LONG nRow) const {
    void* const* pRow = m_rows.Row(nRow);
    uint64_t nPrefix = 0;
    int nFree = 64;  // bits still to fill
    int16_t nWhole = 0;
    int16_t nSkip = 0;
    auto put = [&](uint64_t nBits, int nWidth) {
      nPrefix = (nPrefix << nWidth) | nBits;
      nFree -= nWidth;
    };
    for (LONG k = 0; k < m_rows.KeyCount() && nFree > 0; ++k) {
      const SortKey& key = m_rows.Keys()[k];
      const bool bDescending = (key.nFlags & ZUtlRecord::SORT_DESCENDING) != 0;
      if (!key.bText) {
        ULONG u = static_cast<ULONG>(reinterpret_cast<LONG_PTR>(pRow[key.nCol]));
        if (!(key.nFlags & ZUtlRecord::SORT_UNSIGNED)) u ^= 0x80000000u;
        if (bDescending) u = ~u;
        if (nFree < 32) {
          put(u >> (32 - nFree), nFree);  // the leading bits still order the values
          break;
        }
        put(u, 32);
      } else {
        const bool bFold = !(key.nFlags & ZUtlRecord::SORT_CASE_SENSITIVE);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(CellText(pRow[key.nCol]));
        unsigned char c = 1;
        int16_t nBytes = 0;
        for (; nFree > 0 && c != 0; ++p, ++nBytes) {
          c = *p;
          const unsigned char nByte = bFold ? kFold.aByte[c] : c;
          put(bDescending ? static_cast<unsigned char>(~nByte) : nByte, 8);
        }
        if (c != 0) {  // the text goes on past the prefix
          nSkip = nBytes;
          break;
        }
      }
      ++nWhole;
    }
    if (nFree == 64) return {0, nRow, nWhole, 0};  // no keys
    nPrefix <<= nFree;
    return {nPrefix, nRow, nWhole, nSkip};
  }

  LONG operator()(const KeyedEntry& a, const KeyedEntry& b, bool bTieBreak) const {
    if (a.nPrefix != b.nPrefix) return a.nPrefix < b.nPrefix ? -1 : 1;
    return m_rows.CompareFrom(a.nWhole, a.nRow, b.nRow, bTieBreak, static_cast<size_t>(a.nSkip));
  }

 private:
  const RowComparer& m_rows;
};

// Whether a sorts before b; written without a branch on the result where the prefixes decide,
// since which entry is lower is a coin toss.
template <class Cmp, class T>
bool Before(const Cmp& cmp, const T& a, const T& b) {
  return cmp(a, b, true) < 0;
}
// For std::sort this is a strict weak ordering: a row that the tags name twice is not before
// itself (RowComparer ties it with itself).
bool Before(const KeyedComparer& cmp, const KeyedEntry& a, const KeyedEntry& b) {
  if (a.nPrefix != b.nPrefix) return a.nPrefix < b.nPrefix;
  return cmp(a, b, true) < 0;
}

LONG RowOf(LONG nRow) { return nRow; }
LONG RowOf(const KeyedEntry& entry) { return entry.nRow; }

// Starts fetching the line at p, where a sift is about to look.
template <class T>
void Prefetch(const T* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The heap sort of TagSort over any comparison cmp(a, b, bTieBreak): a heap with the lowest
// row on top, 1-based (children of i at 2i and 2i + 1).
//
// Sifting goes down the lower children to a leaf and then back up to the entry's place
// (Floyd's order of comparisons): an entry taken from the bottom mostly belongs near the
// bottom again, so this takes about half the comparisons of comparing it at every level. The
// comparison is total (ties go by row number), so the order of the rows taken off the heap is
// the sorted order whatever the sifting.
template <class T, class Cmp>
void SiftDown(T* pHeap, LONG n, LONG nNode, const Cmp& cmp) {
  const T entry = pHeap[nNode];
  LONG i = nNode;
  // Not 2 * i <= n, which wraps in a heap of more than 2^30 entries.
  while (i <= n / 2) {
    LONG c = 2 * i;
    // The grandchildren lie side by side: their line is wanted next.
    if (c <= n / 2) Prefetch(pHeap + 2 * c);
    if (c < n) c += Before(cmp, pHeap[c + 1], pHeap[c]) ? 1 : 0;
    pHeap[i] = pHeap[c];
    i = c;
  }
  while (i > nNode) {
    const LONG nParent = i / 2;
    if (cmp(entry, pHeap[nParent], true) >= 0) break;
    pHeap[i] = pHeap[nParent];
    i = nParent;
  }
  pHeap[i] = entry;
}

// Writes the rows of pSorted[0..n-1], in sorted order, into pTags as TagSort does: kept rows
// from the front in sorted order, dropped ones from the back, the first one dropped last.
// Returns how many are kept. (The counts stay in locals: a member would be reloaded after
// every store into the tags, which may alias it.)
template <class T, class Cmp>
LONG KeepOrDrop(const T* pSorted, LONG* pTags, LONG n, int bRemoveDuplicates, const Cmp& cmp) {
  LONG nKept = 0;
  LONG nEnd = n;
  for (LONG i = 0; i < n; ++i) {
    const T& entry = pSorted[i];
    if (bRemoveDuplicates && nKept > 0 && cmp(entry, pSorted[i - 1], false) == 0) {
      pTags[--nEnd] = RowOf(entry);
    } else {
      pTags[nKept++] = RowOf(entry);
    }
  }
  return nKept;
}

// Sorts pHeap[1..n] (pHeap[0] is unused) as TagSort does, writing the kept and dropped rows
// into pTags as KeepOrDrop does; returns how many are kept. Each row is written before the
// heap is restored, so that a comparison failing on the way leaves the tags as they were then.
template <class T, class Cmp>
LONG HeapSortTags(T* pHeap, LONG* pTags, LONG n, int bRemoveDuplicates, const Cmp& cmp) {
  for (LONG nNode = n / 2; nNode >= 1; --nNode) SiftDown(pHeap, n, nNode, cmp);
  LONG nKept = 0;
  LONG nEnd = n;
  T lastKept = pHeap[1];
  for (LONG m = n; m >= 1;) {
    const T top = pHeap[1];
    if (bRemoveDuplicates && nKept > 0 && cmp(top, lastKept, false) == 0) {
      pTags[--nEnd] = RowOf(top);
    } else {
      pTags[nKept++] = RowOf(top);
      lastKept = top;
    }
    pHeap[1] = pHeap[m];
    --m;
    if (m > 1) SiftDown(pHeap, m, 1, cmp);
  }
  return nKept;
}

// The highest bit set in n, which is not 0.
int TopBit(uint64_t n) {
  int nBit = 63;
  while ((n >> nBit) == 0) --nBit;
  return nBit;
}

// Sorts entries that cannot fail to compare. Tables large enough first go into buckets by up
// to 16 of their prefix bits (fewer for fewer entries), from the highest bit in which any two
// prefixes differ down (a counting sort): a bucket holds only entries that the bits above it
// leave equal, so each one is then sorted on its own. Where the prefixes decide, as they do for
// numbers, that leaves std::sort a handful of entries per bucket in place of twenty levels of a
// million; a heap of that size misses the cache on most levels of every sift.
void SortKeyed(std::unique_ptr<KeyedEntry[]>& pEntries, size_t n, const KeyedComparer& cmp) {
  auto before = [&](const KeyedEntry& a, const KeyedEntry& b) { return Before(cmp, a, b); };
  uint64_t nDiffer = 0;
  for (size_t i = 0; i < n; ++i) nDiffer |= pEntries[i].nPrefix ^ pEntries[0].nPrefix;
  constexpr size_t kMinBucketed = 1024;
  if (n < kMinBucketed || nDiffer == 0) {
    std::sort(pEntries.get(), pEntries.get() + n, before);
    return;
  }
  // About one bucket an entry, up to 2^16: more would cost more to count than they save.
  const int nTop = TopBit(nDiffer);
  int nBits = TopBit(n);
  if (nBits > 16) nBits = 16;
  if (nBits > nTop + 1) nBits = nTop + 1;
  const int nShift = nTop + 1 - nBits;
  const uint64_t nMask = (uint64_t{1} << nBits) - 1;
  std::vector<size_t> starts((size_t{1} << nBits) + 1);
  for (size_t i = 0; i < n; ++i) ++starts[((pEntries[i].nPrefix >> nShift) & nMask) + 1];
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::unique_ptr<KeyedEntry[]> pBucketed(new KeyedEntry[n]);
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    pBucketed[next[(pEntries[i].nPrefix >> nShift) & nMask]++] = pEntries[i];
  }
  for (size_t b = 0; b + 1 < starts.size(); ++b) {
    if (starts[b + 1] - starts[b] > 1) {
      std::sort(pBucketed.get() + starts[b], pBucketed.get() + starts[b + 1], before);
    }
  }
  pEntries.swap(pBucketed);
}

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

// Restores the heap below nNode of a 1-based heap of n entries, lowest row on top, comparing
// with CompareRows. A node without children has nothing below it, and one outside the heap
// (entry 0 is none) is left alone rather than sifted through entries that are not there.
void ZUtlRecord::DownHeap(LONG* pHeap, LONG n, LONG nNode, LONG* pKeys, LONG nKeys) {
  if (n <= 1 || nNode < 1 || nNode > n / 2) return;
  SiftDown(pHeap, n, nNode, [&](LONG a, LONG b, bool bTieBreak) {
    return CompareRows(a, b, pKeys, nKeys, bTieBreak ? 1 : 0);
  });
}

LONG ZUtlRecord::TagSort(LONG* pTags, LONG n, LONG* pKeys, LONG nKeys, int bRemoveDuplicates) {
  if (n < 2) return n;
  delete[] m_pSortBuf;
  m_pSortBuf = nullptr;

  // Keys that CompareRows reads without failing take the direct path; any other key fails on
  // the first comparison either way, through CompareRows with its own error.
  std::vector<SortKey> keys(static_cast<size_t>(nKeys > 0 ? nKeys : 0));
  bool bDirect = m_nCols > 0 && m_pCells != nullptr;
  for (LONG k = 0; k < nKeys && bDirect; ++k) {
    const LONG nCol = pKeys[k] & SORT_COLUMN_MASK;
    const LONG nType = nCol < m_nCols ? m_pColumns[nCol].nType : 0;
    bDirect = nType == REC_LONG || nType == REC_STRING;
    keys[static_cast<size_t>(k)] = {nCol, pKeys[k] & SORT_FLAG_MASK, nType == REC_STRING};
  }
  for (LONG i = 0; i < n && bDirect; ++i) bDirect = pTags[i] >= 0 && pTags[i] < m_nRows;

  if (bDirect) {
    // Nothing here can fail: keyed entries take the place of the heap of bare row numbers
    // and live only for the call.
    const RowComparer rows(m_pCells->GetData(), m_nCols, keys.data(), nKeys);
    const KeyedComparer cmp(rows);
    std::unique_ptr<KeyedEntry[]> pEntries(new KeyedEntry[static_cast<size_t>(n)]);
    for (LONG i = 0; i < n; ++i) pEntries[static_cast<size_t>(i)] = cmp.MakeEntry(pTags[i]);
    SortKeyed(pEntries, static_cast<size_t>(n), cmp);
    return KeepOrDrop(pEntries.get(), pTags, n, bRemoveDuplicates, cmp);
  }

  // A failing comparison leaves the heap buffer behind, for the next sort or the destructor.
  m_pSortBuf = new LONG[static_cast<size_t>(n) + 1];
  LONG* pHeap = m_pSortBuf;
  pHeap[0] = -1;
  for (LONG i = 0; i < n; ++i) pHeap[i + 1] = pTags[i];
  auto cmp = [&](LONG a, LONG b, bool bTieBreak) {
    return CompareRows(a, b, pKeys, nKeys, bTieBreak ? 1 : 0);
  };
  const LONG nKept = HeapSortTags(pHeap, pTags, n, bRemoveDuplicates, cmp);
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

  // The dropped rows are released in row order rather than in the order they were dropped:
  // the same cells, but their memory is then visited front to back.
  if (nKept < nRows) {
    std::vector<unsigned char> dropped(static_cast<size_t>(nRows));
    for (LONG i = nKept; i < nRows; ++i)
      dropped[static_cast<size_t>(tags[static_cast<size_t>(i)])] = 1;
    for (LONG nRow = 0; nRow < nRows; ++nRow) {
      if (!dropped[static_cast<size_t>(nRow)]) continue;
      const LONG nFirst = nRow * nCols;
      for (LONG nIndex = nFirst + nCols - 1; nIndex >= nFirst; --nIndex) ReleaseCell(nIndex);
    }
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
