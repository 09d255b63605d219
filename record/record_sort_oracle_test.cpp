// The sort hands most of its work to std::sort over keyed entries. These tests hold every
// sort entry point against the heap sort it replaced, transcribed here as the oracle: on random
// records and on hostile calls (rows named many times, rows out of range, keys out of range or
// on columns that cannot be keys, NULL and equal texts, ignored flag bits, negative counts),
// both must give the same tags or rows and raise the same error, leaving the same tags behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

constexpr LONG kDesc = ZUtlRecord::SORT_DESCENDING;
constexpr LONG kCase = ZUtlRecord::SORT_CASE_SENSITIVE;
constexpr LONG kUnsigned = ZUtlRecord::SORT_UNSIGNED;

// The previous TagSort: a 1-based heap of bare row numbers compared by CompareRows, sifted in
// Floyd's order (down the lower children to a leaf, then up to the entry's place), each row
// written to the tags before the heap is restored. Its road for keys that cannot fail held the
// leading key bytes beside each row but compared the rows in the same order.
class HeapSortOracle {
 public:
  HeapSortOracle(ZUtlRecord& r, LONG* pKeys, LONG nKeys) : m_r(r), m_pKeys(pKeys), m_nKeys(nKeys) {}

  LONG TagSort(LONG* pTags, LONG n, int bRemoveDuplicates) {
    if (n < 2) return n;
    std::vector<LONG> heap(static_cast<size_t>(n) + 1);
    heap[0] = -1;
    for (LONG i = 0; i < n; ++i) heap[static_cast<size_t>(i) + 1] = pTags[i];
    LONG* pHeap = heap.data();
    for (LONG nNode = n / 2; nNode >= 1; --nNode) SiftDown(pHeap, n, nNode);
    LONG nKept = 0;
    LONG nEnd = n;
    LONG nLastKept = pHeap[1];
    for (LONG m = n; m >= 1;) {
      const LONG nTop = pHeap[1];
      if (bRemoveDuplicates && nKept > 0 && Compare(nTop, nLastKept, false) == 0) {
        pTags[--nEnd] = nTop;
      } else {
        pTags[nKept++] = nTop;
        nLastKept = nTop;
      }
      pHeap[1] = pHeap[m];
      --m;
      if (m > 1) SiftDown(pHeap, m, 1);
    }
    return nKept;
  }

 private:
  LONG Compare(LONG a, LONG b, bool bTieBreak) {
    return m_r.CompareRows(a, b, m_pKeys, m_nKeys, bTieBreak ? 1 : 0);
  }

  void SiftDown(LONG* pHeap, LONG n, LONG nNode) {
    const LONG nEntry = pHeap[nNode];
    LONG i = nNode;
    while (2 * i <= n) {
      LONG c = 2 * i;
      if (c < n && Compare(pHeap[c + 1], pHeap[c], true) < 0) ++c;
      pHeap[i] = pHeap[c];
      i = c;
    }
    while (i > nNode) {
      const LONG nParent = i / 2;
      if (Compare(nEntry, pHeap[nParent], true) >= 0) break;
      pHeap[i] = pHeap[nParent];
      i = nParent;
    }
    pHeap[i] = nEntry;
  }

  ZUtlRecord& m_r;
  LONG* m_pKeys;
  LONG m_nKeys;
};

// A record whose raw slots can be read whatever the column type, to see that a sort moved
// each row's cells, pointers and all, as one.
class SlotRecord : public ZUtlRecord {
 public:
  std::vector<void*> Slots() {
    std::vector<void*> slots;
    for (LONG r = 0; r < GetCount(); ++r) {
      for (LONG c = 0; c < GetColCount(); ++c) slots.push_back(GetCell(r, c, GetColDataType(c)));
    }
    return slots;
  }
};

// Texts that tie ignoring case, tie as prefixes over eight bytes and more, are NULL or empty,
// or hold bytes above 0x7F (which are not folded).
const char* const kTexts[] = {nullptr,      "",         "a",        "A",           "b",
                              "ab",         "aB",       "abcdefgh", "ABCDEFGH",    "abcdefghij",
                              "abcdefghiJ", "\xC3\xA9", "\xFF",     "zzzzzzzzzzzz"};
const LONG kLongs[] = {0, 1, -1, 2, 7, INT32_MIN, INT32_MAX, 0x7F, 0x80, 0x100, -256};
// Typed values kept as text: a double's text sorts as a text ("-1E-300" before "0"), -0.0 is
// written as 0, and dates and currency amounts are texts of their own forms.
const double kDoubles[] = {0.0, -0.0, 1.5, -1.5, 1e300, -1e-300, 2.5, 10.0, 9.0};
const double kDates[] = {0.0, -1.5, 36526.5, 2958465.99, -53688.0, 38686.5};
const LONGLONG kAmounts[] = {0, -123456789, 123456789, INT64_MIN, INT64_MAX, 10000, 99999};

template <class T, size_t N>
const T& Pick(const T (&a)[N], uint32_t n) {
  return a[n % N];
}

// One random table: its layout letters, rows, and the seed of its cells, so that each call
// under test gets a fresh copy of the same table.
struct Table {
  // Letters of RemoveAll: L long, F float, S and T text, G double, C currency, R record, B
  // bytes, X any; and D, a date column.
  std::string strLayout;
  LONG nRows = 0;
  unsigned nSeed = 0;
  bool bNoCells = false;  // a record that never had a column
  int nOrder = 0;         // cells drawn at random (0), all alike (1), rising (2), falling (3)

  void Build(ZUtlRecord& r) const {
    if (bNoCells) return;
    std::string strItems;
    for (size_t i = 0; i < strLayout.size(); ++i) {
      if (i > 0) strItems += ',';
      strItems += strLayout[i];
      strItems += 'c';
    }
    r.RemoveAll("t", strItems.c_str());
    for (LONG c = 0; c < static_cast<LONG>(strLayout.size()); ++c) {
      if (strLayout[static_cast<size_t>(c)] == 'D') {
        r.SetColType(c, 0, "d", SQLTYPE_DATETIME, nullptr);
      }
    }
    std::mt19937 rng(nSeed);
    if (nRows > 0) r.NewRow(nRows - 1);
    for (LONG row = 0; row < nRows; ++row) {
      for (LONG c = 0; c < static_cast<LONG>(strLayout.size()); ++c) {
        uint32_t nPick = rng();
        if (nOrder == 1) nPick = 0;
        if (nOrder >= 2) nPick = static_cast<uint32_t>(nOrder == 2 ? row : nRows - row);
        const char chLetter = strLayout[static_cast<size_t>(c)];
        if (nOrder >= 2 && (chLetter == 'L' || chLetter == 'S')) {
          // Values that rise or fall with the row, not wrapping round a list.
          if (chLetter == 'L') {
            r.SetLong(row, c, static_cast<LONG>(nPick) - 3);
          } else {
            r.SetString(row, c,
                        std::string(8 - std::to_string(nPick).size(), '0')
                            .append(std::to_string(nPick))
                            .c_str());
          }
          continue;
        }
        switch (chLetter) {
          case 'L':
          case 'F':
            r.SetLong(row, c, kLongs[nPick % (sizeof(kLongs) / sizeof(kLongs[0]))]);
            break;
          case 'S':
          case 'T':
            r.SetString(row, c, kTexts[nPick % (sizeof(kTexts) / sizeof(kTexts[0]))]);
            break;
          case 'G':
            r.SetDouble(row, c, Pick(kDoubles, nPick));
            break;
          case 'D':
            r.SetDate(row, c, Pick(kDates, nPick));
            break;
          case 'C': {
            CY cy;
            cy.int64 = Pick(kAmounts, nPick);
            r.SetCurrency(row, c, cy);
            break;
          }
          case 'R':
            if (nPick % 2) r.GetRecordPtr(row, c)->RemoveAll("n", "Lv");
            break;
          case 'B':
            if (nPick % 2) r.SetZBstr(row, c, ZBinSysAllocStringByteLen("b\0c", 3), 0);
            break;
          default:
            r.SetVoidPtr(row, c, reinterpret_cast<void*>(static_cast<uintptr_t>(nPick % 3)));
            break;
        }
      }
    }
  }
};

// What a call gave: its result or error, and the tags it left.
struct Outcome {
  std::string strResult;
  std::vector<LONG> tags;

  bool operator==(const Outcome& o) const { return strResult == o.strResult && tags == o.tags; }
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.strResult << " " << testing::PrintToString(o.tags);
}

template <class F>
Outcome Run(std::vector<LONG> tags, F&& sort) {
  Outcome o;
  const std::string strError = RecordErrorOf([&] { o.strResult = std::to_string(sort(tags)); });
  if (strError != "no error") o.strResult = strError;
  o.tags = tags;
  return o;
}

// The calls of one round: a table, keys (nKeys may be below the list's length, or negative)
// and tags.
struct SortCall {
  Table table;
  std::vector<LONG> keys;
  LONG nKeys;
  std::vector<LONG> tags;
};

void CheckTagSort(const SortCall& call) {
  for (int bRemove = 0; bRemove < 2; ++bRemove) {
    SCOPED_TRACE(bRemove ? "duplicates dropped" : "duplicates kept");
    SlotRecord r;
    call.table.Build(r);
    const std::vector<void*> before = r.Slots();
    std::vector<LONG> keys = call.keys;
    HeapSortOracle oracle(r, keys.data(), call.nKeys);
    const Outcome expected = Run(call.tags, [&](std::vector<LONG>& tags) {
      return oracle.TagSort(tags.data(), static_cast<LONG>(tags.size()), bRemove);
    });
    const Outcome actual = Run(call.tags, [&](std::vector<LONG>& tags) {
      return r.TagSort(tags.data(), static_cast<LONG>(tags.size()), keys.data(), call.nKeys,
                       bRemove);
    });
    ASSERT_EQ(actual, expected);
    EXPECT_EQ(r.Slots(), before);  // the record is not changed
  }
}

// Sort and RemoveDuplicates against the oracle's tags of every row: the kept rows' slots in
// that order, or, on an error, the record as it was.
void CheckRecordSorts(const SortCall& call) {
  enum Call { kSort, kSortUnique, kUnique, kUniqueInOrder };
  for (Call c : {kSort, kSortUnique, kUnique, kUniqueInOrder}) {
    SCOPED_TRACE(c);
    SlotRecord r;
    call.table.Build(r);
    const std::vector<void*> before = r.Slots();
    const LONG nCols = r.GetColCount();
    std::vector<LONG> keys = call.keys;
    HeapSortOracle oracle(r, keys.data(), call.nKeys);
    HeapSortOracle noKeys(r, nullptr, 0);
    std::vector<LONG> rows(static_cast<size_t>(r.GetCount()));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<LONG>(i);
    const Outcome expected = Run(rows, [&](std::vector<LONG>& tags) {
      if (tags.empty()) return LONG{0};
      const LONG nKept = oracle.TagSort(tags.data(), static_cast<LONG>(tags.size()), c != kSort);
      if (c == kUniqueInOrder) noKeys.TagSort(tags.data(), nKept, 0);
      tags.resize(static_cast<size_t>(nKept));
      return nKept;
    });
    std::vector<void*> expectedSlots = before;
    if (expected.strResult[0] >= '0' && expected.strResult[0] <= '9') {
      expectedSlots.clear();
      for (LONG nRow : expected.tags) {
        for (LONG col = 0; col < nCols; ++col) {
          expectedSlots.push_back(before[static_cast<size_t>(nRow * nCols + col)]);
        }
      }
    }
    std::string strResult;
    const std::string strError = RecordErrorOf([&] {
      LONG* pKeys = keys.data();
      LONG nKept = 0;
      switch (c) {
        case kSort:
          nKept = r.Sort(pKeys, call.nKeys, 0);
          break;
        case kSortUnique:
          nKept = r.Sort(pKeys, call.nKeys, 1);
          break;
        case kUnique:
          nKept = r.RemoveDuplicates(pKeys, call.nKeys, 0);
          break;
        case kUniqueInOrder:
          nKept = r.RemoveDuplicates(pKeys, call.nKeys, 1);
          break;
      }
      strResult = std::to_string(nKept);
    });
    ASSERT_EQ(strError == "no error" ? strResult : strError, expected.strResult);
    EXPECT_EQ(r.Slots(), expectedSlots);
  }
}

// A random round: a layout of up to four columns, mostly sortable; up to nMaxKeys keys on
// columns up to two past the last, some with flag bits outside the mask; tags drawn from the
// rows with repeats, and with nBadTags a chance in eight each to lie outside them.
SortCall RandomCall(std::mt19937& rng, LONG nMaxRows, bool bBadTags,
                    const std::string& strLetters = "LLLSSSFRBX", uint32_t nMaxKeys = 3) {
  SortCall call;
  const size_t nCols = 1 + rng() % 4;
  for (size_t i = 0; i < nCols; ++i) {
    call.table.strLayout += strLetters[rng() % static_cast<uint32_t>(strLetters.size())];
  }
  call.table.nRows = static_cast<LONG>(rng() % static_cast<uint32_t>(nMaxRows + 1));
  call.table.nSeed = rng();
  call.table.bNoCells = rng() % 50 == 0;
  const LONG flagChoices[] = {0,
                              kDesc,
                              kCase,
                              kUnsigned,
                              kDesc | kCase,
                              kDesc | kUnsigned,
                              kDesc | kCase | kUnsigned,
                              0x00FF0000,
                              LONG(0xF8000000)};
  for (uint32_t k = rng() % (nMaxKeys + 1); k > 0; --k) {
    const LONG nCol = static_cast<LONG>(rng() % 20 == 0 ? nCols + rng() % 2 : rng() % nCols);
    call.keys.push_back(nCol | flagChoices[rng() % 9]);
  }
  call.nKeys = static_cast<LONG>(call.keys.size());
  if (rng() % 20 == 0) call.nKeys = -1 - static_cast<LONG>(rng() % 3);
  // Sometimes every tag is a row, in order; otherwise rows picked with repeats.
  const LONG nRows = call.table.bNoCells ? 0 : call.table.nRows;
  if (rng() % 3 == 0) {
    for (LONG i = 0; i < nRows; ++i) call.tags.push_back(i);
  } else {
    const size_t nTags = rng() % (2 * static_cast<size_t>(nMaxRows) + 2);
    const LONG nPool = 1 + static_cast<LONG>(rng() % static_cast<uint32_t>(nRows + 1));
    for (size_t i = 0; i < nTags; ++i) {
      LONG nTag = static_cast<LONG>(rng() % static_cast<uint32_t>(nPool));
      if (nRows == 0 || (bBadTags && rng() % 8 == 0)) {
        const LONG kBad[] = {-1, nRows, nRows + 3, INT32_MAX, INT32_MIN};
        nTag = kBad[rng() % 5];
      }
      call.tags.push_back(nTag);
    }
  }
  return call;
}

TEST(RecordSortOracleTest, RandomCallsAgreeWithTheHeapSort) {
  std::mt19937 rng(20270101);
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    const SortCall call = RandomCall(rng, 24, round % 2 == 1);
    CheckTagSort(call);
    CheckRecordSorts(call);
    if (HasFatalFailure()) return;
  }
}

// Enough rows for the sort's buckets of leading key bits, with repeated tags in them.
TEST(RecordSortOracleTest, LargeCallsAgreeWithTheHeapSort) {
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const SortCall call = RandomCall(rng, 3000, round % 4 == 3);
    CheckTagSort(call);
    CheckRecordSorts(call);
    if (HasFatalFailure()) return;
  }
}

// Every column type as a key (texts of doubles, dates and currency, float bits, and those that
// cannot be keys), tables whose rows are all alike, already in order or in reverse, and up to
// eleven keys, more than the leading bytes beside each row hold.
TEST(RecordSortOracleTest, TypedColumnsOrderedTablesAndManyKeys) {
  std::mt19937 rng(31);
  for (int round = 0; round < 800; ++round) {
    SCOPED_TRACE(round);
    SortCall call =
        RandomCall(rng, round % 40 == 39 ? 1500 : 24, round % 3 == 2, "LLSSGDCFTRX", 11);
    call.table.nOrder = static_cast<int>(rng() % 4);
    CheckTagSort(call);
    CheckRecordSorts(call);
    if (HasFatalFailure()) return;
  }
}

// Rows named more than once: std::sort was handed a comparison that put a row before itself,
// and ran off the end of its entries.
TEST(RecordSortOracleTest, RowsNamedManyTimes) {
  const Table fifty{"LS", 50, 1};
  struct Case {
    const char* pszName;
    std::vector<LONG> keys;
    std::vector<LONG> tags;
  } cases[] = {
      {"tag 3 a hundred times", {0}, std::vector<LONG>(100, 3)},
      {"tag 3 seventeen times", {1 | kDesc}, std::vector<LONG>(17, 3)},
      {"tag 3 three thousand times", {0, 1}, std::vector<LONG>(3000, 3)},
      {"no keys", {}, std::vector<LONG>(40, 7)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    SortCall call{fifty, c.keys, static_cast<LONG>(c.keys.size()), c.tags};
    CheckTagSort(call);
    // The same rows among others, in tables small and large enough for buckets.
    for (LONG nOthers : {20, 2000}) {
      for (LONG i = 0; i < nOthers; ++i) call.tags.push_back(i % 50);
      CheckTagSort(call);
    }
  }
  ZUtlRecord r;
  fifty.Build(r);
  std::vector<LONG> tags(100, 3);
  LONG key = 0;
  EXPECT_EQ(r.TagSort(tags.data(), 100, &key, 1, 0), 100);
  EXPECT_EQ(tags, std::vector<LONG>(100, 3));
  EXPECT_EQ(r.TagSort(tags.data(), 100, &key, 1, 1), 1);
  EXPECT_EQ(tags, std::vector<LONG>(100, 3));
}

// Keys that can fail send the sort down the heap of bare row numbers; it finishes there when
// no comparison reaches the key that would fail: the longs decide before the nested-record
// key, or there are no keys, so that rows need not even exist.
TEST(RecordSortOracleTest, HeapRoadFinishes) {
  ZUtlRecord r;
  r.RemoveAll("t", "La,Rr,Ss");
  const LONG values[] = {4, 2, 9, 1};
  for (LONG i = 0; i < 4; ++i) r.SetLong(i, 0, values[i]);
  r.SetString(2, 2, "two");
  LONG keys[] = {0 | kDesc, 1, 7};  // then a nested record, then no column
  std::vector<LONG> tags = {0, 1, 2, 3};
  EXPECT_EQ(r.TagSort(tags.data(), 4, keys, 3, 1), 4);
  EXPECT_EQ(tags, (std::vector<LONG>{2, 0, 1, 3}));
  EXPECT_EQ(r.Sort(keys, 3, 0), 4);
  EXPECT_EQ(r.GetLong(0, 0), 9);
  EXPECT_STREQ(r.GetStringPtr(0, 2), "two");
  EXPECT_EQ(r.GetLong(3, 0), 1);
  EXPECT_EQ(r.RemoveDuplicates(keys, 3, 1), 4);
  // A repeated value makes the sort reach the nested-record key.
  r.SetLong(3, 0, 9);
  EXPECT_EQ(RecordErrorOf([&] { r.Sort(keys, 3, 0); }),
            "ZUtlRecord::CompareRows: Unsupported column type");

  ZUtlRecord empty;  // no cells at all
  std::vector<LONG> loose = {7, -3, 7, INT32_MAX, 2};
  EXPECT_EQ(empty.TagSort(loose.data(), 5, nullptr, 0, 0), 5);
  EXPECT_EQ(loose, (std::vector<LONG>{-3, 2, 7, 7, INT32_MAX}));
  loose = {7, -3, 7, INT32_MAX, 2};
  EXPECT_EQ(empty.TagSort(loose.data(), 5, nullptr, 0, 1), 1);
  EXPECT_EQ(loose, (std::vector<LONG>{-3, INT32_MAX, 7, 7, 2}));
  for (const Table& t : {Table{"LR", 0, 0, true}, Table{"LR", 6, 3}}) {
    SortCall call{t, {0, 1}, 2, {5, 0, 5, 3, 99, -1, 2}};
    CheckTagSort(call);
    call.nKeys = 0;
    CheckTagSort(call);
    CheckRecordSorts(call);
  }
}

}  // namespace
