// Every allocation failed in turn: for n = 0, 1, ... the n-th allocation of the operation under
// test fails, until the operation runs through without reaching a failure. Each run must end
// in a clean error (std::bad_alloc, a ZErr, or E_OUTOFMEMORY through COM) or in the right
// result, leak nothing, and leave the object usable. Where the hooks cannot fail the library's
// allocations (Windows, the sanitizers, valgrind) the tests skip themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record/record_image_test_util.h"
#include "resultset/resultset_test_support.h"
#include "server/com_test_util.h"
#include "tests/faults/fault_test_util.h"
#include "wexlcalc/colevariant.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"

namespace {

using wexlcalc_fault::ByteString;
using wexlcalc_fault::OutcomeOf;

// Needed because a negative count alone is ambiguous: it means either that nothing was armed or
// that the armed failure has happened.
bool g_bArmed = false;

// Fails the n-th allocation from now on (n = -1: none).
void Arm(long n) {
  g_bArmed = n >= 0;
  wexlcalc_test::g_nAllocationsLeft = n;
}

// Stops failing; true when the armed failure happened.
bool Disarm() {
  // Decided before both variables are reset. After Arm(3), an operation that allocates twice
  // leaves the count non-negative, so the answer is false and FailEachAllocation stops.
  const bool bFired = g_bArmed && wexlcalc_test::g_nAllocationsLeft < 0;
  g_bArmed = false;
  wexlcalc_test::g_nAllocationsLeft = -1;
  return bFired;
}

// Calls run(n) for n = -1 (nothing fails: caches that the library keeps for good are made
// here), then 0, 1, ... until run reports that its armed failure did not happen. Between two
// runs the heap must be as it was: run creates and destroys everything it uses.
void FailEachAllocation(const std::string& strWhat, const std::function<bool(long)>& run,
                        bool bAllocates = true) {
  // Runs before the first reading of LiveBytes, so memory that the library keeps for good is not
  // taken for a leak.
  run(-1);
  long n = 0;
  for (;; ++n) {
    const std::ptrdiff_t nBefore = wexlcalc_test::LiveBytes();
    const bool bFired = run(n);
    // A failed assertion returns from this helper alone; the test that called it goes on with its
    // next case.
    ASSERT_EQ(wexlcalc_test::LiveBytes() - nBefore, 0)
        << strWhat << ": failing allocation " << n << " leaks";
    // Tested after the leak check, so the last run, in which nothing failed, is checked for leaks
    // too.
    if (!bFired) break;
    // Ends a loop that would otherwise go on for ever if run kept reporting a failure.
    ASSERT_LT(n, 1000000) << strWhat;
  }
  if (bAllocates) {
    // The loop ending at n = 0 means that the very first allocation was never reached, so the test
    // would have proved nothing.
    EXPECT_GT(n, 0) << strWhat << " allocates nothing that could fail";
  }
}

// Outcomes of an operation whose n-th allocation failed.
void ExpectClean(const std::string& strOutcome, bool bFired, const std::string& strWhat, long n) {
  // With no failure only "ok" will do. After one, "ok" is still allowed, since an operation may
  // get over a failed allocation; the callers then compare its result with the right one.
  if (!bFired) {
    EXPECT_EQ(strOutcome, "ok") << strWhat << " fails with nothing failing";
    return;
  }
  EXPECT_TRUE(strOutcome == "ok" || strOutcome == "bad_alloc" || strOutcome == "ZErr")
      << strWhat << ", allocation " << n << ": " << strOutcome;
}

// Outcomes of an operation that gives pszOutcome with nothing failing, whose n-th allocation
// failed: a failure that fired shows, as bad_alloc or a clean error, never as success.
void ExpectOutcome(const std::string& strOutcome, bool bFired, const char* pszOutcome,
                   const char* pszWhat, long n) {
  if (!bFired) {
    EXPECT_EQ(strOutcome, pszOutcome) << pszWhat;
  } else {
    EXPECT_TRUE(strOutcome == "bad_alloc" || strOutcome == "ZErr") << pszWhat << ", " << n;
  }
}

std::string ImageOf(const ZUtlRecord& record) {
  char* p = record.Serialize();
  // Record images contain null bytes, so the length comes from the byte string and not from a
  // search for a terminator.
  std::string image(p, ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return image;
}

std::string ImageOf(ZUtlResultset& rs) {
  char* p = rs.Serialize();
  // Reads up to the first null byte, unlike the record version above, so anything behind such a
  // byte would escape the comparisons.
  std::string image(p);
  ZBinSysFreeString(p);
  return image;
}

std::string ImageOf(ZUtlParamSet& params) {
  char* p = params.Serialize();
  std::string image(p);
  ZBinSysFreeString(p);
  return image;
}

// ---- Test data -------------------------------------------------------------------------------

// A record with a cell of every class, a nested record two levels deep, and null cells.
void FillTree(ZUtlRecord& r) {
  r.SetName("tree");
  // The six names take columns 0 to 5; the two SetColType calls that follow add columns 6 and 7.
  r.RemoveAll(nullptr, "Lid,Fratio,Sname,Gprice,Rchild,Bblob");
  r.SetColType(6, REC_ANY, "any", SQLTYPE_ANY, nullptr);
  r.SetColType(7, REC_STRING, "when", SQLTYPE_DATETIME, nullptr);
  r.SetLong(0, 0, -7);
  r.SetLong(0, 1, 0x3FC00000);
  r.SetString(0, 2, "caf\xC3\xA9");
  r.SetString(0, 3, "-0.125");
  // The pointer leads to the nested record inside r, so what is written through it needs no
  // storing back.
  ZUtlRecord* pChild = r.GetRecordPtr(0, 4);
  pChild->SetName("child");
  pChild->RemoveAll(nullptr, "Lk,Sv,Rgrand");
  pChild->SetLong(1, 0, 7);
  pChild->SetString(0, 1, "v");
  pChild->GetRecordPtr(0, 2)->RemoveAll("grand", "Bb,Sname");
  // The explicit length 3 keeps the null byte in the middle. With 0 as the last argument the
  // record takes the string over, which is why nothing here frees it; WritingRecordCells passes 1
  // and frees its strings itself.
  pChild->GetRecordPtr(0, 2)->SetZBstr(0, 0, ZBinSysAllocStringByteLen("x\0y", 3), 0);
  pChild->GetRecordPtr(0, 2)->SetString(1, 1, "deep");
  r.SetZBstr(0, 5, ZBinSysAllocStringByteLen("a\0b", 3), 0);
  r.SetVoidPtr(0, 6, reinterpret_cast<void*>(0x1234));
  r.SetString(0, 7, "2024-02-29 23:59:59");
  // Row 1 gets only column 0 and row 2 only column 2; their other cells stay unwritten.
  r.SetLong(1, 0, 2147483647);
  r.SetString(2, 2, "last");
}

// Rows to sort: keys in column 0 with duplicates, texts in column 1.
void FillSortable(ZUtlRecord& r) {
  r.RemoveAll("sortable", "Lkey,Stext,Rnested");
  // Twelve rows with eight distinct keys: 3 occurs three times, 5 and 9 twice each.
  const LONG keys[] = {5, 3, 9, 3, 1, 5, 7, 2, 9, 0, 4, 3};
  for (LONG i = 0; i < static_cast<LONG>(sizeof keys / sizeof keys[0]); ++i) {
    r.SetLong(i, 0, keys[i]);
    // Row 0 gets "a", row 2 "ccc": the texts all differ, so the image shows which row of an equal
    // key stands where, or which one was kept.
    r.SetString(i, 1, std::string(static_cast<size_t>(i) + 1, static_cast<char>('a' + i)).c_str());
    // Rows 0, 4 and 8 get a nested record, so that sorting has to move these along with their
    // rows.
    if (i % 4 == 0) r.GetRecordPtr(i, 2)->RemoveAll("n", "Lv");
  }
}

// A set with every letter, nested sets two levels deep, and wildcard rows.
void FillRich(ZUtlResultset& rs) {
  rs.Initialize("lsfdrx", 0);
  rs.SetLong(0, 0, 7);
  rs.SetString(0, 1, "ab");
  rs.SetDouble(0, 2, 1.5);
  rs.SetDate(0, 3, 36526.5);
  ZUtlResultset child("lsr", 0);
  child.SetLong(0, 0, 1);
  child.SetString(1, 1, "inner");
  ZUtlResultset grand("sx", 0);
  grand.SetString(0, 0, "deepest");
  grand.SetLong(0, 1, 3);
  // Innermost first: grand must be in child before child goes into rs, or the set stored in rs
  // would lack its deepest level.
  child.SetRecordAndPurge(0, 2, &grand);
  rs.SetRecordAndPurge(0, 4, &child);
  rs.SetString(0, 5, "wild");
  // Column 5 holds a text in row 0 and a number here, which a wildcard column permits row by row.
  rs.SetDouble(1, 5, -2.25);
  rs.SetString(2, 1, nullptr);
}

void FillParams(ZUtlParamSet& params) {
  params.SetNext(LONG{7});
  params.SetNext("ab");
  params.SetNext(2.5);
  params.SetNextDate(36526.5);
  ZUtlResultset nested("ls", 0);
  nested.SetLong(0, 0, 1);
  nested.SetString(0, 1, "n");
  params.SetNext(&nested);
  // Five values stand before the loop, so the set receives 75 in all.
  for (LONG i = 0; i < 70; ++i) params.SetNext(i);  // a second row
}

// The documented example images (doc/record-image.md, doc/resultset-image.md).
std::string RecordWorkedExample() {
  const unsigned char bytes[] = {
      0x19, 0x34, 0x72, 0x4F, 'B', 'e', 'g', 'i', 'n', 'R', 'e', 'c', 'o', 'r', 'd', 0,   3,   0,
      0,    0,    1,    0,    0,   0,   2,   0,   0,   0,   0,   'R', 'e', 'c', 'o', 'r', 'd', 0,
      0,    'A',  'I',  'd',  0,   'H', 'N', 'm', 0,   4,   10,  0,   0,   0,   16,  0,   0,   5,
      0,    0,    0,    'a',  'b', 0,   'E', 'n', 'd', 'R', 'e', 'c', 'o', 'r', 'd', 0};
  // The size is given because the image has null bytes inside; a string built from the pointer
  // alone would end at the first.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string EmptyRecordImage() {
  const ZUtlRecord empty;
  return ImageOf(empty);
}

struct ImageCase {
  std::string strName;
  std::string image;
};

std::vector<ImageCase> RecordImages() {
  ZUtlRecord tree;
  FillTree(tree);
  // The images are made here, before the tests arm any failure.
  return {{"record worked example", RecordWorkedExample()},
          {"empty record", EmptyRecordImage()},
          {"record tree", ImageOf(tree)}};
}

std::vector<ImageCase> ResultsetImages() {
  ZUtlResultset rich;
  FillRich(rich);
  return {
      {"ls example", kLsExampleImage},
      {"empty l set", kEmptyLImage},
      {"date and float", std::string("HeadAAAAAAABdf\x01\x01"
                                     "AAAAIOKOACJDCOAA1.500000\x01Tail")},
      {"wildcard row", std::string("HeadAAAAAAABxxx\x01lsx\x01"
                                   "AAAAAAAFt\x01Tail")},
      {"rich set", ImageOf(rich)},
  };
}

std::vector<ImageCase> ParamSetImages() {
  ZUtlParamSet example;
  example.SetNext(LONG{7});
  example.SetNext("ab");
  ZUtlParamSet rich;
  FillParams(rich);
  return {{"parameter set example", ImageOf(example)}, {"rich parameter set", ImageOf(rich)}};
}

// ---- Reading images --------------------------------------------------------------------------

TEST(AllocationFailureTest, ReadingRecordImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  for (const ImageCase& c : RecordImages()) {
    FailEachAllocation(c.strName, [&](long n) {
      ZUtlRecord record;
      FillSortable(record);  // a record that held something before
      // Made before Arm, so that copying the image is not among the allocations that fail.
      const ByteString bytes(c.image);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { record.Deserialize(bytes.get()); });
      // Comes before the checks, which allocate memory themselves and could otherwise run into the
      // armed failure.
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, c.strName, n);
      if (strOutcome == "ok") {
        EXPECT_EQ(ImageOf(record), c.image) << c.strName << ", " << n;
      }
      // The same record reads the image again with nothing failing: a failed read must leave it
      // able to take new content, with no remains of the old.
      record.Deserialize(bytes.get());
      EXPECT_EQ(ImageOf(record), c.image) << c.strName << ", " << n;
      return bFired;
    });
  }
}

TEST(AllocationFailureTest, ReadingResultSetImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  for (const ImageCase& c : ResultsetImages()) {
    FailEachAllocation(c.strName, [&](long n) {
      ZUtlResultset rs;
      FillRich(rs);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { rs.Deserialize(c.image.c_str()); });
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, c.strName, n);
      if (strOutcome == "ok") {
        EXPECT_EQ(ImageOf(rs), c.image) << c.strName << ", " << n;
      }
      // Run after success and failure alike, so a set that has just read the image must also be
      // able to read it once more.
      rs.Deserialize(c.image.c_str());
      EXPECT_EQ(ImageOf(rs), c.image) << c.strName << ", " << n;
      return bFired;
    });
  }
}

// Records nested nLevels deep, each level's first cell holding the next; every other level
// claims 1000 rows when bLying.
std::string NestedRecordImage(int nLevels, bool bLying) {
  wexlcalc_record_test::ImageBytes image = wexlcalc_record_test::kEmptyRecordImage;
  for (int i = 0; i < nLevels; ++i) {
    wexlcalc_record_test::RecordImageBuilder level;
    level.Header(3, bLying && i % 2 == 0 ? 1000 : 1, 2).Columns({REC_RECORD, REC_LONG});
    image = level.Raw(image).Value(i).End().bytes();
  }
  return wexlcalc_record_test::ImageString(image);
}

// Images a reader refuses, or reads, only after nesting and lying counts: every failing
// allocation ends in a clean error and leaks nothing, in an object that held rows before.
TEST(AllocationFailureTest, ReadingNestedAndLyingImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  std::string strNestedSet = kEmptyLImage;
  std::string strLyingSet = kEmptyLImage;
  for (int i = 0; i < 12; ++i) {
    const std::string strRow = "\x01" + wexlcalc_fault::LongField(1);
    strNestedSet = "Head" + wexlcalc_fault::LongField(1) + "r\x01" + strRow + strNestedSet + "Tail";
    strLyingSet = "Head" + wexlcalc_fault::LongField(i % 2 == 0 ? 0x7FFFFFFF : 1) + "r\x01" +
                  strRow + strLyingSet + "Tail";
  }
  const struct {
    const char* pszName;
    std::string image;
    const char* pszOutcome;  // with nothing failing
  } kSets[] = {
      {"12 nested sets", strNestedSet, "ok"},
      {"12 nested sets, every other lying", strLyingSet, "ZErr"},
      {"wildcard rows", std::string("HeadAAAAAAPPxx\x01") + std::string(300, '\x01') + "Tail",
       "ZErr"},
  };
  const struct {
    const char* pszName;
    std::string image;
    const char* pszOutcome;
  } kRecords[] = {
      {"12 nested records", NestedRecordImage(12, false), "ok"},
      {"12 nested records, every other lying", NestedRecordImage(12, true), "ZErr"},
  };
  for (const auto& c : kRecords) {
    FailEachAllocation(c.pszName, [&](long n) {
      ZUtlRecord record;
      FillSortable(record);
      const ByteString bytes(c.image);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { record.Deserialize(bytes.get()); });
      const bool bFired = Disarm();
      ExpectOutcome(strOutcome, bFired, c.pszOutcome, c.pszName, n);
      if (strOutcome == "ok") {
        EXPECT_EQ(ImageOf(record), c.image) << c.pszName << ", " << n;
      }
      return bFired;
    });
  }
  for (const auto& c : kSets) {
    FailEachAllocation(c.pszName, [&](long n) {
      ZUtlResultset rs;
      FillRich(rs);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { rs.Deserialize(c.image.c_str()); });
      const bool bFired = Disarm();
      ExpectOutcome(strOutcome, bFired, c.pszOutcome, c.pszName, n);
      if (strOutcome == "ok") {
        EXPECT_EQ(ImageOf(rs), c.image) << c.pszName << ", " << n;
      }
      return bFired;
    });
  }
}

TEST(AllocationFailureTest, ReadingParameterSetImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  for (const ImageCase& c : ParamSetImages()) {
    FailEachAllocation(c.strName, [&](long n) {
      ZUtlParamSet params;
      // The read has to replace this value; if it stayed, the image compared below would differ.
      params.SetNext("before");
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { params.Deserialize(c.image.c_str()); });
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, c.strName, n);
      if (strOutcome == "ok") {
        EXPECT_EQ(ImageOf(params), c.image) << c.strName << ", " << n;
      }
      params.Deserialize(c.image.c_str());
      EXPECT_EQ(ImageOf(params), c.image) << c.strName << ", " << n;
      return bFired;
    });
  }
}

// ---- Record copies, sorting ------------------------------------------------------------------

struct RecordOperation {
  const char* pszName;
  // Takes two records so that copies and sorts fit one type; the sorts leave the second unused.
  std::function<void(ZUtlRecord& target, ZUtlRecord& src)> op;
  bool bBuiltAside;  // on failure the target is as it was
};

TEST(AllocationFailureTest, RecordCopies) {
  WEXL_SKIP_UNLESS_COUNTED();
  const std::vector<RecordOperation> operations = {
      {"FromUtlRecord copy", [](ZUtlRecord& t, ZUtlRecord& s) { t.FromUtlRecord(&s, 0); }, true},
      {"CopyRow", [](ZUtlRecord& t, ZUtlRecord& s) { t.CopyRow(s, 0, 1); }, false},
      {"Append", [](ZUtlRecord& t, ZUtlRecord& s) { t.Append(s); }, false},
      {"SetRecord copy", [](ZUtlRecord& t, ZUtlRecord& s) { t.SetRecord(0, 4, s, 0); }, false},
  };
  for (const RecordOperation& o : operations) {
    ZUtlRecord src;
    FillTree(src);
    // The expected images come from the same operation run with nothing failing, not from fixed
    // text.
    std::string strExpected;
    std::string strCopy;  // what a copy of src is (untyped cells are not copied)
    {
      ZUtlRecord target;
      FillTree(target);
      // Source and target are both filled by FillTree; this cell sets them apart, so that a target
      // left alone can be told from a whole copy.
      target.SetString(1, 2, "target");
      o.op(target, src);
      strExpected = ImageOf(target);
      // Compared with instead of the image of src, because the untyped column does not survive a
      // copy.
      target.FromUtlRecord(&src, 0);
      strCopy = ImageOf(target);
    }
    FailEachAllocation(o.pszName, [&](long n) {
      ZUtlRecord target;
      FillTree(target);
      target.SetString(1, 2, "target");
      const std::string strBefore = ImageOf(target);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { o.op(target, src); });
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, o.pszName, n);
      // A copy that reports success copied everything; one that failed left a valid target.
      const std::string strAfter = ImageOf(target);
      if (strOutcome == "ok") {
        EXPECT_EQ(strAfter, strExpected) << o.pszName << ", allocation " << n;
      } else if (o.bBuiltAside) {
        // For the other operations a failure may leave part of the work done, so their content is
        // not compared; taking the image above still shows that the target can be serialized.
        EXPECT_EQ(strAfter, strBefore) << o.pszName << ", allocation " << n;
      }
      // Recovery uses a whole copy whichever operation ran: an Append repeated on a target that
      // already has the rows would not give strExpected, while FromUtlRecord replaces the old
      // content.
      target.FromUtlRecord(&src, 0);
      EXPECT_EQ(ImageOf(target), strCopy) << o.pszName << ", allocation " << n;
      return bFired;
    });
  }
}

TEST(AllocationFailureTest, SortAndRemoveDuplicates) {
  WEXL_SKIP_UNLESS_COUNTED();
  LONG keys[] = {0, 1 | ZUtlRecord::SORT_DESCENDING};  // column 0, then 1 descending
  // The second argument is the number of keys used: with 2 the texts decide among equal keys, with
  // 1 only column 0 counts.
  const std::vector<RecordOperation> operations = {
      {"Sort", [&](ZUtlRecord& r, ZUtlRecord&) { r.Sort(keys, 2, 0); }, true},
      {"Sort removing duplicates", [&](ZUtlRecord& r, ZUtlRecord&) { r.Sort(keys, 1, 1); }, true},
      {"RemoveDuplicates in order",
       [&](ZUtlRecord& r, ZUtlRecord&) { r.RemoveDuplicates(keys, 1, 1); }, true},
  };
  // Fills the second parameter of op, which these operations ignore.
  ZUtlRecord unused;
  for (const RecordOperation& o : operations) {
    std::string strExpected;
    {
      ZUtlRecord r;
      FillSortable(r);
      o.op(r, unused);
      strExpected = ImageOf(r);
    }
    FailEachAllocation(o.pszName, [&](long n) {
      ZUtlRecord r;
      FillSortable(r);
      const std::string strBefore = ImageOf(r);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { o.op(r, unused); });
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, o.pszName, n);
      // All or nothing: after a failure the rows must stand in their first order with none
      // missing, since rows moved half-way would be lost or doubled.
      EXPECT_EQ(ImageOf(r), strOutcome == "ok" ? strExpected : strBefore)
          << o.pszName << ", allocation " << n;
      // After a success this works on rows already in order, so a second run must also change
      // nothing.
      o.op(r, unused);
      EXPECT_EQ(ImageOf(r), strExpected) << o.pszName << ", allocation " << n;
      return bFired;
    });
  }
}

// Enough rows for the sort's buckets of leading key bits: distinct longs in column 0, texts
// that tie ignoring case in column 1, a nested record in column 2.
void FillLargeSortable(ZUtlRecord& r) {
  r.RemoveAll("large", "Lkey,Stext,Rnested");
  const LONG nRows = 1100;
  r.NewRow(nRows - 1);
  for (LONG i = 0; i < nRows; ++i) {
    r.SetLong(i, 0, (i * 7919) % nRows);
    r.SetString(i, 1, i % 3 == 0 ? "same" : (i % 3 == 1 ? "Same" : "other"));
  }
}

// TagSort on each of its roads: keyed entries for a few tags and for enough for the buckets,
// rows named many times, and the heap of bare row numbers (a key that could fail behind one
// that decides, a tag outside the rows without keys). Every allocation comes before the first
// tag is written, so a failed one leaves the tags as they were.
TEST(AllocationFailureTest, TagSortOnEveryRoad) {
  WEXL_SKIP_UNLESS_COUNTED();
  LONG textThenLong[] = {1, 0 | ZUtlRecord::SORT_DESCENDING};
  LONG longThenNested[] = {0, 2};
  std::vector<LONG> fewTags = {5, 3, 5, 5, 1, 0, 1099, 3};
  std::vector<LONG> manyTags(1500);
  for (size_t i = 0; i < manyTags.size(); ++i) manyTags[i] = static_cast<LONG>((i * 37) % 1100);
  std::vector<LONG> looseTags = {7, 1100, -1, 7, 2147483647, 0};
  std::vector<LONG> sameTags(1200, 3);
  std::vector<LONG> everyRow(1100);  // each row once: the nested key is never reached
  for (size_t i = 0; i < everyRow.size(); ++i) everyRow[i] = static_cast<LONG>(1099 - i);
  const struct {
    const char* pszName;
    const std::vector<LONG>& tags;
    LONG* pKeys;
    LONG nKeys;
  } cases[] = {
      {"few tags", fewTags, textThenLong, 2},
      {"bucketed tags", manyTags, textThenLong, 2},
      {"one tag many times", sameTags, textThenLong, 1},
      {"heap of rows", everyRow, longThenNested, 2},
      {"heap of loose tags", looseTags, nullptr, 0},
  };
  ZUtlRecord r;
  FillLargeSortable(r);
  for (const auto& c : cases) {
    for (int bRemove = 0; bRemove < 2; ++bRemove) {
      const std::string strWhat = std::string(c.pszName) + (bRemove ? ", removing duplicates" : "");
      const LONG n = static_cast<LONG>(c.tags.size());
      std::vector<LONG> expected = c.tags;
      const LONG nExpected = r.TagSort(expected.data(), n, c.pKeys, c.nKeys, bRemove);
      FailEachAllocation(strWhat, [&](long nFail) {
        std::vector<LONG> tags = c.tags;
        LONG nKept = -1;
        Arm(nFail);
        const std::string strOutcome =
            OutcomeOf([&] { nKept = r.TagSort(tags.data(), n, c.pKeys, c.nKeys, bRemove); });
        const bool bFired = Disarm();
        ExpectClean(strOutcome, bFired, strWhat, nFail);
        if (strOutcome == "ok") {
          EXPECT_EQ(nKept, nExpected) << strWhat << ", allocation " << nFail;
          EXPECT_EQ(tags, expected) << strWhat << ", allocation " << nFail;
        } else {
          EXPECT_EQ(tags, c.tags) << strWhat << ", allocation " << nFail;
        }
        return bFired;
      });
    }
  }
}

// Sort and RemoveDuplicates on the bucketed road: a failure leaves the record as it was.
TEST(AllocationFailureTest, SortingManyRows) {
  WEXL_SKIP_UNLESS_COUNTED();
  LONG keys[] = {1, 0 | ZUtlRecord::SORT_DESCENDING};
  const struct {
    const char* pszName;
    std::function<void(ZUtlRecord&)> op;
  } operations[] = {
      {"Sort", [&](ZUtlRecord& r) { r.Sort(keys, 2, 0); }},
      {"Sort removing duplicates", [&](ZUtlRecord& r) { r.Sort(keys, 1, 1); }},
      {"RemoveDuplicates in order", [&](ZUtlRecord& r) { r.RemoveDuplicates(keys, 1, 1); }},
  };
  for (const auto& o : operations) {
    std::string strExpected;
    {
      ZUtlRecord r;
      FillLargeSortable(r);
      o.op(r);
      strExpected = ImageOf(r);
    }
    ZUtlRecord fresh;
    FillLargeSortable(fresh);
    const std::string strBefore = ImageOf(fresh);
    FailEachAllocation(o.pszName, [&](long n) {
      ZUtlRecord r;
      FillLargeSortable(r);
      Arm(n);
      const std::string strOutcome = OutcomeOf([&] { o.op(r); });
      const bool bFired = Disarm();
      ExpectClean(strOutcome, bFired, o.pszName, n);
      EXPECT_EQ(ImageOf(r), strOutcome == "ok" ? strExpected : strBefore)
          << o.pszName << ", allocation " << n;
      return bFired;
    });
  }
}

// Writing cells, one failure at a time anywhere in a series of writes: each write either
// happened or left the cell as it was, and the object goes on working.
TEST(AllocationFailureTest, WritingRecordCells) {
  WEXL_SKIP_UNLESS_COUNTED();
  // The byte strings handed in are made before any allocation can fail.
  char* pBytes = ZBinSysAllocStringByteLen("bytes", 5);
  char* pCopied = ZBinSysAllocStringByteLen("copy", 4);
  // Writes fixed values to fixed cells, so running it again over a series that broke off half-way
  // ends in the same image as one undisturbed run.
  const auto write = [&](ZUtlRecord& r) {
    r.SetString(0, 2, "a longer text than before");
    r.SetDouble(0, 3, 0.1);
    r.SetDate(1, 7, 36526.5);
    // pBytes serves every run, so the cell must make its own copy; taking the string over would
    // free it more than once.
    r.SetZBstr(2, 5, pBytes, 1);
    r.SetZBstr(3, 5, pCopied, 1);
    r.NewRow(40);
    r.GetRecordPtr(4, 4)->RemoveAll("made", "Lx");
  };
  std::string strExpected;
  {
    ZUtlRecord r;
    FillTree(r);
    write(r);
    strExpected = ImageOf(r);
  }
  FailEachAllocation("record cell writes", [&](long n) {
    ZUtlRecord r;
    FillTree(r);
    Arm(n);
    // An exception ends the series where it arises: the writes before it stand and those after it
    // do not run.
    const std::string strOutcome = OutcomeOf([&] { write(r); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "record cell writes", n);
    if (strOutcome == "ok") {
      EXPECT_EQ(ImageOf(r), strExpected) << "allocation " << n;
    }
    // Finishes the broken series from its beginning; a cell damaged by the failure would show in
    // the image.
    write(r);
    EXPECT_EQ(ImageOf(r), strExpected) << "allocation " << n;
    return bFired;
  });
  // Freed after the last run, since each call of write passes both strings again.
  ZBinSysFreeString(pBytes);
  ZBinSysFreeString(pCopied);
}

TEST(AllocationFailureTest, WritingResultSetAndParameterCells) {
  WEXL_SKIP_UNLESS_COUNTED();
  const auto write = [](ZUtlResultset& rs, ZUtlParamSet& params) {
    rs.SetString(0, 1, "a longer text than before");
    rs.SetLong(3, 5, 9);  // a new wildcard row
    // FillRich stops at row 2, so this write has to make the set grow well beyond the rows it has.
    rs.SetDouble(40, 2, 2.5);
    // Built inside write, so the failures also hit the making of the nested set and not just its
    // move into rs.
    ZUtlResultset moved("s", 0);
    moved.SetString(0, 0, "moved");
    rs.SetRecordAndPurge(1, 4, &moved);
    FillParams(params);
  };
  std::string strExpected, strParams;
  {
    ZUtlResultset rs;
    FillRich(rs);
    ZUtlParamSet params;
    write(rs, params);
    strExpected = ImageOf(rs);
    strParams = ImageOf(params);
  }
  FailEachAllocation("result set cell writes", [&](long n) {
    ZUtlResultset rs;
    FillRich(rs);
    ZUtlParamSet params;
    Arm(n);
    const std::string strOutcome = OutcomeOf([&] { write(rs, params); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "result set cell writes", n);
    if (strOutcome == "ok") {
      EXPECT_EQ(ImageOf(rs), strExpected) << "allocation " << n;
      EXPECT_EQ(ImageOf(params), strParams) << "allocation " << n;
    }
    // SetNext continues from the last value, so a parameter set broken off half-way cannot simply
    // be filled again; the result set can, because its writes name their cells.
    ZUtlParamSet fresh;
    write(rs, fresh);
    EXPECT_EQ(ImageOf(rs), strExpected) << "allocation " << n;
    EXPECT_EQ(ImageOf(fresh), strParams) << "allocation " << n;
    return bFired;
  });
}

// ---- Result sets -----------------------------------------------------------------------------

TEST(AllocationFailureTest, CloneFrom) {
  WEXL_SKIP_UNLESS_COUNTED();
  ZUtlResultset src;
  FillRich(src);
  const std::string strSource = ImageOf(src);
  FailEachAllocation("CloneFrom", [&](long n) {
    // The columns differ from those of src, so the clone has to replace the layout as well as the
    // rows.
    ZUtlResultset target("ls", 0);
    target.SetString(3, 1, "before");
    Arm(n);
    const std::string strOutcome = OutcomeOf([&] { target.CloneFrom(&src); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "CloneFrom", n);
    // Taken after a failure too: the content is then left open, but the target must still
    // serialize.
    const std::string strAfter = ImageOf(target);
    if (strOutcome == "ok") {
      EXPECT_EQ(strAfter, strSource) << "allocation " << n;
    }
    target.CloneFrom(&src);
    EXPECT_EQ(ImageOf(target), strSource) << "allocation " << n;
    return bFired;
  });
}

// Trees deeper than the copies keep on their own stack, so that their stacks of levels grow
// too: each failure leaves the target as it was (a record copy is built aside) or holding the
// top rows copied so far (a clone), and every reference the clone took is given back.
TEST(AllocationFailureTest, DeepCopies) {
  WEXL_SKIP_UNLESS_COUNTED();
  constexpr int kDepth = 40;
  ZUtlRecord src;
  {
    ZUtlRecord* p = &src;
    for (int i = 0; i < kDepth; ++i) {
      p->RemoveAll("level", "Rnested,Sname");
      p->SetString(0, 1, "text");
      p->NewRow(1);
      p->GetRecordPtr(1, 0)->RemoveAll("empty", "Lx");  // a second row
      p = p->GetRecordPtr(0, 0);
    }
    p->RemoveAll("leaf", "Sleaf");
    p->SetString(0, 0, "leaf");
  }
  const std::string strSource = ImageOf(src);
  FailEachAllocation("deep FromUtlRecord", [&](long n) {
    ZUtlRecord target;
    FillTree(target);
    target.SetName("level");  // the copy takes the name before it copies anything
    const std::string strBefore = ImageOf(target);
    Arm(n);
    const std::string strOutcome = OutcomeOf([&] { target.FromUtlRecord(&src, 0); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "deep FromUtlRecord", n);
    EXPECT_EQ(ImageOf(target), strOutcome == "ok" ? strSource : strBefore) << "allocation " << n;
    return bFired;
  });

  ZUtlResultset* pSet = new ZUtlResultset("l", 0);
  pSet->SetLong(0, 0, 7);
  for (int i = 0; i < kDepth; ++i) {
    ZUtlResultset* pParent = new ZUtlResultset("rsr", 0);
    pParent->SetRecordAndPurge(0, 0, pSet);
    pParent->SetString(0, 1, "text");
    pParent->SetRecordAndPurge(1, 2, pSet);  // an empty set in a second row
    pSet->Release();
    pSet = pParent;
  }
  const std::string strSet = ImageOf(*pSet);
  FailEachAllocation("deep CloneFrom", [&](long n) {
    ZUtlResultset target("ls", 0);
    target.SetString(3, 1, "before");
    Arm(n);
    const std::string strOutcome = OutcomeOf([&] { target.CloneFrom(pSet); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "deep CloneFrom", n);
    if (strOutcome == "ok") {
      EXPECT_EQ(ImageOf(target), strSet) << "allocation " << n;
    } else if (target.GetColCount() == 3) {
      EXPECT_LE(target.GetCount(), 1) << "allocation " << n;
    }
    EXPECT_EQ(ImageOf(*pSet), strSet) << "allocation " << n;
    int nLevel = 0;
    for (ZUtlResultset* p = pSet; p->GetColCount() == 3; p = p->GetRecordPtr(0, 0)) {
      EXPECT_EQ(p->GetRefCount(), 1) << "allocation " << n << ", level " << nLevel++;
    }
    return bFired;
  });
  pSet->Release();
}

TEST(AllocationFailureTest, InProcessWrite) {
  WEXL_SKIP_UNLESS_COUNTED();
  // Named so that it lives until the test ends; an unnamed temporary would be gone before the
  // first run.
  const InprocMode inproc(1);
  FailEachAllocation("SerializeAndPurge", [&](long n) {
    ZUtlResultset rs;
    FillRich(rs);
    // Recorded before the rows leave the set, and before Arm, so that this image cannot fail.
    const std::string strRows = ImageOf(rs);
    Arm(n);
    // Stays null when the call throws, so the failure branch has nothing to free.
    char* pImage = nullptr;
    const std::string strOutcome = OutcomeOf([&] { pImage = rs.SerializeAndPurge(); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "SerializeAndPurge", n);
    if (strOutcome == "ok") {
      // The rows went with the image, and a reader has them all.
      EXPECT_EQ(rs.GetCount(), 0);
      ZUtlResultset reader;
      reader.Deserialize(pImage);
      EXPECT_EQ(ImageOf(reader), strRows) << "allocation " << n;
      ZBinSysFreeString(pImage);
    } else {
      // The rows must be in one place or the other: without an image to carry them, the set must
      // still hold them all.
      EXPECT_EQ(ImageOf(rs), strRows) << "the set lost its rows at allocation " << n;
    }
    return bFired;
  });
}

TEST(AllocationFailureTest, InProcessRead) {
  WEXL_SKIP_UNLESS_COUNTED();
  const InprocMode inproc(1);
  FailEachAllocation("Deserialize in-process", [&](long n) {
    ZUtlResultset writer;
    FillRich(writer);
    const std::string strRows = ImageOf(writer);
    // Done before Arm, so that only the reading can fail.
    char* pImage = writer.SerializeAndPurge();
    ZUtlResultset reader("l", 0);
    reader.SetLong(0, 0, 1);
    Arm(n);
    const std::string strOutcome = OutcomeOf([&] { reader.Deserialize(pImage); });
    const bool bFired = Disarm();
    ExpectClean(strOutcome, bFired, "Deserialize in-process", n);
    // A successful read is not tried twice, as it is in ReadingResultSetImages: here the rows pass
    // from the image to the reader.
    if (strOutcome == "ok") {
      EXPECT_EQ(ImageOf(reader), strRows) << "allocation " << n;
    } else {
      // The rows are still the image's: a second try reads them.
      reader.Deserialize(pImage);
      EXPECT_EQ(ImageOf(reader), strRows) << "the rows were lost at allocation " << n;
    }
    // Comes after the second try, which still needs the image; both branches end here, so it is
    // freed once in each run.
    ZBinSysFreeString(pImage);
    return bFired;
  });
}

// ---- The automation object -------------------------------------------------------------------

// One IDispatch::Invoke with the arguments (P1 first) prepared before it, so that only the
// object's own allocations can fail. Returns the HRESULT, E_OUTOFMEMORY also when it comes in
// the EXCEPINFO.
HRESULT Invoke(IDispatch* pDispatch, DISPID dispid, std::vector<VARIANT> args, VARIANT* pResult,
               long nFail, bool& bFired) {
  // DISPPARAMS wants the last argument first: 12.5, 2, * is passed as *, 2, 12.5. The variants are
  // plain copies that still share the caller's strings, so they are not cleared here.
  std::vector<VARIANT> rgvarg(args.rbegin(), args.rend());
  DISPPARAMS params = {rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
  EXCEPINFO excep = {};
  UINT uArgErr = 0;
  Arm(nFail);
  HRESULT hr =
      pDispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, pResult, &excep, &uArgErr);
  // Disarm stands on the left so that it runs in any case; the other way round, a bFired already
  // true would skip it and leave the failure armed.
  bFired = Disarm() || bFired;
  if (hr == DISP_E_EXCEPTION && excep.scode == E_OUTOFMEMORY) hr = E_OUTOFMEMORY;
  // Any other error is reported here with its source and description, before the strings are
  // freed.
  if (FAILED(hr) && hr != E_OUTOFMEMORY) {
    ADD_FAILURE() << "dispid " << dispid << ", allocation " << nFail << ": 0x" << std::hex << hr
                  << " " << WexlTestUtf8(excep.bstrSource) << ": "
                  << WexlTestUtf8(excep.bstrDescription);
  }
  // After Invoke these strings belong to the caller. SysFreeString accepts null, so fields that
  // were not filled need no test.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

TEST(AllocationFailureTest, CalculateAndGetCalcResultThroughIDispatch) {
  WEXL_SKIP_UNLESS_COUNTED();
  IDispatch* pCalc = WexlTestCreateCalculator();
  ASSERT_NE(pCalc, nullptr);
  const COleVariant twelveAndAHalf(OLESTR("12.5"));
  const COleVariant two(OLESTR("2"));
  const COleVariant times(OLESTR("*"));
  COleVariant clear;
  clear.vt = VT_BOOL;
  clear.boolVal = VARIANT_TRUE;
  constexpr LONGLONG kTwentyFive = 250000;  // 25 as a currency
  auto result = [&](long nFail, bool& bFired, LONGLONG& nValue) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = Invoke(pCalc, 2, {clear}, &v, nFail, bFired);
    nValue = v.vt == VT_CY ? v.cyVal.int64 : -1;
    VariantClear(&v);
    return hr;
  };
  for (long nPhase = 0; nPhase < 2; ++nPhase) {
    // Phase 0 fails an allocation of Calculate, phase 1 one of GetCalcResult (which needs
    // none today).
    FailEachAllocation(
        nPhase == 0 ? "Calculate" : "GetCalcResult",
        [&](long n) {
          bool bFired = false;
          VARIANT ignored;
          VariantInit(&ignored);
          const HRESULT hrCalc = Invoke(pCalc, 1, {twelveAndAHalf, two, times}, &ignored,
                                        nPhase == 0 ? n : -1, bFired);
          VariantClear(&ignored);
          LONGLONG nValue = 0;
          bool bResultFired = false;
          const HRESULT hrResult = result(nPhase == 1 ? n : -1, bResultFired, nValue);
          bFired = bFired || bResultFired;
          if (hrCalc == E_OUTOFMEMORY) {
            // A failed Calculate empties the engine.
            EXPECT_EQ(hrResult, S_OK);
            EXPECT_EQ(nValue, 0) << "allocation " << n;
          } else if (hrResult == E_OUTOFMEMORY) {
            // A failed GetCalcResult leaves the engine as it was.
            bool bUnused = false;
            EXPECT_EQ(result(-1, bUnused, nValue), S_OK);
            EXPECT_EQ(nValue, kTwentyFive) << "allocation " << n;
          } else {
            EXPECT_EQ(hrCalc, S_OK);
            EXPECT_EQ(nValue, kTwentyFive) << "a failure reported as success at allocation " << n;
          }
          return bFired;
        },
        nPhase == 0);
  }
  pCalc->Release();
}

#ifndef _WIN32
// A read of the thread locale's decimal separator that runs out of memory is not kept for the
// thread: once memory is back, an integer costs what it cost before.
TEST(AllocationFailureTest, ASeparatorReadThatRanOutOfMemoryIsReadAgain) {
  WEXL_SKIP_UNLESS_COUNTED();
  IDispatch* pCalc = WexlTestCreateCalculator();
  ASSERT_NE(pCalc, nullptr);
  COleVariant integer;
  integer.vt = VT_I4;
  integer.lVal = 25;
  COleVariant clear;
  clear.vt = VT_BOOL;
  clear.boolVal = VARIANT_TRUE;
  auto calculate = [&](long nFail) {
    bool bFired = false;
    VARIANT ignored;
    VariantInit(&ignored);
    Invoke(pCalc, 1, {integer}, &ignored, nFail, bFired);
    VariantClear(&ignored);
    Invoke(pCalc, 2, {clear}, &ignored, -1, bFired);  // an empty engine for the next
    VariantClear(&ignored);
    return bFired;
  };
  auto allocationsOfOne = [&] {
    const long nBefore = wexlcalc_test::AllocationCount();
    calculate(-1);
    return wexlcalc_test::AllocationCount() - nBefore;
  };
  OLECHAR szSeparator[8] = {};
  ASSERT_NE(0, GetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, szSeparator, 8));
  calculate(-1);
  const long nPlain = allocationsOfOne();
  for (long nFail = 0;; ++nFail) {
    // The same separator again: every thread reads its locale's entries anew.
    ASSERT_TRUE(SetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, szSeparator));
    const bool bFired = calculate(nFail);
    ASSERT_EQ(allocationsOfOne(), nPlain) << "after failing allocation " << nFail;
    if (!bFired) break;
  }
  pCalc->Release();
}

std::string ReadText(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A registration or removal that runs out of memory leaves the registry file as it found it,
// the previous registration included; one that gets through writes all of its change.
TEST(AllocationFailureTest, RegistrationLeavesWhatItFound) {
  WEXL_SKIP_UNLESS_COUNTED();
  // In memory where the machine has it: every run commits, and commits flush to disk.
  std::string strDir;
  for (const char* pszBase : {"/dev/shm", "/tmp"}) {
    std::string strTemplate = std::string(pszBase) + "/wexlcalc-faults-XXXXXX";
    if (mkdtemp(&strTemplate[0]) != nullptr) {
      strDir = strTemplate;
      break;
    }
  }
  ASSERT_FALSE(strDir.empty());
  const std::string strPath = strDir + "/registry";
  setenv("WEXLCALC_REGISTRY", strPath.c_str(), 1);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string strRegistered = ReadText(strPath);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  const std::string strUnregistered = ReadText(strPath);
  // A registration of the module from elsewhere, which a new one replaces.
  std::string strOld = strRegistered;
  for (size_t nAt; (nAt = strOld.find("libwexlcalc")) != std::string::npos;) {
    strOld.replace(nAt, 11, "libold");
  }
  struct Case {
    const char* pszName;
    const std::string& strBefore;
    const std::string& strAfter;
    HRESULT (*pfn)();
  };
  const Case cases[] = {
      {"DllInstall user", strOld, strRegistered, [] { return DllInstall(TRUE, u"user"); }},
      {"DllRegisterServer", strOld, strRegistered, [] { return DllRegisterServer(); }},
      {"DllUnregisterServer", strRegistered, strUnregistered, [] { return DllUnregisterServer(); }},
  };
  for (const Case& c : cases) {
    FailEachAllocation(c.pszName, [&](long n) {
      std::ofstream(strPath, std::ios::binary | std::ios::trunc) << c.strBefore;
      Arm(n);
      const HRESULT hr = c.pfn();
      const bool bFired = Disarm();
      const std::string strText = ReadText(strPath);
      if (hr == S_OK) {
        EXPECT_EQ(strText, c.strAfter) << c.pszName << ", allocation " << n;
      } else {
        EXPECT_EQ(hr, E_OUTOFMEMORY)
            << c.pszName << ", allocation " << n << ": " << WexlComLastErrorText();
        EXPECT_EQ(strText, c.strBefore) << c.pszName << ", allocation " << n;
      }
      EXPECT_TRUE(hr == S_OK || bFired) << c.pszName;
      return bFired;
    });
  }
  // Readers of the registry: class lookup and loading answer E_OUTOFMEMORY, and let nothing
  // through their C entry points.
  std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strRegistered;
  FailEachAllocation("CLSIDFromProgID and CoCreateInstance", [&](long n) {
    Arm(n);
    CLSID clsid = {};
    HRESULT hr = E_FAIL;
    IDispatch* pDispatch = nullptr;
    try {
      hr = CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc"), &clsid);
      if (hr == S_OK) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&pDispatch));
      }
    } catch (...) {
      ADD_FAILURE() << "an exception left a COM entry point, allocation " << n;
    }
    const bool bFired = Disarm();
    if (pDispatch != nullptr) pDispatch->Release();
    EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY)
        << "allocation " << n << ": " << std::hex << hr << " " << WexlComLastErrorText();
    return bFired;
  });
  CoFreeUnusedLibraries();
  unsetenv("WEXLCALC_REGISTRY");
  std::system(("rm -rf '" + strDir + "'").c_str());
}
#endif

}  // namespace
