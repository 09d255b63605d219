// Result set trees that share, alias and derive: nested sets held from several cells and from
// outside, sets of derived classes at any depth, destructors that reach back into the tree, and
// clones whose source lies inside their destination.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/faults/fault_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"

namespace {

constexpr int kDeep = 100000;

class OpenSet : public ZUtlResultset {
 public:
  using ZUtlResultset::SetCell;
  using ZUtlResultset::ZUtlResultset;
};

// The protected cell write of any set, named through OpenSet.
void PutSet(ZUtlResultset* pHolder, LONG nRow, LONG nCol, ZUtlResultset* pNested) {
  void (ZUtlResultset::*pSetCell)(LONG, LONG, char, void*) = &OpenSet::SetCell;
  (pHolder->*pSetCell)(nRow, nCol, 'r', pNested);
}

class DerivedSet : public ZUtlResultset {
 public:
  using ZUtlResultset::ZUtlResultset;
};

TEST(CopyAttackTest, DeepDerivedChainIsReleased) {
  ZUtlResultset* p = new DerivedSet("l", 0);
  p->SetLong(0, 0, 7);
  for (int i = 0; i < kDeep; ++i) {
    ZUtlResultset* pParent = new DerivedSet("r", 0);
    PutSet(pParent, 0, 0, p);
    p->Release();
    p = pParent;
  }
  p->Release();
}

// With no memory left for the wait, each derived set goes at once, as deep as the chain.
TEST(CopyAttackTest, DerivedChainIsReleasedWithoutMemory) {
  WEXL_SKIP_UNLESS_COUNTED();
  std::thread([] {
    ZUtlResultset* p = new DerivedSet("l", 0);
    for (int i = 0; i < 2000; ++i) {
      ZUtlResultset* pParent = new DerivedSet("r", 0);
      PutSet(pParent, 0, 0, p);
      p->Release();
      p = pParent;
    }
    wexlcalc_test::g_nAllocationsLeft = 0;
    p->Release();
    wexlcalc_test::g_nAllocationsLeft = -1;
  }).join();
}

TEST(CopyAttackTest, DeepMixedChainIsReleased) {
  ZUtlResultset* p = new ZUtlResultset("l", 0);
  p->SetLong(0, 0, 7);
  for (int i = 0; i < kDeep; ++i) {
    ZUtlResultset* pParent = i % 2 ? new DerivedSet("r", 0) : new ZUtlResultset("r", 0);
    PutSet(pParent, 0, 0, p);
    p->Release();
    p = pParent;
  }
  p->Release();
}

// Each level's set held by two cells of the level above and by the caller.
TEST(CopyAttackTest, SharedAtEveryDepth) {
  std::vector<ZUtlResultset*> kept;
  ZUtlResultset* p = new ZUtlResultset("l", 0);
  p->SetLong(0, 0, 7);
  p->SetLong(1, 0, 8);
  for (int i = 0; i < 8; ++i) {
    kept.push_back(p);
    p->AddRef();
    ZUtlResultset* pParent = new ZUtlResultset("rlr", 0);
    PutSet(pParent, 0, 0, p);
    pParent->SetLong(0, 1, i);
    PutSet(pParent, 1, 2, p);
    PutSet(pParent, 2, 0, p);
    p->Release();
    p = pParent;
  }
  ZUtlResultset copy("s", 0);
  copy.CloneFrom(p);
  p->Release();
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->GetRefCount(), i + 1 == kept.size() ? 1 : 4) << i;
    if (i == 0) {
      EXPECT_EQ(kept[i]->GetLong(1, 0), 8);
    } else {
      EXPECT_EQ(kept[i]->GetCount(), 3);
      EXPECT_EQ(kept[i]->GetRecordPtr(1, 2), kept[i - 1]);
      EXPECT_EQ(kept[i]->GetLong(0, 1), static_cast<LONG>(i - 1));
    }
  }
  // Released from the top: each level stays whole while the caller holds it.
  for (size_t i = kept.size(); i-- > 0;) {
    EXPECT_EQ(kept[i]->GetRefCount(), 1) << i;
    EXPECT_EQ(kept[i]->GetCount(), i == 0 ? 2 : 3) << i;
    kept[i]->Release();
  }
}

// A set deep in a deep tree, held from outside too, survives the tree's release with its rows.
TEST(CopyAttackTest, DeepSetHeldFromOutsideSurvives) {
  ZUtlResultset* p = new ZUtlResultset("l", 0);
  p->SetLong(0, 0, 7);
  ZUtlResultset* pHeld = nullptr;
  for (int i = 0; i < kDeep; ++i) {
    ZUtlResultset* pParent = new ZUtlResultset("rs", 0);
    PutSet(pParent, 0, 0, p);
    pParent->SetString(1, 1, "second row");
    p->Release();
    p = pParent;
    if (i == kDeep / 2) {
      pHeld = p;
      pHeld->AddRef();
    }
  }
  p->Release();
  ASSERT_EQ(pHeld->GetRefCount(), 1);
  int nDepth = 0;
  for (ZUtlResultset* q = pHeld; q->GetColCount() == 2; q = q->GetRecordPtr(0, 0), ++nDepth) {
    ASSERT_EQ(q->GetCount(), 2);
    ASSERT_STREQ(q->GetStringPtr(1, 1), "second row");
  }
  EXPECT_EQ(nDepth, kDeep / 2 + 1);
  pHeld->Release();
}

// A derived set's destructor that reads and writes the set whose purge destroys it.
ZUtlResultset* g_pTop = nullptr;
LONG g_nSeenCount = -1;
bool g_bWriteOnce = false;
class Toucher : public ZUtlResultset {
 public:
  using ZUtlResultset::ZUtlResultset;
  ~Toucher() override {
    if (g_pTop == nullptr) return;
    if (g_nSeenCount < 0) g_nSeenCount = g_pTop->GetCount();  // the first one
    for (LONG i = 0; i < g_pTop->GetCount(); ++i) (void)g_pTop->GetLong(i, 1);
    // A row written meanwhile goes with the purge too.
    if (g_bWriteOnce) {
      g_bWriteOnce = false;
      g_pTop->SetString(5, 2, "written while purged");
    }
  }
};

TEST(CopyAttackTest, DestructorReadsTheSetBeingPurged) {
  OpenSet top("rls", 0);
  for (LONG nRow = 0; nRow < 4; ++nRow) {
    ZUtlResultset* pPlain = new ZUtlResultset("r", 0);
    ZUtlResultset* pT = new Toucher("l", 0);
    pT->SetLong(0, 0, 1);
    PutSet(pPlain, 0, 0, pT);
    pT->Release();
    top.SetCell(nRow, 0, 'r', pPlain);
    pPlain->Release();
    top.SetLong(nRow, 1, nRow);
  }
  g_pTop = &top;
  g_bWriteOnce = true;
  top.Purge();
  g_pTop = nullptr;
  EXPECT_EQ(g_nSeenCount, 0);
  EXPECT_EQ(top.GetCount(), 0);
}

// A set holding itself through a cell: releasing the caller's reference leaves the cycle to
// itself, purging it breaks the cycle.
TEST(CopyAttackTest, SetHoldingItself) {
  OpenSet* p = new OpenSet("rl", 0);
  p->SetCell(0, 0, 'r', p);
  p->SetLong(1, 1, 3);
  EXPECT_EQ(p->GetRefCount(), 2);
  p->Purge();
  EXPECT_EQ(p->GetRefCount(), 1);
  p->Release();
}

// A clone of a set that holds itself has no end: it runs until memory does, then gives back
// all it made and every reference it took.
TEST(CopyAttackTest, CloneOfASetHoldingItselfEndsWhenMemoryDoes) {
  WEXL_SKIP_UNLESS_COUNTED();
  OpenSet* p = new OpenSet("sr", 0);
  p->SetString(0, 0, "again");
  p->SetCell(0, 1, 'r', p);
  ZUtlResultset copy("l", 0);
  copy.SetLong(0, 0, 1);
  const std::ptrdiff_t nBefore = wexlcalc_test::LiveBytes();
  wexlcalc_test::g_nAllocationsLeft = 300000;
  EXPECT_EQ(wexlcalc_fault::OutcomeOf([&] { copy.CloneFrom(p); }), "bad_alloc");
  wexlcalc_test::g_nAllocationsLeft = -1;
  EXPECT_LE(wexlcalc_test::LiveBytes(), nBefore);
  EXPECT_EQ(p->GetRefCount(), 2);
  EXPECT_EQ(copy.GetColCount(), 2);
  EXPECT_EQ(copy.GetCount(), 0);
  p->Purge();
  p->Release();
}

TEST(CopyAttackTest, CloneFromNestedDeep) {
  ZUtlResultset* p = new ZUtlResultset("l", 0);
  p->SetLong(0, 0, 7);
  for (int i = 0; i < 12; ++i) {
    ZUtlResultset* pParent = new ZUtlResultset("rr", 0);
    PutSet(pParent, 0, 0, p);
    PutSet(pParent, 0, 1, p);
    p->Release();
    p = pParent;
  }
  // Clone into a set nested 20 down from a set nested 3 down of the same tree.
  ZUtlResultset* pDst = p;
  for (int i = 0; i < 6; ++i) pDst = pDst->GetRecordPtr(0, 0);
  ZUtlResultset* pSrc = p->GetRecordPtr(0, 1)->GetRecordPtr(0, 1)->GetRecordPtr(0, 0);
  pDst->CloneFrom(pSrc);
  pSrc = p->GetRecordPtr(0, 1);
  p->CloneFrom(pSrc);
  p->Release();
}

TEST(CopyAttackTest, ThreadsCloneOneSource) {
  ZUtlRecord src;
  src.RemoveAll(nullptr, "Rnested,Sname");
  for (LONG r = 0; r < 50; ++r) {
    src.SetString(r, 1, "x");
    ZUtlRecord* pIn = src.GetRecordPtr(r, 0);
    pIn->RemoveAll(nullptr, "Sname,Rdeeper");
    pIn->SetString(0, 0, "in");
    pIn->GetRecordPtr(0, 1)->RemoveAll(nullptr, "Sa");
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ZUtlRecord copy;
        copy.FromUtlRecord(&src, 0);
        ZUtlRecord rows;
        rows.RemoveAll(nullptr, "Rnested,Sname");
        rows.Append(src);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
