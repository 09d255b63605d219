// Trees far deeper than any image can hold: built through the API, they are copied and taken
// apart without a recursion as deep as the tree, taking them apart needs no memory, and the
// writers refuse to make images that their readers would refuse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/fault_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"

namespace {

constexpr int kDeep = 100000;
constexpr int kImageNesting = 256;  // what both readers take below the top

// A record whose cell (0, 0) holds a record, nDepth levels down; the innermost holds a text.
std::unique_ptr<ZUtlRecord> DeepRecord(int nDepth) {
  auto pTop = std::make_unique<ZUtlRecord>();
  ZUtlRecord* p = pTop.get();
  for (int i = 0; i < nDepth; ++i) {
    p->RemoveAll(nullptr, "Rnested");
    p->NewRow(0);
    p = p->GetRecordPtr(0, 0);
  }
  p->RemoveAll(nullptr, "Sleaf");
  p->SetString(0, 0, "leaf");
  return pTop;
}

// A set whose cell (0, 0) holds a set, nDepth levels down; the innermost holds a long.
ZUtlResultset* DeepResultset(int nDepth) {
  ZUtlResultset* p = new ZUtlResultset("l", 0);
  p->SetLong(0, 0, 7);
  for (int i = 0; i < nDepth; ++i) {
    ZUtlResultset* pParent = new ZUtlResultset("r", 0);
    pParent->SetRecordAndPurge(0, 0, p);
    p->Release();
    p = pParent;
  }
  return p;
}

std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (ZErr* e) {
    std::string text = std::string(e->GetOperation()) + ": " + e->GetErrorMessage();
    delete e;
    return text;
  }
  return "no error";
}

TEST(DeepTreeTest, RecordsAreDestroyedWithoutDeepRecursion) {
  DeepRecord(kDeep).reset();
  // Emptying a deep record releases the tree the same way.
  std::unique_ptr<ZUtlRecord> pRecord = DeepRecord(kDeep);
  pRecord->Clear();
  EXPECT_EQ(pRecord->GetCount(), 1);
  pRecord = DeepRecord(kDeep);
  pRecord->DeleteRow(0);
  EXPECT_EQ(pRecord->GetCount(), 0);
}

TEST(DeepTreeTest, ResultSetsAreDestroyedWithoutDeepRecursion) {
  DeepResultset(kDeep)->Release();
  ZUtlResultset* pSet = DeepResultset(kDeep);
  pSet->Purge();
  EXPECT_EQ(pSet->GetCount(), 0);
  pSet->Release();
  // A set on the stack owns its tree as well.
  ZUtlResultset owner("r", 0);
  ZUtlResultset* pDeep = DeepResultset(kDeep);
  owner.SetRecordAndPurge(0, 0, pDeep);
  pDeep->Release();
}

// The record nDepth levels down cell (0, 0) of p holds the leaf text, under records of one
// nested-record column named "nested".
void ExpectDeepRecord(ZUtlRecord* p, int nDepth) {
  for (int i = 0; i < nDepth; ++i) {
    ASSERT_EQ(p->GetColCount(), 1) << "level " << i;
    ASSERT_EQ(p->GetColDataType(0), REC_RECORD) << "level " << i;
    ASSERT_STREQ(p->GetColName(0), "nested");
    ASSERT_EQ(p->GetCount(), 1) << "level " << i;
    p = p->GetRecordPtr(0, 0);
  }
  ASSERT_EQ(p->GetColDataType(0), REC_STRING);
  EXPECT_STREQ(p->GetStringPtr(0, 0), "leaf");
}

TEST(DeepTreeTest, RecordsAreCopiedAtAnyDepth) {
  const std::unique_ptr<ZUtlRecord> pSrc = DeepRecord(kDeep);
  pSrc->SetName("top");
  ZUtlRecord copy;
  copy.FromUtlRecord(pSrc.get(), 0);
  EXPECT_STREQ(copy.GetName(), "top");
  ExpectDeepRecord(&copy, kDeep);
  // Over a deep record, and from a record nested in the copy itself.
  copy.FromUtlRecord(pSrc.get(), 0);
  ExpectDeepRecord(&copy, kDeep);
  copy.FromUtlRecord(copy.GetRecordPtr(0, 0), 0);
  ExpectDeepRecord(&copy, kDeep - 1);

  ZUtlRecord holder;
  holder.RemoveAll(nullptr, "Rnested");
  holder.SetRecord(0, 0, *pSrc, 0);
  ExpectDeepRecord(&holder, kDeep + 1);
  ZUtlRecord got;
  pSrc->GetRecord(0, 0, got, 0);
  ExpectDeepRecord(&got, kDeep - 1);

  ZUtlRecord rows;
  rows.RemoveAll(nullptr, "Rnested");
  rows.Append(*pSrc);
  rows.CopyRow(*pSrc, 0, 1);
  rows.CopyCell(*pSrc, 0, 0, 2, 0);
  rows.Append(rows);  // its own rows, twice
  ASSERT_EQ(rows.GetCount(), 6);
  for (LONG nRow = 0; nRow < 6; ++nRow) ExpectDeepRecord(rows.GetRecordPtr(nRow, 0), kDeep - 1);
  ExpectDeepRecord(pSrc.get(), kDeep);  // the source as it was
}

TEST(DeepTreeTest, ResultSetsAreClonedAtAnyDepth) {
  ZUtlResultset* pDeep = DeepResultset(kDeep);
  auto expectDeep = [](ZUtlResultset* p, int nDepth) {
    for (int i = 0; i < nDepth; ++i) {
      ASSERT_EQ(p->GetCount(), 1) << "level " << i;
      ASSERT_EQ(p->GetRefCount(), 1) << "level " << i;
      p = p->GetRecordPtr(0, 0);
    }
    EXPECT_EQ(p->GetLong(0, 0), 7);
  };
  ZUtlResultset copy("s", 0);
  copy.SetString(0, 0, "before");
  copy.CloneFrom(pDeep);
  expectDeep(&copy, kDeep);
  copy.CloneFrom(pDeep);
  expectDeep(&copy, kDeep);
  copy.CloneFrom(copy.GetRecordPtr(0, 0));  // from a set nested in the copy itself
  expectDeep(&copy, kDeep - 1);
  expectDeep(pDeep, kDeep);  // the source as it was, its references given back
  pDeep->Release();
}

// A set whose destructor notes how many rows it still had.
std::vector<LONG> g_rowsAtDestruction;
class WatchedSet : public ZUtlResultset {
 public:
  ~WatchedSet() override { g_rowsAtDestruction.push_back(GetCount()); }
};

class OpenSet : public ZUtlResultset {
 public:
  using ZUtlResultset::SetCell;
  using ZUtlResultset::ZUtlResultset;
};

// Releasing, purging or destroying a tree of result sets or records allocates nothing, so it
// works when memory has run out: on a thread of its own (whose thread-local state is new),
// with the next allocation armed to fail, none is made.
TEST(DeepTreeTest, ReleasingNeedsNoMemory) {
  WEXL_SKIP_UNLESS_COUNTED();
  std::thread([] {
    auto expectNoAllocation = [](const char* pszWhat, const std::function<void()>& release) {
      const long nBefore = wexlcalc_test::AllocationCount();
      wexlcalc_test::g_nAllocationsLeft = 0;
      release();
      wexlcalc_test::g_nAllocationsLeft = -1;
      EXPECT_EQ(wexlcalc_test::AllocationCount(), nBefore) << pszWhat;
    };
    for (int nDepth : {600, kDeep}) {
      ZUtlResultset* pDeep = DeepResultset(nDepth);
      expectNoAllocation("Release of a deep set", [&] { pDeep->Release(); });
      pDeep = DeepResultset(nDepth);
      expectNoAllocation("Purge of a deep set", [&] { pDeep->Purge(); });
      pDeep->Release();
      std::unique_ptr<ZUtlRecord> pRecord = DeepRecord(nDepth);
      expectNoAllocation("deleting a deep record", [&] { pRecord.reset(); });
    }
    // Wide: many nested sets in one set, some held elsewhere too, which stay.
    OpenSet* pWide = new OpenSet("rsr", 0);
    ZUtlResultset* pShared = DeepResultset(3);
    for (LONG nRow = 0; nRow < 2000; ++nRow) {
      ZUtlResultset* pChain = DeepResultset(3);
      pWide->SetRecordAndPurge(nRow, 0, pChain);
      pChain->Release();
      pWide->SetString(nRow, 1, "text");
    }
    for (LONG nRow = 0; nRow < 2000; nRow += 7) pWide->SetCell(nRow, 2, 'r', pShared);
    expectNoAllocation("Release of a wide set", [&] { pWide->Release(); });
    EXPECT_EQ(pShared->GetRefCount(), 1);
    EXPECT_EQ(pShared->GetRecordPtr(0, 0)->GetCount(), 1);
    pShared->Release();
  }).join();
}

// A nested set of a derived class is destroyed by its own destructor, with its rows; the rows
// of a set go in order, below plain nested sets too.
TEST(DeepTreeTest, NestedSetsOfDerivedClassesSeeTheirRows) {
  // The protected cell write of any set: the member's address, named through OpenSet.
  void (ZUtlResultset::*pSetCell)(LONG, LONG, char, void*) = &OpenSet::SetCell;
  OpenSet parent("r", 0);
  for (LONG nRow = 0; nRow < 3; ++nRow) {
    ZUtlResultset* pPlain = new ZUtlResultset("rr", 0);
    for (LONG nCol = 0; nCol < 2; ++nCol) {
      WatchedSet* pWatched = new WatchedSet;
      pWatched->Initialize("l", 0);
      pWatched->SetLong(nRow * 2 + nCol, 0, 0);  // 1 to 6 rows
      (pPlain->*pSetCell)(0, nCol, 'r', pWatched);
      pWatched->Release();
    }
    parent.SetCell(nRow, 0, 'r', pPlain);
    pPlain->Release();
  }
  g_rowsAtDestruction.clear();
  parent.Purge();
  EXPECT_EQ(g_rowsAtDestruction, (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
}

TEST(DeepTreeTest, RecordWriterRefusesWhatTheReaderRefuses) {
  const std::unique_ptr<ZUtlRecord> pDeepest = DeepRecord(kImageNesting);
  char* pImage = pDeepest->Serialize();
  ASSERT_NE(pImage, nullptr);
  ZUtlRecord back;
  back.DeserializeAndFree(pImage);
  ZUtlRecord* p = &back;
  for (int i = 0; i < kImageNesting; ++i) p = p->GetRecordPtr(0, 0);
  EXPECT_STREQ(p->GetStringPtr(0, 0), "leaf");

  for (int nDepth : {kImageNesting + 1, 10000}) {
    const std::unique_ptr<ZUtlRecord> pTooDeep = DeepRecord(nDepth);
    EXPECT_EQ(ErrorOf([&] { ZBinSysFreeString(pTooDeep->Serialize()); }),
              "ZUtlRecord::Serialize: Records nested too deeply for an image")
        << nDepth;
    unsigned char* pPos = nullptr;
    EXPECT_EQ(ErrorOf([&] { pTooDeep->SerializeToBuffer(pPos); }),
              "ZUtlRecord::Serialize: Records nested too deeply for an image");
    // The refusal leaves nothing behind: a shallow record writes as before.
    ZBinSysFreeString(pDeepest->Serialize());
  }
}

TEST(DeepTreeTest, ResultSetWriterRefusesWhatTheReaderRefuses) {
  ZUtlResultset* pDeepest = DeepResultset(kImageNesting);
  char* pImage = pDeepest->Serialize();
  ZUtlResultset back;
  back.Deserialize(pImage);
  ZBinSysFreeString(pImage);
  ZUtlResultset* p = &back;
  for (int i = 0; i < kImageNesting; ++i) p = p->GetRecordPtr(0, 0);
  EXPECT_EQ(p->GetLong(0, 0), 7);

  for (int nDepth : {kImageNesting + 1, 10000}) {
    ZUtlResultset* pTooDeep = DeepResultset(nDepth);
    EXPECT_EQ(ErrorOf([&] { ZBinSysFreeString(pTooDeep->Serialize()); }),
              "ZUtlResultset::Serialize: Result sets nested too deeply for an image.")
        << nDepth;
    EXPECT_EQ(ErrorOf([&] { pTooDeep->GetSerializeByteCount(); }),
              "ZUtlResultset::Serialize: Result sets nested too deeply for an image.");
    pTooDeep->Release();
    ZBinSysFreeString(pDeepest->Serialize());
  }
  pDeepest->Release();
}

// A column code that the record does not free is written by no writer that its reader refuses.
TEST(DeepTreeTest, RecordWriterRefusesCellsOfAnUnreadableCode) {
  ZUtlRecord record;
  record.SetColType(0, REC_STRING | 1, "odd", 7, nullptr);
  char* pImage = record.Serialize();  // no rows: the code travels and reads back
  ZUtlRecord back;
  back.DeserializeAndFree(pImage);
  EXPECT_EQ(back.GetColDataType(0), REC_STRING | 1);
  record.NewRow(0);
  EXPECT_EQ(ErrorOf([&] { ZBinSysFreeString(record.Serialize()); }),
            "ZUtlRecord::AddToImage: Conversion Error");
}

}  // namespace
