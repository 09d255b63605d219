// The in-process image and blob cells: objects named by handle, each handed over once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "resultset/inproc_handles_internal.h"
#include "resultset/resultset_test_support.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/ztext.h"

namespace {

using std::string;

// 4 "Inpr" + 8 count + the column type field; then 8 handle letters and "Tail".
constexpr size_t kHandleOffset = 4 + 8 + 3;

// The blob is passed through untouched, so any address stands for one.
ZBlob* SomeBlob() {
  // Nothing reads through this pointer: SetBlob ignores its blob argument and GetBlob only tests
  // it for null.
  static char storage[8];
  return reinterpret_cast<ZBlob*>(storage);
}

// The image must hold all eight handle letters from offset 15 on. ReadLong gets a local cursor, so
// the caller's string is left as it was.
LONG HandleIn(const string& image) {
  const char* cursor = image.c_str() + kHandleOffset;
  return ZUtlResultRow::ReadLong(cursor);
}

// The 27 characters are 4 of marker, 8 of count, 3 of column types ("ls" and its 0x01), 8 of
// handle and 4 of "Tail". Serializing takes the rows out of the set but leaves its columns and its
// reference count.
TEST(ResultsetInproc, ImageHandsTheRowsOverOnce) {
  InprocMode mode(1);
  ZUtlResultset rs;
  FillLsExample(rs);
  OwnedImage image(rs.SerializeAndPurge());
  const string text = image.str();
  ASSERT_EQ(text.size(), 27u);
  EXPECT_EQ(text.substr(0, kHandleOffset), string("InprAAAAAAABls\x01"));
  EXPECT_EQ(text.substr(kHandleOffset + 8), "Tail");
  for (char c : text.substr(kHandleOffset, 8)) EXPECT_TRUE(c >= 'A' && c <= 'P');
  EXPECT_GT(HandleIn(text), 0);
  EXPECT_EQ(image.ByteLen(), 2u + 65u);
  EXPECT_EQ(rs.GetCount(), 0);
  EXPECT_EQ(rs.GetColCount(), 2);
  EXPECT_EQ(rs.GetRefCount(), 1);

  ZUtlResultset reader;
  reader.Deserialize(image.get());
  EXPECT_EQ(reader.GetCount(), 1);
  // An adopted table has exactly as many slots as rows, unlike an initialized set, which starts
  // with at least 32.
  EXPECT_EQ(reader.GetCapacity(), 1);
  EXPECT_EQ(reader.GetLong(0, 0), 7);
  EXPECT_STREQ(reader.GetStringPtr(0, 1), "ab");
  // Row 3 of a one-row set needs three new rows. The single slot is full, so AddNewRows allocates
  // 1 + 3 + 1 / 2 = 4 slots and copies the adopted row pointer over.
  reader.SetLong(3, 0, 1);  // the adopted table grows like any other
  EXPECT_EQ(reader.GetCount(), 4);

  ZUtlResultset second;
  FillLsExample(second);
  // The first read used up the handle, so the same image is now refused. The target loses the rows
  // it had, while the first reader keeps the adopted ones.
  ExpectRecordError([&] { second.Deserialize(image.get()); }, kDeserializeOp, kIllegalImage);
  EXPECT_EQ(second.GetCount(), 0);
  EXPECT_EQ(reader.GetLong(0, 0), 7);
}

TEST(ResultsetInproc, EmptySetNamesNoTable) {
  InprocMode mode(2);  // any non-zero mode
  ZUtlResultset rs("lx", 0);
  OwnedImage image(rs.SerializeAndPurge());
  EXPECT_EQ(image.str(), string("InprAAAAAAAAlx\x01") + "AAAAAAAATail");
  ZUtlResultset reader;
  FillLsExample(reader);
  // Reading an empty image still replaces what the reader held: its row goes and its columns
  // change from "ls" to "lx".
  reader.Deserialize(image.get());
  EXPECT_EQ(reader.GetCount(), 0);
  EXPECT_EQ(reader.GetColDataType(1), 'x');
  // The new row gets its own copy of "lx". This write turns that copy into "ls", which lets
  // GetStringPtr pass its type check although the column itself stays 'x'.
  reader.SetString(0, 1, "w");
  EXPECT_STREQ(reader.GetStringPtr(0, 1), "w");
}

// A forged or damaged image claims nothing, so the genuine image still hands the rows over.
// Nothing of it is trusted before every field, "Tail" included, has been read.
TEST(ResultsetInproc, ImageThatDoesNotMatchItsTableReleasesNothing) {
  InprocMode mode(1);
  ZUtlResultset rs;
  FillLsExample(rs);
  rs.SetLong(1, 0, 8);
  OwnedImage image(rs.SerializeAndPurge());
  const string genuine = image.str();
  struct Case {
    const char* name;
    std::function<void(string&)> damage;
  };
  // Offsets follow the image layout: 11 is the last count letter, 'C' for two rows, and 12 is the
  // first column type, so "ls" becomes "ss".
  const std::vector<Case> cases = {
      {"other handle", [](string& s) { s[kHandleOffset + 7] ^= 1; }},
      {"no handle", [](string& s) { s.replace(kHandleOffset, 8, "AAAAAAAA"); }},
      {"other row count", [](string& s) { s[11] = 'A'; }},
      {"other column types", [](string& s) { s[12] = 's'; }},
      {"handle cut short", [](string& s) { s.resize(kHandleOffset + 5); }},
      // Checked before the rows are claimed: a refused image takes no rows with it.
      {"tail cut off", [](string& s) { s.resize(s.size() - 4); }},
      {"tail cut short", [](string& s) { s.resize(s.size() - 1); }},
      {"other tail", [](string& s) { s.replace(s.size() - 4, 4, "Tall"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    string bad = genuine;
    c.damage(bad);
    ZUtlResultset reader;
    ExpectRecordError([&] { reader.Deserialize(bad.c_str()); }, kDeserializeOp, kIllegalImage);
    EXPECT_EQ(reader.GetCount(), 0);
  }
  {
    InprocMode off(0);  // outside in-process mode the marker itself is refused
    ZUtlResultset reader;
    ExpectRecordError([&] { reader.Deserialize(genuine.c_str()); }, kDeserializeOp, kIllegalImage);
  }
  ZUtlResultset reader;
  // This read must come last because it uses up the handle. Its success proves that none of the
  // refusals above claimed the rows.
  reader.Deserialize(genuine.c_str());
  EXPECT_EQ(reader.GetLong(1, 0), 8);
}

TEST(ResultsetInproc, NestedSetsTravelWithTheirRows) {
  InprocMode mode(1);
  ZUtlResultset inner;
  FillLsExample(inner);
  ZUtlResultset rs("r", 0);
  rs.SetRecordAndPurge(0, 0, &inner);
  OwnedImage image(rs.SerializeAndPurge());
  ZUtlResultset reader;
  reader.Deserialize(image.get());
  ASSERT_NE(reader.GetRecordPtr(0, 0), nullptr);
  // SetRecordAndPurge moves the rows into a new set and drops its own reference once the cell has
  // taken one, so the count goes 1, 2, 1. The trip through the image must not add another.
  EXPECT_EQ(reader.GetRecordPtr(0, 0)->GetRefCount(), 1);
  EXPECT_STREQ(reader.GetRecordPtr(0, 0)->GetStringPtr(0, 1), "ab");
}

// Each thread writes only its own element of failures, so the counters need no lock. With i below
// 200, t * 1000 + i differs for every image, and a handle resolved to another thread's rows shows
// up as a wrong value.
TEST(ResultsetInproc, HandlesAreSafeAcrossThreads) {
  InprocMode mode(1);
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (LONG i = 0; i < 200; ++i) {
        ZUtlResultset rs("ls", 0);
        rs.SetLong(0, 0, t * 1000 + i);
        char* image = rs.SerializeAndPurge();
        ZUtlResultset reader;
        try {
          reader.Deserialize(image);
          if (reader.GetLong(0, 0) != t * 1000 + i) ++failures[t];
        } catch (ZErr* e) {
          delete e;
          ++failures[t];
        }
        ZBinSysFreeString(image);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

// Mode 1 is needed to register a carrier, but any non-zero mode lets GetBlob release one. The
// second cell is a wildcard, which takes the letter 's' when SetBlob writes the handle text.
TEST(ResultsetBlob, CarrierLivesFromSetBlobToGetBlob) {
  ZUtlResultset rs("sx", 0);
  {
    InprocMode mode(1);
    rs.SetBlob(0, 0, SomeBlob(), 0);
    rs.SetBlob(0, 1, SomeBlob(), 0);
  }
  const LONG first = zatol(rs.GetStringPtr(0, 0));
  const LONG second = zatol(rs.GetStringPtr(0, 1));
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
  {
    InprocMode mode(0);  // outside in-process mode GetBlob releases nothing
    rs.GetBlob(0, 0, SomeBlob());
  }
  {
    InprocMode mode(2);
    rs.GetBlob(0, 0, SomeBlob());
    EXPECT_NE(rs.GetStringPtr(0, 0), nullptr);  // the cell keeps its text
    rs.GetBlob(0, 0, SomeBlob());               // a used handle releases nothing
  }
  // False means GetBlob already released the first carrier. The second was never read back, so it
  // can still be released, once.
  EXPECT_FALSE(ZReleaseBlobCarrier(first));
  EXPECT_TRUE(ZReleaseBlobCarrier(second));
  EXPECT_FALSE(ZReleaseBlobCarrier(second));
}

TEST(ResultsetBlob, OnlyTheHandleTextReleasesACarrier) {
  ZUtlResultset rs("s", 0);
  const LONG handle = ZRegisterBlobCarrier(new ZBlobCarrier);
  char text[34];
  zitoa(handle, text, 10);
  InprocMode mode(1);
  // GetBlob turns the parsed number back into decimal and compares: for handle 12, neither "12x"
  // nor "012" can match. "-12" does survive that comparison, so there it is the release of -12
  // that must find no carrier.
  for (const string& other : {string(text) + "x", " " + string(text), "0" + string(text),
                              string("-") + text, string(""), string("abc")}) {
    SCOPED_TRACE(other);
    rs.SetString(0, 0, other.c_str());
    rs.GetBlob(0, 0, SomeBlob());
  }
  rs.SetString(0, 0, nullptr);
  rs.GetBlob(0, 0, SomeBlob());
  EXPECT_TRUE(ZReleaseBlobCarrier(handle));
}

TEST(ResultsetBlob, ErrorsAndOtherModes) {
  ZUtlResultset rs("sl", 0);
  // The old text is written first so that a null afterwards proves SetBlob cleared the cell rather
  // than left it alone.
  for (LONG mode : {0, 2, -1}) {
    InprocMode scoped(mode);
    rs.SetString(0, 0, "old");
    rs.SetBlob(0, 0, SomeBlob(), 1);
    EXPECT_EQ(rs.GetStringPtr(0, 0), nullptr) << mode;
  }
  InprocMode mode(1);
  ExpectRecordError([&] { rs.GetBlob(0, 0, nullptr); }, "ZUtlResultset::GetBlob",
                    "Null blob object passed to the method.");
  ExpectRecordError([&] { rs.GetBlob(0, 1, SomeBlob()); }, "ZUtlResultRow::GetCell",
                    "Invalid column data type.");
  // The carrier is registered before the cell write fails on the 'l' column, so this also runs the
  // path in SetBlob that releases it and rethrows.
  ExpectRecordError([&] { rs.SetBlob(0, 1, SomeBlob(), 0); }, "ZUtlResultset::SetCell",
                    "The given column type does not match with the column type of the cell.");
}

}  // namespace
