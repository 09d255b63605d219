/*
 * Checks the byte image of a ZUtlRecord in both directions: records are written and held against
 * known bytes, and bytes are read back and held against the record or an expected error. FillTree
 * makes the broad sample tree, ImageOf writes a record out, ReadError reads bytes into a record
 * and turns the outcome into text, and ExpectSameTree walks the source and the copy side by side.
 * Malformed input comes from altering a good image or from ImageBuilder. Several tests reuse a
 * record after a refused read, because such a record must still be fit to clear, fill and read
 * into.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record/record_image_internal.h"
#include "record/record_image_test_util.h"
#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

using Bytes = wexlcalc_record_test::ImageBytes;
using ImageBuilder = wexlcalc_record_test::RecordImageBuilder;

// Format errors stand for counts, lengths or values that do not fit the bytes; image errors stand
// for a wrong magic or marker of the outermost image.
constexpr const char* kFormatError = "ZUtlRecord::LoadFromImage: Illegal Image format";
constexpr const char* kImageError = "ZUtlRecord::Deserialize: Illegal image";

// References to the shared constants, so a test that alters an image first copies it into a Bytes
// of its own.
const Bytes& kEmptyImage = wexlcalc_record_test::kEmptyRecordImage;
const Bytes& kWorkedExample = wexlcalc_record_test::kRecordImageExample;

// A record image written by Serialize, as bytes.
Bytes ImageOf(const ZUtlRecord& record) {
  char* p = record.Serialize();
  // The image contains NUL bytes, so its length must come from the byte string's own count; strlen
  // would stop inside it.
  Bytes b(p, p + ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return b;
}

// The caller owns the result. Tests pass it on to DeserializeAndFree or to a byte string cell and
// do not free it themselves.
char* ByteString(const Bytes& b) {
  return ZBinSysAllocStringByteLen(reinterpret_cast<const char*>(b.data()),
                                   static_cast<UINT>(b.size()));
}

// "no error", or "operation: message" of the error reading the bytes raises.
std::string ReadError(ZUtlRecord& record, const Bytes& b) {
  // The record belongs to the caller, so a test can still examine what a refused read left in it.
  return RecordErrorOf([&] { record.DeserializeAndFree(ByteString(b)); });
}

// Exposes the raw slots, to tell a null cell from an empty one.
class SlotRecord : public ZUtlRecord {
 public:
  // Looks the slot up by the column's own type and returns it as stored; a returned pointer still
  // belongs to the record.
  void* Cell(LONG nRow, LONG nCol) { return GetCell(nRow, nCol, GetColDataType(nCol)); }
};

// A tree with every cell type, nulls and bytes that need care included.
void FillTree(ZUtlRecord& r) {
  r.SetName("tree");
  r.SetRuntimeClass("Tree");
  // Each entry is a type letter followed by the column name. The F cell below is set through
  // SetLong as raw float bits, the G and C cells as text.
  r.RemoveAll(nullptr, "Lid,Fratio,Sname,Gprice,Cmoney,Rchild,Bblob");
  r.SetColType(7, REC_ANY, "any", SQLTYPE_ANY, nullptr);
  r.SetColType(8, REC_STRING, "when", SQLTYPE_DATETIME, nullptr);
  r.SetColType(9, REC_LONG, std::string(63, 'n').c_str(), SQLTYPE_INT, nullptr);  // longest
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the smallest value
  // has no plain literal.
  r.SetLong(0, 0, -2147483647 - 1);
  r.SetLong(0, 1, 0x3FC00000);  // the bits of 1.5f
  r.SetString(0, 2, "caf\xC3\xA9, \"quoted\"");
  r.SetString(0, 3, "-0.125");
  r.SetString(0, 4, "12.3400");
  // GetRecordPtr puts a record into a cell that has none yet, so the nested levels can be filled
  // straight through the pointer.
  ZUtlRecord* pChild = r.GetRecordPtr(0, 5);
  pChild->SetName("child");
  pChild->RemoveAll(nullptr, "Lk,Sv,Rgrand");
  // Setting row 1 first gives the child two rows. Its texts then cover both cases: an empty one in
  // row 0 and a null one in row 1.
  pChild->SetLong(1, 0, 7);
  pChild->SetString(0, 1, "");
  pChild->GetRecordPtr(0, 2)->RemoveAll("grand", "Bb");
  pChild->GetRecordPtr(0, 2)->SetZBstr(0, 0, ZBinSysAllocStringByteLen("x", 1), 0);
  // NULs in the middle and at the end show that the count, not a terminator, decides how many
  // bytes are carried.
  char* pBlob = ZBinSysAllocStringByteLen("a\0b\0", 4);
  r.SetZBstr(0, 6, pBlob, 0);
  r.SetVoidPtr(0, 7, reinterpret_cast<void*>(0x12345678));
  r.SetString(0, 8, "2024-02-29 23:59:59");
  r.SetLong(1, 0, 2147483647);                            // row 1: every other cell null
  r.SetZBstr(2, 6, ZBinSysAllocStringByteLen("", 0), 0);  // an empty byte string
}

// Compares two trees cell by cell through the accessors.
void ExpectSameTree(ZUtlRecord& a, ZUtlRecord& b) {
  EXPECT_STREQ(a.GetName(), b.GetName());
  EXPECT_STREQ(a.GetRuntimeClass(), b.GetRuntimeClass());
  // ASSERT leaves this call only, and the caller goes on. Once the counts agree, the loops may use
  // a's indexes on b.
  ASSERT_EQ(a.GetColCount(), b.GetColCount());
  ASSERT_EQ(a.GetCount(), b.GetCount());
  for (LONG c = 0; c < a.GetColCount(); ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    EXPECT_STREQ(a.GetColName(c), b.GetColName(c));
    EXPECT_EQ(a.GetColDataType(c), b.GetColDataType(c));
    EXPECT_EQ(a.GetSqlDataType(c), b.GetSqlDataType(c));
    for (LONG r = 0; r < a.GetCount(); ++r) {
      switch (a.GetColDataType(c)) {
        case REC_LONG:
          EXPECT_EQ(a.GetLong(r, c), b.GetLong(r, c));
          break;
        case REC_STRING: {
          const char* pa = a.GetStringPtr(r, c);
          // A null text is written as a lone NUL and reads back as an empty one. The comparison is
          // therefore one-sided: a must be the source and b the copy.
          EXPECT_STREQ(pa != nullptr ? pa : "", b.GetStringPtr(r, c));
          break;
        }
        case REC_RECORD:
          ExpectSameTree(*a.GetRecordPtr(r, c), *b.GetRecordPtr(r, c));
          break;
        case REC_ZBSTR: {
          const char* pa = a.GetZBstr(r, c, 0);
          const char* pb = b.GetZBstr(r, c, 0);
          const UINT n = ZBinSysStringByteLen(pa);
          ASSERT_EQ(n, ZBinSysStringByteLen(pb));
          // Null and empty byte strings both write a count of 0, and the reader turns that into
          // null, whichever the source held.
          if (n == 0) {
            EXPECT_EQ(pb, nullptr);
          } else {
            EXPECT_EQ(std::memcmp(pa, pb, n), 0);
          }
          break;
        }
        default:
          // The image keeps 4 bytes of such a cell, so just the low 32 bits are compared.
          EXPECT_EQ(static_cast<LONG>(reinterpret_cast<LONG_PTR>(a.GetVoidPtr(r, c))),
                    static_cast<LONG>(reinterpret_cast<LONG_PTR>(b.GetVoidPtr(r, c))));
      }
    }
  }
}

// The 47 bytes are 4 of magic, 12 of begin marker, 12 of version and counts, 1 of name, 7 of
// runtime class, 1 of type letters and 10 of end marker.
TEST(RecordImageTest, EmptyRecordIsFortySevenBytes) {
  ZUtlRecord r;
  // With a null position SerializeToBuffer writes nothing and returns the size the image needs.
  unsigned char* pPos = nullptr;
  EXPECT_EQ(r.SerializeToBuffer(pPos), 47);
  ASSERT_EQ(kEmptyImage.size(), 47u);
  EXPECT_EQ(ImageOf(r), kEmptyImage);
}

// The 70 bytes are the 47 of an empty record, two column texts of 4, two type codes of 4, 4 for
// the long and 3 for "ab" with its NUL.
TEST(RecordImageTest, WorkedExampleByteForByte) {
  ZUtlRecord r;
  r.SetColType(0, REC_LONG, "Id", SQLTYPE_INT, nullptr);
  r.SetColType(1, REC_STRING, "Nm", SQLTYPE_VARCHAR, nullptr);
  r.SetLong(0, 0, 5);
  r.SetString(0, 1, "ab");
  ASSERT_EQ(kWorkedExample.size(), 70u);
  EXPECT_EQ(ImageOf(r), kWorkedExample);

  // SerializeToBuffer writes where it is told, advances past the image and returns 0.
  Bytes buffer(kWorkedExample.size() + 1, 0xEE);
  unsigned char* pPos = buffer.data();
  EXPECT_EQ(r.SerializeToBuffer(pPos), 0);
  EXPECT_EQ(pPos, buffer.data() + kWorkedExample.size());
  // The spare byte keeps its fill value, so the writer stopped at the image's end.
  EXPECT_EQ(buffer.back(), 0xEE);

  ZUtlRecord back;
  ASSERT_EQ(ReadError(back, kWorkedExample), "no error");
  ExpectSameTree(r, back);
}

// The writer carries the whole 63-character name; the reader used to keep only 62 of them.
TEST(RecordImageTest, LongestColumnNameSurvivesItsImage) {
  const std::string name(63, 'n');
  ZUtlRecord r;
  // The name passed in has 66 characters; SetColType keeps the first 63, as the next check
  // confirms.
  r.SetColType(0, REC_LONG, (name + "cut").c_str(), SQLTYPE_INT, nullptr);
  ASSERT_EQ(r.GetColName(0), name);
  const Bytes image = ImageOf(r);
  ZUtlRecord back;
  ASSERT_EQ(ReadError(back, image), "no error");
  EXPECT_EQ(back.GetColName(0), name);
  EXPECT_EQ(back.GetSqlDataType(0), SQLTYPE_INT);
  EXPECT_EQ(ImageOf(back), image);
}

TEST(RecordImageTest, TreeWithEveryCellTypeRoundTrips) {
  ZUtlRecord tree;
  FillTree(tree);
  const Bytes image = ImageOf(tree);
  SlotRecord back;
  // The target starts with a name, a column and rows of its own, so anything the read failed to
  // replace would show up in the comparison.
  back.SetName("old");
  back.RemoveAll(nullptr, "Sold");
  back.SetString(3, 0, "released by the read");
  ASSERT_EQ(ReadError(back, image), "no error");
  ExpectSameTree(tree, back);
  EXPECT_EQ(ImageOf(back), image);

  // Row 1 held only nulls: texts and records come back empty but present, byte strings null.
  EXPECT_STREQ(static_cast<char*>(back.Cell(1, 2)), "");
  // Checked through the raw slot, since GetRecordPtr would itself put a record into a null cell
  // and hide the difference.
  EXPECT_NE(back.Cell(1, 5), nullptr);
  EXPECT_EQ(back.GetRecordPtr(1, 5)->GetColCount(), 0);
  // The writer puts the 47-byte image of an empty record in place of a null cell, which is where
  // this class name comes from.
  EXPECT_STREQ(back.GetRecordPtr(1, 5)->GetRuntimeClass(), "Record");
  EXPECT_EQ(back.Cell(1, 6), nullptr);
  EXPECT_EQ(back.Cell(2, 6), nullptr);  // the empty byte string
}

// An image that the record holds itself, in a byte string cell or further down its tree, reads
// as any other: what the record held goes only once the read is over.
TEST(RecordImageTest, AnImageTheRecordHoldsItselfReads) {
  ZUtlRecord tree;
  FillTree(tree);
  const Bytes image = ImageOf(tree);
  for (bool bNested : {false, true}) {
    ZUtlRecord r;
    r.RemoveAll(nullptr, "Sa,Bimage,Rr");
    r.SetString(0, 0, "held");
    // Both branches are lvalues of the same type, so holder refers to r or to its nested record
    // and no copy is made.
    ZUtlRecord& holder = bNested ? *r.GetRecordPtr(0, 2) : r;
    // Gives the nested record its byte string at column 1 too, so the lines below serve both
    // cases.
    if (bNested) holder.RemoveAll(nullptr, "Lx,Bimage");
    holder.SetZBstr(1, 1, ByteString(image), 0);
    char* pOwn = holder.GetZBstr(1, 1, 0);
    // Deserialize rather than DeserializeAndFree, because the cell owns these bytes and releases
    // them itself.
    ASSERT_EQ(RecordErrorOf([&] { r.Deserialize(pOwn); }), "no error");
    EXPECT_EQ(ImageOf(r), image);
    // Refused, it also reads its own bytes only while they live.
    r.RemoveAll(nullptr, "Ba");
    // The end marker takes 10 bytes, so a cut of 12 also removes half of the last LONG cell. That
    // makes it a format error rather than a bad marker.
    Bytes cut(image.begin(), image.end() - 12);
    r.SetZBstr(0, 0, ByteString(cut), 0);
    EXPECT_EQ(RecordErrorOf([&] { r.Deserialize(r.GetZBstr(0, 0, 0)); }), kFormatError);
  }
}

// For each cell type the size must be the same four ways: measured, written, skipped over and
// read. Text takes its length plus a NUL ("text" is 5), and a byte string takes a 4-byte count
// plus its bytes (3 bytes make 7).
TEST(RecordImageTest, ItemFunctionsMeasureWhatTheyWrite) {
  char szText[] = "text";
  char* pBlob = ZBinSysAllocStringByteLen("\0\1\2", 3);
  ZUtlRecord nested;
  nested.RemoveAll("n", "Lx");
  nested.SetLong(2, 0, 9);
  struct Case {
    LONG nType;
    void* pValue;
    LONG nSize;
  } cases[] = {
      {REC_LONG, reinterpret_cast<void*>(LONG_PTR{-5}), 4},
      {REC_ANY, reinterpret_cast<void*>(LONG_PTR{0x1234}), 4},
      {REC_STRING, szText, 5},
      {REC_STRING, nullptr, 1},
      {REC_ZBSTR, pBlob, 7},
      {REC_ZBSTR, nullptr, 4},
      {REC_RECORD, &nested, static_cast<LONG>(ImageOf(nested).size())},
      {REC_RECORD, nullptr, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nType);
    // The item functions take the address of a slot, which holds either the number itself or a
    // pointer to the value.
    LONG_PTR slot = reinterpret_cast<LONG_PTR>(c.pValue);
    EXPECT_EQ(UiToImage(nullptr, c.nType, &slot), c.nSize);
    // One byte more than the item needs, to catch a write past its end.
    Bytes item(static_cast<size_t>(c.nSize) + 1, 0xEE);
    ASSERT_EQ(UiToImage(item.data(), c.nType, &slot), c.nSize);
    EXPECT_EQ(item.back(), 0xEE);
    // Read back without a slot: only the size; with a slot: a value equal to the original.
    EXPECT_EQ(UiFromImage(item.data(), c.nSize, c.nType, nullptr), c.nSize);
    LONG_PTR read = 0;
    EXPECT_EQ(UiFromImage(item.data(), c.nSize, c.nType, &read), c.nSize);
    Bytes again(static_cast<size_t>(c.nSize));
    EXPECT_EQ(UiToImage(again.data(), c.nType, &read), c.nSize);
    // Values that live behind pointers cannot be compared by slot, so the value read is written
    // again and the bytes are compared, leaving out the spare byte.
    EXPECT_EQ(again, Bytes(item.begin(), item.end() - 1));
    void* pRead = reinterpret_cast<void*>(read);
    // A value read into a slot belongs to the caller, and each type has its own way of release.
    // Numbers need none.
    if (c.nType == REC_STRING) UiFree(&pRead);
    if (c.nType == REC_ZBSTR) ZBinSysFreeString(reinterpret_cast<char*>(read));
    if (c.nType == REC_RECORD) delete reinterpret_cast<ZUtlRecord*>(read);
  }
  ZBinSysFreeString(pBlob);

  LONG_PTR slot = 0;
  unsigned char item[8] = {};
  // 0x2000 is a type code without an item form, and both directions answer -1.
  EXPECT_EQ(UiToImage(item, 0x2000, &slot), -1);
  EXPECT_EQ(UiFromImage(item, 8, 0x2000, &slot), -1);
}

// The item may have more bytes in the vector than nRemaining allows, and the limit must win. A
// byte string of count 2 needs 4 + 2 = 6 bytes and is refused with 5 left. Count 0x7FFFFFFF would
// overflow a 32-bit sum once the 4 count bytes were added.
TEST(RecordImageTest, ItemsPastTheEndAreRefused) {
  struct Case {
    LONG nType;
    Bytes item;
    LONG nRemaining;
  } cases[] = {
      {REC_LONG, {1, 2, 3, 4}, 3},
      {REC_ANY, {1, 2, 3, 4}, -1},
      {REC_ZBSTR, {2, 0, 0, 0, 'a', 'b'}, 5},
      {REC_ZBSTR, {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 5},
      {REC_ZBSTR, {0xFC, 0xFF, 0xFF, 0xFF, 'a'}, 5},  // -4
      {REC_ZBSTR, {0, 0, 0}, 3},
      {REC_STRING, {'a', 'b', 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.item));
    Bytes item = c.item;
    LONG_PTR slot = 0;
    EXPECT_LT(UiFromImage(item.data(), c.nRemaining, c.nType, nullptr), 0);
    EXPECT_LT(UiFromImage(item.data(), c.nRemaining, c.nType, &slot), 0);
    // A refused item leaves the slot untouched, so the caller has nothing to free.
    EXPECT_EQ(slot, 0);
  }
  // A nested image raises the reader's own error from inside.
  Bytes image = kEmptyImage;
  LONG_PTR slot = 0;
  // An empty record needs 47 bytes; with 46 the NUL of the end marker is out of reach.
  EXPECT_EQ(RecordErrorOf([&] { UiFromImage(image.data(), 46, REC_RECORD, &slot); }), kFormatError);
  EXPECT_EQ(slot, 0);
}

TEST(RecordImageTest, TextItemsReadAsTheFormatSays) {
  struct Case {
    Bytes item;
    LONG nSize;  // -1: refused
    // The expected text with 0x01 before b is split into two literals because b is a hex digit and
    // would otherwise join the escape.
    std::string text;
  } cases[] = {
      {{'a', 'b', 0, 'x'}, 3, "ab"},
      {{'a', 0x01, 0}, 3, "a"},  // a final 0x01 is dropped
      {{0x01, 0}, 2, ""},
      {{0}, 1, ""},
      {{'a', 0x01, 'b', 0},
       4,
       "a\x01"
       "b"},
      {{'a', 'b'}, -1, ""},  // no NUL before the end
      {{}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.item));
    Bytes item = c.item;
    LONG_PTR slot = 0;
    // The size counts the bytes used up, not the text kept: 'a', 0x01, NUL gives 3 although the
    // text is just "a". A reader needs this to find the next item.
    ASSERT_EQ(UiFromImage(item.data(), static_cast<LONG>(item.size()), REC_STRING, &slot), c.nSize);
    if (c.nSize < 0) {
      EXPECT_EQ(slot, 0);
      continue;
    }
    // A string cell buffer: the bytes read and two further NULs.
    char* p = reinterpret_cast<char*>(slot);
    // For "ab" this is 3 bytes read plus 2, so 5. A dropped 0x01 still counts, so the buffer can
    // be longer than its text requires.
    EXPECT_EQ(ZBinSysStringByteLen(p), static_cast<UINT>(c.nSize) + 2);
    EXPECT_EQ(std::string(p), c.text);
    void* pText = p;
    UiFree(&pText);
  }
}

// Markers are matched without regard to case but must otherwise agree in full. Fewer than 16
// bytes, the length of magic and begin marker together, read as an empty record and not as an
// error.
TEST(RecordImageTest, MarkersAndShortImages) {
  auto withEnd = [](const std::string& end) {
    return ImageBuilder().Header(3, 0, 0).Text(end).bytes();
  };
  Bytes badMagic = kEmptyImage;
  badMagic[3] = 0x4E;
  Bytes begin = kEmptyImage;
  // Overwrites the 11 letters at offsets 4 to 14 and leaves the NUL at 15 in place.
  std::memcpy(&begin[4], "BEGINRECORD", 11);
  Bytes badBegin = kEmptyImage;
  badBegin[5] = 'a';
  struct Case {
    const char* name;
    Bytes image;
    std::string error;
  } cases[] = {
      {"lower-case end", withEnd("endrecord"), "no error"},
      {"capital begin", begin, "no error"},
      {"end marker one longer", withEnd("EndRecordX"), kImageError},
      {"end marker shorter", withEnd("EndRecor"), kImageError},
      {"wrong magic", badMagic, kImageError},
      {"wrong begin marker", badBegin, kImageError},
      {"15 bytes", Bytes(kWorkedExample.begin(), kWorkedExample.begin() + 15), "no error"},
      {"empty", {}, "no error"},
      {"trailing bytes ignored", ImageBuilder().Raw(kEmptyImage).Value(1).bytes(), "no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZUtlRecord r;
    r.RemoveAll("keep", "Lx");
    // The record holds a row beforehand, so zero counts after a read prove that the old content
    // was replaced.
    r.SetLong(1, 0, 1);
    EXPECT_EQ(ReadError(r, c.image), c.error);
    if (c.error == "no error") {
      EXPECT_EQ(r.GetColCount(), 0);
      EXPECT_EQ(r.GetCount(), 0);
    }
  }
  ZUtlRecord r;
  r.Deserialize(nullptr);
  r.DeserializeAndFree(nullptr);
  EXPECT_EQ(r.GetColCount(), 0);
  LONG nRemaining = 10;
  EXPECT_EQ(r.DeserializeImp(nullptr, nRemaining), 1);
}

TEST(RecordImageTest, OlderVersionsTakeSqlTypesFromTheLetters) {
  // Versions below 3 keep the SQL types as letters 'J' (code 0) to 'Z' (code 16) in the
  // type-letter text, and the column texts hold the names only; version 2 adds one text per
  // column that the reader skips. Versions above 3 read as version 3.
  struct Case {
    LONG nVersion;
    Bytes columns;
  } cases[] = {
      {0, ImageBuilder().Text("Id").Text("Nm").bytes()},
      {1, ImageBuilder().Text("Id").Text("Nm").bytes()},
      {2, ImageBuilder().Text("Id").Text("Nm").Text("skipped").Text("").bytes()},
      {3, ImageBuilder().Text("AId").Text("HNm").bytes()},
      {9, ImageBuilder().Text("AId").Text("HNm").bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nVersion);
    // In the old letters J is 0 and Q is 7, the same codes that A and H give at the front of the
    // version 3 column texts. The five images therefore describe one record.
    const Bytes image = ImageBuilder()
                            .Header(c.nVersion, 1, 2, c.nVersion < 3 ? "JQ" : "")
                            .Raw(c.columns)
                            .Value(REC_LONG)
                            .Value(REC_STRING)
                            .Value(5)
                            .Text("ab")
                            .End()
                            .bytes();
    ZUtlRecord r;
    ASSERT_EQ(ReadError(r, image), "no error");
    // The writer puts out version 3 whatever version was read, so each case must end in the same
    // 70 bytes.
    EXPECT_EQ(ImageOf(r), kWorkedExample);
  }
}

TEST(RecordImageTest, AnImageLeftReadingStaysSafe) {
  // A nested record whose own cells fail: both records hold what was read and clean up.
  ZUtlRecord tree;
  tree.RemoveAll(nullptr, "Ss,Rr,Ss");
  tree.SetString(0, 0, "before");
  tree.GetRecordPtr(0, 1)->RemoveAll("inner", "Ss,Bb");
  tree.GetRecordPtr(0, 1)->SetString(0, 0, "inner text");
  tree.GetRecordPtr(0, 1)->SetZBstr(0, 1, ZBinSysAllocStringByteLen("zz", 2), 0);
  Bytes image = ImageOf(tree);
  // From the end: the outer end marker and last text, the inner end marker, "zz", its count.
  const size_t nCount = image.size() - 10 - 1 - 10 - 2 - 4;
  // Guards the offset sum above: if the layout changed, this would fail before a wrong byte was
  // altered.
  ASSERT_EQ(image[nCount], 2);
  // Raises the count from 2 to 127 although just 23 bytes follow it, so the inner read fails after
  // its first cell and the outer one in the middle of its row.
  image[nCount] = 0x7F;

  ZUtlRecord r;
  EXPECT_EQ(ReadError(r, image), kFormatError);
  // A refused read does not empty the record: the row begun and the text before the failing cell
  // remain.
  EXPECT_EQ(r.GetCount(), 1);
  EXPECT_STREQ(r.GetStringPtr(0, 0), "before");
  r.Clear();
  r.RemoveAll("again", "Lx");
  r.SetLong(0, 0, 1);
  EXPECT_EQ(ReadError(r, image), kFormatError);
}

// Images that lie about their counts and lengths, each refused as a format error.
TEST(RecordImageTest, LyingImagesAreRefused) {
  // An image of one row and one column whose code and cell bytes are free to disagree.
  auto oneCell = [](LONG nType, const Bytes& item) {
    return ImageBuilder().Header(3, 1, 1).Text("Ac").Value(nType).Raw(item).End().bytes();
  };
  Bytes notRecord = kEmptyImage;
  // In an outermost image a wrong magic gives the image error; inside a cell, as used below, it
  // gives the format error.
  notRecord[0] = 0;
  Bytes chain = kEmptyImage;
  // The loop runs one time more than the limit, so the innermost record lies one level deeper than
  // the reader accepts.
  for (int i = 0; i <= wexlcalc_record::kMaxImageNesting; ++i) chain = oneCell(REC_RECORD, chain);
  // The counts are chosen to trip careless arithmetic: 0x40000000 rows times 4 columns is 2 to the
  // power 32, which wraps to 0 in 32 bits and would pass a size check made after the
  // multiplication. The record case claims two rows but supplies a single 47-byte image.
  struct Case {
    const char* name;
    Bytes image;
  } cases[] = {
      {"negative rows", ImageBuilder().Header(3, -1, 1).Text("Ac").Value(REC_LONG).End().bytes()},
      {"negative columns", ImageBuilder().Header(3, 0, -1).End().bytes()},
      {"rows without columns", ImageBuilder().Header(3, 5, 0).End().bytes()},
      {"more columns than bytes", ImageBuilder().Header(3, 0, 100).Text("Ac").End().bytes()},
      {"more rows than bytes",
       ImageBuilder().Header(3, 0x7FFFFFFF, 1).Text("Ac").Value(REC_STRING).End().bytes()},
      {"rows times columns overflow", ImageBuilder()
                                          .Header(3, 0x40000000, 4)
                                          .Columns({"Aa", "Ab", "Ac", "Ad"}, REC_LONG)
                                          .End()
                                          .bytes()},
      {"record cells larger than the image",
       ImageBuilder().Header(3, 2, 1).Text("Oc").Value(REC_RECORD).Raw(kEmptyImage).bytes()},
      {"byte count beyond the end",
       oneCell(REC_ZBSTR, ImageBuilder().Value(1000).Text("x").bytes())},
      {"negative byte count", oneCell(REC_ZBSTR, ImageBuilder().Value(-4).Text("x").bytes())},
      {"value cut short",
       ImageBuilder().Header(3, 1, 1).Text("Ac").Value(REC_LONG).Raw({1, 2}).bytes()},
      {"text without end",
       ImageBuilder().Header(3, 1, 1).Text("Hc").Value(REC_STRING).Raw({'a', 'b'}).bytes()},
      {"too few type letters",
       ImageBuilder().Header(1, 0, 2, "J").Columns({"a", "b"}, REC_LONG).End().bytes()},
      {"cell type without an item", oneCell(0x2000, {1, 2, 3, 4})},
      {"text code not a valid one", oneCell(REC_STRING | 1, {'a', 0})},
      {"record code not a valid one", oneCell(REC_RECORD | 1, kEmptyImage)},
      {"byte string code not a valid one", oneCell(REC_ZBSTR | 1, {0, 0, 0, 0})},
      {"nested image not a record", oneCell(REC_RECORD, notRecord)},
      {"nested too deep", chain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZUtlRecord r;
    EXPECT_EQ(ReadError(r, c.image), kFormatError);
    // Fills the record again after the refusal, which works only if the failed read left its
    // columns and cells in a consistent state.
    r.RemoveAll("reuse", "Sa,Rb");
    r.SetString(1, 0, "x");
  }
  // A code without an item is kept when no cell needs it.
  ZUtlRecord r;
  EXPECT_EQ(ReadError(r, ImageBuilder().Header(3, 0, 1).Text("Ac").Value(0x2000).End().bytes()),
            "no error");
  EXPECT_EQ(r.GetColDataType(0), 0x2000);
}

TEST(RecordImageTest, NestingUpToTheLimitReads) {
  ZUtlRecord top;
  ZUtlRecord* p = &top;
  // Each step adds a record inside the previous one, so p ends exactly kMaxImageNesting levels
  // below top.
  for (int i = 0; i < wexlcalc_record::kMaxImageNesting; ++i) {
    p->RemoveAll(nullptr, "Rr");
    // The new record has a column but no rows, and the cell exists only once a row does.
    p->NewRow(0);
    p = p->GetRecordPtr(0, 0);
  }
  p->SetName("deepest");
  const Bytes image = ImageOf(top);
  ZUtlRecord back;
  ASSERT_EQ(ReadError(back, image), "no error");
  EXPECT_EQ(ImageOf(back), image);

  // One level more does not read, and the writer refuses to make it.
  const Bytes deeper =
      ImageBuilder().Header(3, 1, 1).Columns({"Or"}, REC_RECORD).Raw(image).End().bytes();
  EXPECT_EQ(ReadError(back, deeper), kFormatError);
  p->RemoveAll(nullptr, "Rr");
  p->NewRow(0);
  // The result is not needed; the call is made to put a record into the cell, one level past the
  // limit.
  p->GetRecordPtr(0, 0);
  // The free matters only if Serialize wrongly succeeds: the test then fails without leaking the
  // image.
  EXPECT_EQ(RecordErrorOf([&] { ZBinSysFreeString(top.Serialize()); }),
            "ZUtlRecord::Serialize: Records nested too deeply for an image");
}

// Every cut of a real image is refused (or reads as empty below 16 bytes), and so is every
// byte flipped where it matters; nothing crashes or leaks, and the record reads the intact
// image afterwards.
TEST(RecordImageTest, TruncatedAndCorruptedImages) {
  ZUtlRecord tree;
  FillTree(tree);
  const Bytes image = ImageOf(tree);
  // One record takes all the reads below, so each starts from whatever the one before left behind.
  ZUtlRecord r;
  for (size_t n = 0; n < image.size(); ++n) {
    const std::string error = ReadError(r, Bytes(image.begin(), image.begin() + n));
    if (n < 16) {
      EXPECT_EQ(error, "no error") << n;
    } else if (error != kFormatError) {
      EXPECT_EQ(error, kImageError) << n;
    }
  }
  for (size_t i = 0; i < image.size(); ++i) {
    // The masks flip the lowest bit, the top bit and all bits. A row count of 3 becomes 2, 131 or
    // 252, which covers counts slightly wrong as well as far too large.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      Bytes bad = image;
      bad[i] ^= mask;
      const std::string error = ReadError(r, bad);
      if (error == "no error") {
        // Some changes still give a readable image, such as another letter in a name. The record
        // must then be complete enough to be written without an error.
        ZBinSysFreeString(r.Serialize());
      } else if (error != kFormatError) {
        // The mask is cast because an unsigned char would print as a character.
        EXPECT_EQ(error, kImageError) << i << " " << int(mask);
      }
    }
  }
  ASSERT_EQ(ReadError(r, image), "no error");
  EXPECT_EQ(ImageOf(r), image);
}

TEST(RecordImageTest, WritingACellWithoutAnItemFails) {
  ZUtlRecord r;
  r.SetColType(0, 0x2000, "odd", SQLTYPE_INT, nullptr);
  unsigned char* pPos = nullptr;
  // Past the 47 bytes of an empty record come the column text of 5, which is the SQL type letter,
  // "odd" and a NUL, and the type code of 4.
  EXPECT_EQ(r.SerializeToBuffer(pPos), 47 + 5 + 4);  // no rows: only the code is written
  r.RemoveAll(nullptr, nullptr);
  // A row is made while the column has a type that can hold a cell, and the code is changed
  // afterwards. The writer then meets a cell it has no item for, which an empty table would not
  // show.
  r.SetColType(0, REC_ANY, "odd", SQLTYPE_INT, nullptr);
  r.SetVoidPtr(0, 0, nullptr);
  r.SetColType(0, 0x2000, "odd", SQLTYPE_INT, nullptr);
  EXPECT_EQ(RecordErrorOf([&] { ZBinSysFreeString(r.Serialize()); }),
            "ZUtlRecord::AddToImage: Conversion Error");
}

}  // namespace
