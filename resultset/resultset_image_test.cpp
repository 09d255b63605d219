#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "resultset/resultset_test_support.h"
#include "wexlcalc/utl_resultset.h"

namespace {

using std::string;

constexpr const char* kUnknownType = "The given column type is unknown.";

// The worked example: "ls", one row (7, "ab"), no row type string.
const string& kLsImage = kLsExampleImage;

string ImageOf(ZUtlResultset& rs) { return OwnedImage(rs.Serialize()).str(); }

// Reads image into rs, which must refuse it with "Illegal image".
void ExpectIllegal(ZUtlResultset& rs, const string& image) {
  ExpectRecordError([&] { rs.Deserialize(image.c_str()); }, kDeserializeOp, kIllegalImage);
}

// Reads a heap copy of exactly the image and its NUL, so that a read past it is caught by the
// sanitizers and the leak checker; returns what the reader raised.
ZErrCaught ReadCopy(ZUtlResultset& rs, const string& image) {
  std::vector<char> copy(image.c_str(), image.c_str() + image.size() + 1);
  return CatchZErr([&] { rs.Deserialize(copy.data()); });
}

// ReadCopy, true when the image was accepted; a refusal must be a record error from the reader.
bool TryRead(ZUtlResultset& rs, const string& image) {
  const ZErrCaught caught = ReadCopy(rs, image);
  if (!caught.bThrown) return true;
  EXPECT_EQ(caught.nCode, ZErr::kRecordError);
  EXPECT_TRUE(caught.strOperation == kDeserializeOp ||
              caught.strOperation == "ZUtlResultRow::Deserialize")
      << caught.strOperation;
  return false;
}

// A set that uses every letter: nested sets two deep, wildcard rows, null and empty texts,
// dates before 1899-12-30, and a double too long for the classic size bound.
void FillRichSet(ZUtlResultset& rs) {
  ZUtlResultset inner("sd", 0);
  inner.SetString(0, 0, "inner");
  inner.SetDate(1, 1, -693593.75);
  ZUtlResultset middle("lr", 0);
  middle.SetLong(0, 0, -5);
  middle.SetRecordAndPurge(0, 1, &inner);
  middle.SetLong(1, 0, 6);
  rs.Initialize("lsfdrx", 0);
  rs.SetLong(0, 0, -2147483647 - 1);
  rs.SetString(0, 1, "a b");
  rs.SetDouble(0, 2, -2.25);
  rs.SetDate(0, 3, -1.25);
  rs.SetRecordAndPurge(0, 4, &middle);
  rs.SetString(0, 5, "");
  rs.SetString(1, 1, nullptr);
  rs.SetDouble(1, 2, 1e30);
  rs.SetDate(1, 3, 36526.5);
  rs.SetLong(1, 5, 42);
  rs.SetDouble(2, 5, 0.5);
}

TEST(ResultsetImage, WorkedExampleByteForByte) {
  ZUtlResultset rs;
  FillLsExample(rs);
  EXPECT_EQ(rs.GetSerializeByteCount(), 60);
  OwnedImage image(rs.Serialize());
  EXPECT_EQ(image.str(), kLsImage);
  EXPECT_EQ(image.str().size(), 31u);  // 32 bytes with the NUL
  EXPECT_EQ(image.ByteLen(), 124u);
  EXPECT_EQ(rs.GetCount(), 1);

  ZUtlResultset empty("l", 0);
  EXPECT_EQ(ImageOf(empty), kEmptyLImage);
  ZUtlResultset none;
  EXPECT_EQ(ImageOf(none), string("HeadAAAAAAAA\x01") + "Tail");
}

TEST(ResultsetImage, LongFields) {
  const std::vector<std::pair<LONG, const char*>> cases = {
      {0, "AAAAAAAA"},          {7, "AAAAAAAH"},
      {64, "AAAAAAEA"},         {-1, "PPPPPPPP"},
      {36526, "AAAAIOKO"},      {43200000, "ACJDCOAA"},
      {2147483647, "HPPPPPPP"}, {-2147483647 - 1, "IAAAAAAA"}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    char buf[9] = {};
    char* out = buf;
    ZUtlResultRow::WriteLong(out, value);
    EXPECT_STREQ(buf, text);
    EXPECT_EQ(out, buf + 8);
    const char* in = buf;
    EXPECT_EQ(ZUtlResultRow::ReadLong(in), value);
    EXPECT_EQ(in, buf + 8);
  }
  // The reader takes the low 4 bits of each byte - 1 and checks nothing else.
  for (const auto& [text, value] :
       std::vector<std::pair<const char*, LONG>>{{"aaaaaaa2", 1},
                                                 {"@@@@@@@@", -1},
                                                 {"QQQQQQQR", 1},
                                                 {"\x01\x01\x01\x01\x01\x01\x01\x01", 0}}) {
    SCOPED_TRACE(text);
    const char* in = text;
    EXPECT_EQ(ZUtlResultRow::ReadLong(in), value);
  }
  // A field cut short by the NUL is refused and the cursor stays.
  const char* cut = "AAAAAAA";
  const char* cursor = cut;
  ExpectRecordError([&] { ZUtlResultRow::ReadLong(cursor); }, kDeserializeOp, kIllegalImage);
  EXPECT_EQ(cursor, cut);
  // Pointer fields carry 32 bits.
  char buf[9] = {};
  char* out = buf;
  ZUtlResultRow::WritePtr(out, reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234ABCDu)));
  const char* in = buf;
  EXPECT_EQ(ZUtlResultRow::ReadPtr(in),
            reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234ABCDu)));
}

// One cell per case: the set's single column, how it is set, the cell's field in the image,
// and how it reads back.
TEST(ResultsetImage, CellFields) {
  struct Case {
    const char* name;
    const char* types;
    std::function<void(ZUtlResultset&)> set;
    string field;
    std::function<void(ZUtlResultset&)> check;
  };
  const std::vector<Case> cases = {
      {"long", "l", [](ZUtlResultset& r) { r.SetLong(0, 0, 64); }, "AAAAAAEA",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetLong(0, 0), 64); }},
      {"double", "f", [](ZUtlResultset& r) { r.SetDouble(0, 0, 1.5); }, "1.500000\x01",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetDouble(0, 0), 1.5); }},
      {"tiny double", "f", [](ZUtlResultset& r) { r.SetDouble(0, 0, 1e-7); }, "0.000000\x01",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetDouble(0, 0), 0.0); }},
      {"negative double", "f", [](ZUtlResultset& r) { r.SetDouble(0, 0, -0.125); }, "-0.125000\x01",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetDouble(0, 0), -0.125); }},
      {"date", "d", [](ZUtlResultset& r) { r.SetDate(0, 0, 36526.5); }, "AAAAIOKOACJDCOAA",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetDate(0, 0), 36526.5); }},
      {"date before 1899-12-30", "d", [](ZUtlResultset& r) { r.SetDate(0, 0, -1.25); },
       "PPPPPPPPABEJJHAA", [](ZUtlResultset& r) { EXPECT_EQ(r.GetDate(0, 0), -1.25); }},
      {"negative half day", "d", [](ZUtlResultset& r) { r.SetDate(0, 0, -0.5); },
       "AAAAAAAAACJDCOAA", [](ZUtlResultset& r) { EXPECT_EQ(r.GetDate(0, 0), 0.5); }},
      {"date with milliseconds", "d",
       [](ZUtlResultset& r) { r.SetDate(0, 0, 2.0 + 1.0 / 86400000.0); }, "AAAAAAACAAAAAAAB",
       [](ZUtlResultset& r) { EXPECT_NEAR(r.GetDate(0, 0), 2.0 + 1.0 / 86400000.0, 1e-12); }},
      {"text", "s", [](ZUtlResultset& r) { r.SetString(0, 0, "ab"); }, "ab\x01",
       [](ZUtlResultset& r) { EXPECT_STREQ(r.GetStringPtr(0, 0), "ab"); }},
      {"null text", "s", [](ZUtlResultset& r) { r.SetString(0, 0, nullptr); }, "\x01",
       [](ZUtlResultset& r) {
         ASSERT_NE(r.GetStringPtr(0, 0), nullptr);
         EXPECT_STREQ(r.GetStringPtr(0, 0), "");
       }},
      {"empty text", "s", [](ZUtlResultset& r) { r.SetString(0, 0, ""); }, "\x01",
       [](ZUtlResultset& r) { EXPECT_STREQ(r.GetStringPtr(0, 0), ""); }},
      {"null nested set", "rl", [](ZUtlResultset& r) { r.SetLong(0, 1, 1); }, "AAAAAAAAAAAAAAAB",
       [](ZUtlResultset& r) { EXPECT_EQ(r.GetRecordPtr(0, 0), nullptr); }},
      {"nested set", "r",
       [](ZUtlResultset& r) {
         ZUtlResultset src;
         FillLsExample(src);
         r.SetRecordAndPurge(0, 0, &src);
       },
       "AAAAAAAB" + kLsImage,
       [](ZUtlResultset& r) {
         ASSERT_NE(r.GetRecordPtr(0, 0), nullptr);
         EXPECT_EQ(r.GetRecordPtr(0, 0)->GetRefCount(), 1);
         EXPECT_EQ(ImageOf(*r.GetRecordPtr(0, 0)), kLsImage);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZUtlResultset rs(c.types, 0);
    c.set(rs);
    const string image = ImageOf(rs);
    EXPECT_EQ(image, string("HeadAAAAAAAB") + c.types + "\x01\x01" + c.field + "Tail");
    ZUtlResultset back;
    ASSERT_TRUE(TryRead(back, image));
    c.check(back);
    EXPECT_EQ(back.GetCapacity(), 1);  // a set read from an image starts with exactly its rows
  }
}

TEST(ResultsetImage, WildcardRowsCarryTheirRowTypeString) {
  ZUtlResultset rs("xxx", 0);
  rs.SetLong(0, 0, 5);
  rs.SetString(0, 1, "t");
  rs.SetDouble(1, 2, 2.0);
  const string image = ImageOf(rs);
  EXPECT_EQ(image, string("HeadAAAAAAACxxx\x01") + "lsx\x01" + "AAAAAAAFt\x01" + "xxf\x01" +
                       "2.000000\x01" + "Tail");
  ZUtlResultset back;
  ASSERT_TRUE(TryRead(back, image));
  EXPECT_EQ(back.GetLong(0, 0), 5);
  EXPECT_STREQ(back.GetStringPtr(0, 1), "t");
  EXPECT_EQ(back.GetDouble(1, 2), 2.0);
  back.SetString(0, 2, "later");  // unset positions of a read row still take a type
  EXPECT_STREQ(back.GetStringPtr(0, 2), "later");

  // A row of a wildcard set whose image holds no row type string can still be written to.
  ZUtlResultset bare;
  ASSERT_TRUE(TryRead(bare, string("HeadAAAAAAABxx\x01\x01") + "Tail"));
  bare.SetString(0, 1, "kept");
  EXPECT_STREQ(bare.GetStringPtr(0, 1), "kept");
  EXPECT_EQ(ImageOf(bare), string("HeadAAAAAAABxx\x01") + "xs\x01kept\x01" + "Tail");
}

TEST(ResultsetImage, RichSetRoundTrips) {
  ZUtlResultset rs;
  FillRichSet(rs);
  const string image = ImageOf(rs);
  ZUtlResultset back;
  ASSERT_TRUE(TryRead(back, image));
  EXPECT_EQ(ImageOf(back), image);
  EXPECT_EQ(back.GetLong(0, 0), -2147483647 - 1);
  EXPECT_STREQ(back.GetStringPtr(1, 1), "");
  EXPECT_EQ(back.GetDouble(1, 2), 1e30);
  EXPECT_EQ(back.GetDate(0, 3), -1.25);
  EXPECT_EQ(back.GetDouble(2, 5), 0.5);
  ZUtlResultset* inner = back.GetRecordPtr(0, 4)->GetRecordPtr(0, 1);
  EXPECT_EQ(inner->GetDate(1, 1), -693593.75);
  EXPECT_STREQ(inner->GetStringPtr(0, 0), "inner");
}

TEST(ResultsetImage, LongDoubleTextsFitTheirByteString) {
  for (double value : {1e24, -1e23, 1e300, DBL_MAX, -DBL_MAX, 0.1, -0.0}) {
    SCOPED_TRACE(value);
    ZUtlResultset rs("ff", 0);
    rs.SetDouble(0, 0, value);
    rs.SetDouble(0, 1, value);
    OwnedImage image(rs.Serialize());
    EXPECT_LT(std::strlen(image.get()), image.ByteLen());
    // The C library's "%f" in the "C" locale is the reference for the text.
    char text[520];
    std::snprintf(text, sizeof(text), "%f", value);
    EXPECT_EQ(image.str(),
              string("HeadAAAAAAABff\x01\x01") + text + "\x01" + text + "\x01" + "Tail");
    ZUtlResultset back;
    ASSERT_TRUE(TryRead(back, image.str()));
    EXPECT_EQ(back.GetDouble(0, 1), value);
  }
}

// A German thread locale (1031) and, where the machine has it, a German C library locale: both
// use "," as decimal separator.
TEST(ResultsetImage, DecimalSeparatorIsAPointInEveryLocale) {
  const LCID lcidSaved = GetThreadLocale();
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const string restore = saved ? saved : "C";
  SetThreadLocale(1031);
  const bool bGermanCLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  ZUtlResultset rs("f", 0);
  rs.SetDouble(0, 0, 1.5);
  const string image = ImageOf(rs);
  ZUtlResultset back;
  const bool read = TryRead(back, image);
  std::setlocale(LC_NUMERIC, restore.c_str());
  SetThreadLocale(lcidSaved);
  RecordProperty("german_c_locale", bGermanCLocale ? "yes" : "not on this machine");
  EXPECT_EQ(image, string("HeadAAAAAAABf\x01\x01") + "1.500000\x01" + "Tail");
  ASSERT_TRUE(read);
  EXPECT_EQ(back.GetDouble(0, 0), 1.5);
}

// The size bound is a LONG. One nested set held by many cells (only the protected cell write
// can share it) counts past 2^31 bytes without the memory behind it: the count stops at the
// LONG limit, and Serialize refuses rather than write past a wrapped allocation.
TEST(ResultsetImage, ImagesPastTheLongRangeAreRefused) {
  struct SharingSet : ZUtlResultset {
    using ZUtlResultset::SetCell;
    using ZUtlResultset::ZUtlResultset;
  };
  ZUtlResultset* big = new ZUtlResultset("s", 0);
  big->SetString(0, 0, string(1 << 20, 'a').c_str());
  SharingSet rs("r", 0);
  for (LONG row = 0; row < 2100; ++row) rs.SetCell(row, 0, 'r', big);
  big->Release();
  EXPECT_EQ(rs.GetSerializeByteCount(), 0x7FFFFFFF);
  EXPECT_THROW(OwnedImage(rs.Serialize()), std::bad_alloc);
  rs.Purge();
  rs.SetCell(0, 0, 'r', nullptr);
  EXPECT_EQ(ImageOf(rs), string("HeadAAAAAAABr\x01\x01") + "AAAAAAAATail");
}

TEST(ResultsetImage, UnknownLettersAreRefused) {
  // Letters outside the six are taken by Initialize; an empty set of them still serializes.
  ZUtlResultset odd("q", 0);
  EXPECT_EQ(ImageOf(odd), string("HeadAAAAAAAAq\x01") + "Tail");
  // Once it has a row (left by a refused write), sizing and so serializing it fail.
  ExpectRecordError([&] { odd.SetLong(0, 0, 1); }, "ZUtlResultset::SetCell",
                    "The given column type does not match with the column type of the cell.");
  for (auto call : {std::function<void()>([&] { odd.GetSerializeByteCount(); }),
                    std::function<void()>([&] { OwnedImage(odd.Serialize()); })}) {
    ExpectRecordError(call, "ZUtlResultRow::GetSerializeByteCount", kUnknownType);
  }

  ZUtlResultset rs("l", 0);
  rs.SetLong(0, 0, 1);
  ZUtlResultRow row(1, "z");
  ExpectRecordError([&] { row.GetSerializeByteCount("l"); }, "ZUtlResultRow::GetSerializeByteCount",
                    kUnknownType);
  char buf[64];
  char* out = buf;
  ExpectRecordError([&] { row.Serialize(out, "l"); }, "ZUtlResultRow::Serialize", kUnknownType);
  row.Reset("l");

  ZUtlResultset back;
  ExpectRecordError([&] { back.Deserialize((string("HeadAAAAAAABq\x01\x01") + "Tail").c_str()); },
                    "ZUtlResultRow::Deserialize", kUnknownType);
  ExpectRecordError(
      [&] { back.Deserialize((string("HeadAAAAAAABx\x01") + "z\x01" + "Tail").c_str()); },
      "ZUtlResultRow::Deserialize", kUnknownType);
  EXPECT_EQ(back.GetCount(), 0);
}

// A row wrong in itself is refused for what is wrong with it, also where the rows around it
// cannot be trusted: here the outer count claims every byte it can, so that the nested set's
// one row (of at least 18 bytes) finds no room of its own when it is read.
TEST(ResultsetImage, RowsWrongInThemselvesAreRefusedForThat) {
  const string strRow = "\x01" + std::string(16 * 16, 'A');  // 16 dates of day 0, 0 ms
  const string image = string("HeadHPPPPPPPr\x01\x01") + "AAAAAAAB" + "HeadAAAAAAAB" +
                       std::string(16, 'd') + "q\x01" + strRow;
  ZUtlResultset rs;
  ExpectRecordError([&] { rs.Deserialize(image.c_str()); }, "ZUtlResultRow::Deserialize",
                    kUnknownType);
}

// A row read alone stops past the last field it read whole, a refused row type string
// included, and where a field that the image cuts short begins.
TEST(ResultsetImage, ARefusedRowLeavesTheCursorPastWhatItRead) {
  struct Case {
    const char* pszImage;
    const char* pszSetTypes;
    ptrdiff_t nStop;
  };
  const Case kCases[] = {
      {"ab\x01"
       "AAAAAAAB",
       "l", 3},  // a row type string of another length
      {"\x01"
       "AAAAAAAB"
       "cd",
       "ls", 9},  // a text without its separator
      {"\x01"
       "AAAAAAA",
       "l", 1},  // a long field cut short
      {"lx\x01"
       "AAAAAAAB",
       "xx", 11},  // no more fields after a complete row
  };
  for (const Case& c : kCases) {
    ZUtlResultRow row(static_cast<LONG>(std::strlen(c.pszSetTypes)));
    const char* p = c.pszImage;
    CatchZErr([&] { row.Deserialize(p, c.pszSetTypes); });
    EXPECT_EQ(p - c.pszImage, c.nStop) << c.pszImage;
    row.Reset(c.pszSetTypes);
  }
}

// A text of the set's own rows given as its image (a text ends at the first 0x01, so it can
// only be the start of one) is read while it lives: what the set held goes once the read is
// over.
TEST(ResultsetImage, AnImageTheSetHoldsItselfIsReadWhileItLives) {
  for (bool bNested : {false, true}) {
    ZUtlResultset rs("sr", 0);
    rs.SetString(0, 0, "HeadAAAAAAAAls");
    ZUtlResultset* pInner = new ZUtlResultset("s", 0);
    pInner->SetString(0, 0, "HeadAAAAAAAB");
    rs.SetRecordAndPurge(0, 1, pInner);
    pInner->Release();
    const char* pImage =
        bNested ? rs.GetRecordPtr(0, 1)->GetStringPtr(0, 0) : rs.GetStringPtr(0, 0);
    ExpectRecordError([&] { rs.Deserialize(pImage); }, kDeserializeOp, kIllegalImage);
    EXPECT_EQ(rs.GetCount(), 0);
    EXPECT_EQ(rs.GetColCount(), 0);
  }
}

TEST(ResultsetImage, BadImagesAreRefused) {
  struct Case {
    const char* name;
    string image;
    LONG nRowsLeft;  // -1: the set keeps what it held (the first marker was refused)
  };
  const string row =
      "\x01"
      "AAAAAAAH";
  const std::vector<Case> cases = {
      {"empty", "", -1},
      {"one letter changed", "Heaf" + kLsImage.substr(4), -1},
      {"marker cut short", "He", -1},
      {"in-process image outside in-process mode",
       "InprAAAAAAAAl\x01"
       "AAAAAAAATail",
       -1},
      {"tail displaced",
       "HeadAAAAAAAAl\x01"
       "XTail",
       0},
      {"tail missing", "HeadAAAAAAABl\x01" + row, 1},
      {"more rows than present", "HeadAAAAAAACl\x01" + row + "Tail", 1},
      {"huge row count",
       "HeadHPPPPPPPl\x01"
       "Tail",
       0},
      {"count cut short", "HeadAAA", 0},
      {"column types unterminated", "HeadAAAAAAAAls", 0},
      {"text unterminated",
       "HeadAAAAAAABs\x01\x01"
       "abc",
       0},
      {"long cut short",
       "HeadAAAAAAABl\x01\x01"
       "AAAA",
       0},
      {"second row bad",
       "HeadAAAAAAACl\x01" + row +
           "\x01"
           "AAA",
       1},
      {"row type string too short",
       "HeadAAAAAAABll\x01"
       "l\x01"
       "AAAAAAAHTail",
       0},
      {"row type string on a set without columns",
       "HeadAAAAAAAB\x01"
       "sl\x01"
       "Tail",
       0},
      {"row type string too long",
       "HeadAAAAAAABl\x01"
       "lll\x01"
       "AAAAAAAHTail",
       0},
      {"nested image never ends",
       "HeadAAAAAAABr\x01\x01"
       "AAAAAAABHeadAAAAAAAAl\x01",
       0},
      {"nested image is in-process",
       "HeadAAAAAAABr\x01\x01"
       "AAAAAAABInprAAAAAAAA\x01"
       "AAAAAAAATailTail",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZUtlResultset rs;
    FillLsExample(rs);
    ExpectIllegal(rs, c.image);
    if (c.nRowsLeft < 0) {
      EXPECT_EQ(ImageOf(rs), kLsImage);
    } else {
      EXPECT_EQ(rs.GetCount(), c.nRowsLeft);
    }
  }
  ZUtlResultset rs;
  ExpectRecordError([&] { rs.Deserialize(nullptr); }, kDeserializeOp, kIllegalImage);
  // The reader stops after "Tail": what follows is not read.
  ASSERT_TRUE(TryRead(rs, kLsImage + "trailing"));
  EXPECT_EQ(rs.GetCount(), 1);
  ASSERT_TRUE(TryRead(rs, "HeadAAAAAAAAl\x01Tail"));
  EXPECT_EQ(rs.GetCount(), 0);
  EXPECT_EQ(rs.GetColCount(), 1);
}

TEST(ResultsetImage, NestingHasALimit) {
  auto nested = [](int depth) {
    string image = string("HeadAAAAAAAAr\x01") + "Tail";
    for (int i = 0; i < depth; ++i)
      image = string("HeadAAAAAAABr\x01\x01") + "AAAAAAAB" + image + "Tail";
    return image;
  };
  ZUtlResultset rs;
  EXPECT_TRUE(TryRead(rs, nested(ZUtlResultset::kMaxNesting)));
  EXPECT_EQ(ImageOf(rs), nested(ZUtlResultset::kMaxNesting));
  ExpectIllegal(rs, nested(ZUtlResultset::kMaxNesting + 1));
  EXPECT_EQ(rs.GetCount(), 0);
}

// Every prefix and every single-byte change of a rich image: each is read or refused, and
// nothing is read past the NUL or leaked (the sanitizers and the leak checker watch).
TEST(ResultsetImage, TruncatedAndCorruptedImagesNeverCrash) {
  ZUtlResultset rs;
  FillRichSet(rs);
  const string image = ImageOf(rs);
  ZUtlResultset back;
  const string illegal = string(kDeserializeOp) + ": " + kIllegalImage;
  const string unknownType = "ZUtlResultRow::Deserialize: The given column type is unknown.";
  for (size_t n = 0; n < image.size(); ++n) {
    const ZErrCaught caught = ReadCopy(back, image.substr(0, n));
    EXPECT_EQ(caught.Text(), illegal) << n;
    EXPECT_EQ(caught.nCode, ZErr::kRecordError) << n;
  }
  // A changed byte is refused with one of the reader's two errors, or gives a set that reads
  // back equal: its own image is accepted and written again unchanged. (Number fields take any
  // byte for a digit, so the set's image need not be the changed one.)
  for (size_t i = 0; i < image.size(); ++i) {
    for (char b : {'\x01', 'A', 'P', 'H', 'x', 'r', 's', 'l', 'f', 'd', 'T', '9'}) {
      string bad = image;
      bad[i] = b;
      const ZErrCaught caught = ReadCopy(back, bad);
      if (caught.bThrown) {
        EXPECT_TRUE(caught.Text() == illegal || caught.Text() == unknownType)
            << i << " " << b << ": " << caught.Text();
        EXPECT_EQ(caught.nCode, ZErr::kRecordError) << i << " " << b;
      } else {
        const string written = ImageOf(back);
        if (bad == image) {
          EXPECT_EQ(written, image) << i;
        }
        ZUtlResultset again;
        EXPECT_FALSE(ReadCopy(again, written).bThrown) << i << " " << b;
        EXPECT_EQ(ImageOf(again), written) << i << " " << b;
      }
    }
  }
}

TEST(ResultsetImage, SerializeAndPurgeOutsideInprocModeIsSerialize) {
  InprocMode mode(0);
  ZUtlResultset rs;
  FillLsExample(rs);
  EXPECT_EQ(OwnedImage(rs.SerializeAndPurge()).str(), kLsImage);
  EXPECT_EQ(rs.GetCount(), 1);
}

}  // namespace
