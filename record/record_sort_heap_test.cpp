// The sort of bare row numbers through CompareRows, the road of tags and keys the keyed sort
// does not take: pinned where it finishes (no keys to read, so no row or column is reached)
// against the order the keyed sort gives the same tags, and where it fails.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"

namespace {

ZUtlRecord& Numbers(ZUtlRecord& r, LONG nRows) {
  r.RemoveAll("n", "Lvalue,Sname");
  r.NewRow(nRows - 1);
  for (LONG i = 0; i < nRows; ++i) r.SetLong(i, 0, nRows - i);
  return r;
}

TEST(RecordSortHeapTest, NoKeysFinishInRowOrderOnEitherRoad) {
  struct Case {
    std::vector<LONG> tags;  // a tag outside the rows sends the sort down the heap road
    int bRemove;
    LONG nKept;
    std::vector<LONG> after;
  } cases[] = {
      // Keyed road (every tag a row) and heap road give the same order.
      {{3, 1, 2, 0}, 0, 4, {0, 1, 2, 3}},
      {{3, 1, 2, 0}, 1, 1, {0, 3, 2, 1}},
      {{9, -2, 3, 0, 5}, 0, 5, {-2, 0, 3, 5, 9}},
      // Without keys every row equals every other: one is kept, the dropped fill from the back.
      {{9, -2, 3, 0, 5}, 1, 1, {-2, 9, 5, 3, 0}},
      {{2147483647, -2147483647 - 1, 1}, 0, 3, {-2147483647 - 1, 1, 2147483647}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tags) + " remove " + std::to_string(c.bRemove));
    ZUtlRecord r;
    Numbers(r, 4);
    std::vector<LONG> tags = c.tags;
    LONG key = 0;
    EXPECT_EQ(r.TagSort(tags.data(), static_cast<LONG>(tags.size()), &key, 0, c.bRemove), c.nKept);
    EXPECT_EQ(tags, c.after);
  }
}

TEST(RecordSortHeapTest, ARecordWithoutColumnsSortsByRowNumber) {
  ZUtlRecord r;
  r.RemoveAll("empty", "");
  std::vector<LONG> tags = {4, 2, 0, 3, 1};
  EXPECT_EQ(r.TagSort(tags.data(), 5, nullptr, 0, 0), 5);
  EXPECT_EQ(tags, (std::vector<LONG>{0, 1, 2, 3, 4}));
}

TEST(RecordSortHeapTest, KeysThatCannotBeReadFailOnTheHeapRoad) {
  ZUtlRecord r;
  Numbers(r, 4);
  // A tag outside the rows with a key to read: the first comparison reaches the missing row.
  std::vector<LONG> tags = {0, 7, 1};
  LONG key = 0;
  EXPECT_EQ(RecordErrorOf([&] { r.TagSort(tags.data(), 3, &key, 1, 0); }), kIllegalAccessError);
  // The record still sorts afterwards, on the keyed road.
  std::vector<LONG> fine = {0, 1, 2, 3};
  EXPECT_EQ(r.TagSort(fine.data(), 4, &key, 1, 0), 4);
  EXPECT_EQ(fine, (std::vector<LONG>{3, 2, 1, 0}));
}

// DownHeap as a derived class reaches it: on the heap's own row numbers, without keys.
class HeapRecord : public ZUtlRecord {
 public:
  void Sift(LONG* pHeap, LONG n, LONG nNode) { DownHeap(pHeap, n, nNode, nullptr, 0); }
};

TEST(RecordSortHeapTest, DownHeapLeavesNodesWithoutChildrenAlone) {
  HeapRecord r;
  r.RemoveAll("n", "Lvalue");
  // Entry 0 is not a node: sifting it used to move the heap's entries through it.
  const std::vector<LONG> heap = {9, 5, 4, 3, 2, 1, 7};
  for (LONG nNode : {0, 4, 5, 6, 7, 1000, INT_MAX}) {
    SCOPED_TRACE(nNode);
    std::vector<LONG> sifted = heap;
    sifted.resize(8, 99);  // room for node 7, one past the heap
    r.Sift(sifted.data(), 6, nNode);
    EXPECT_EQ(sifted, (std::vector<LONG>{9, 5, 4, 3, 2, 1, 7, 99}));
  }
  std::vector<LONG> sifted = heap;
  r.Sift(sifted.data(), 6, 1);
  EXPECT_EQ(sifted, (std::vector<LONG>{9, 3, 4, 5, 2, 1, 7}));
}

#if !defined(_WIN32)
// A sift that reaches the bottom of a heap of 2^31 - 1 entries: the child index of a node past
// 2^30 does not fit a LONG. Only the pages of the three entries involved are touched.
TEST(RecordSortHeapTest, DownHeapReachesTheBottomOfTheLargestHeap) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a heap of 2^31 entries needs a 64-bit address space";
  const size_t nBytes = (size_t{1} << 31) * sizeof(LONG);
  void* p = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) GTEST_SKIP() << "no room for the heap's address range";
  LONG* pHeap = static_cast<LONG*>(p);
  const LONG n = INT_MAX;
  const LONG nNode = n / 2;  // children n - 1 and n, leaves
  pHeap[nNode] = 30;
  pHeap[n - 1] = 20;
  pHeap[n] = 10;
  HeapRecord r;
  r.Sift(pHeap, n, nNode);
  EXPECT_EQ(pHeap[nNode], 10);
  EXPECT_EQ(pHeap[n - 1], 20);
  EXPECT_EQ(pHeap[n], 30);
  munmap(p, nBytes);
}
#endif

}  // namespace
