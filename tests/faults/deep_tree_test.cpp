// Trees far deeper than any image can hold: built through the API, they are taken apart
// without a recursion as deep as the tree, and the writers refuse to make images that their
// readers would refuse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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
