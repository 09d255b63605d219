/*
 * Checks the parameter set as a typed sequence: values come back in the order and type they were
 * written, and 64 of them fill a row. Further tests compare the serialized image character by
 * character, in the plain form and in the in-process form that moves the rows by handle. Failing
 * calls are followed by a look at the cursor, which must not have moved.
 */
#include "wexlcalc/utl_param_set.h"

#include <gtest/gtest.h>

#include <string>

#include "resultset/resultset_test_support.h"

namespace {

using std::string;

constexpr const char* kInvalidCell = "The given row and column numbers are invalid.";
constexpr const char* kWrongType = "Invalid column data type.";

const string kWildcards(64, 'x');

// The set starts with room for 32 rows but a count of 0, so even the first read is outside the
// valid cells. It changes neither the cursor nor the output variable.
TEST(ParamSet, NewSetHasNoValues) {
  ZUtlParamSet params;
  LONG n = -1;
  ExpectRecordError([&] { params.GetNext(n); }, "ZUtlResultset::GetCell", kInvalidCell);
  EXPECT_EQ(params.GetCursor(), 0);
  EXPECT_EQ(n, -1);
  ZUtlResultset* rs = params.GetResultset();
  EXPECT_EQ(rs->GetColCount(), 64);
  EXPECT_EQ(rs->GetColDataType(63), 'x');
  EXPECT_EQ(rs->GetCapacity(), 32);
  EXPECT_EQ(rs->GetCount(), 0);
}

// A wildcard cell takes on the type of the value written to it, and reads don't convert. After a
// refused read the cursor still points at the same value, so a read with the right type succeeds.
TEST(ParamSet, ReadsMustNameTheWrittenType) {
  ZUtlParamSet params;
  params.SetNext(LONG{7});
  params.SetNext("ab");
  params.Rewind();
  const char* text = nullptr;
  ExpectRecordError([&] { params.GetNext(text); }, "ZUtlResultRow::GetCell", kWrongType);
  EXPECT_EQ(params.GetCursor(), 0);
  LONG n = 0;
  params.GetNext(n);
  EXPECT_EQ(n, 7);
  params.GetNext(text);
  EXPECT_STREQ(text, "ab");
  ExpectRecordError([&] { params.GetNext(n); }, "ZUtlResultRow::GetCell", kWrongType);
  EXPECT_EQ(params.GetCursor(), 2);
}

TEST(ParamSet, EveryTypeComesBackInOrder) {
  ZUtlParamSet params;
  ZUtlResultset nested;
  FillLsExample(nested);
  nested.SetLong(2, 0, 9);
  params.SetNext(2.5);
  params.SetNextDate(-1.25);
  // The cast picks the string overload, as a bare nullptr would also fit the record one. A null
  // string read into a ZString gives "", replacing the earlier "x".
  params.SetNext(static_cast<const char*>(nullptr));
  params.SetNext("text");
  params.SetNext(&nested);
  EXPECT_EQ(nested.GetCount(), 0);
  EXPECT_EQ(nested.GetColCount(), 2);
  params.Rewind();
  double d = 0;
  DATE dt = 0;
  ZString absent("x"), str;
  ZUtlResultset* rs = nullptr;
  params.GetNext(d);
  params.GetNextDate(dt);
  params.GetNext(absent);
  params.GetNext(str);
  params.GetNext(rs);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(dt, -1.25);
  EXPECT_EQ(absent, "");
  EXPECT_EQ(str, "text");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->GetCount(), 3);
  EXPECT_EQ(rs->GetRefCount(), 1);
  EXPECT_EQ(rs->GetLong(2, 0), 9);
}

// Values 0 to 64 make 65: number 63 lands in row 0, column 63, and number 64 opens row 1 at column
// 0.
TEST(ParamSet, SixtyFourValuesShareARow) {
  ZUtlParamSet params;
  for (LONG i = 0; i < 65; ++i) params.SetNext(i);
  ZUtlResultset* rs = params.GetResultset();
  EXPECT_EQ(rs->GetCount(), 2);
  EXPECT_EQ(rs->GetLong(0, 63), 63);
  EXPECT_EQ(rs->GetLong(1, 0), 64);
}

// Overwriting touches only the cell under the cursor. The first value even changes from LONG to
// string, while 2 and 3 stay readable behind it.
TEST(ParamSet, RewindThenWriteReplacesInOrder) {
  ZUtlParamSet params;
  params.SetNext(LONG{1});
  params.SetNext(LONG{2});
  params.SetNext(LONG{3});
  params.Rewind();
  params.SetNext("one");
  params.Rewind();
  const char* text = nullptr;
  LONG n = 0;
  params.GetNext(text);
  EXPECT_STREQ(text, "one");
  params.GetNext(n);
  EXPECT_EQ(n, 2);
  params.GetNext(n);
  EXPECT_EQ(n, 3);
}

TEST(ParamSet, ImageOfTheExample) {
  ZUtlParamSet params;
  params.SetNext(LONG{7});
  params.SetNext("ab");
  OwnedImage image(params.Serialize());
  // After the column types comes the row's own list of actual types, where unwritten cells stay
  // 'x' and add no data. The length is 4 + 8 + 65 + 65 + 8 + 3 + 4 = 157, plus the terminating
  // null.
  const string expected = "HeadAAAAAAAB" + kWildcards + "\x01" + "ls" + string(62, 'x') + "\x01" +
                          "AAAAAAAH" + "ab\x01" + "Tail";
  EXPECT_EQ(image.str(), expected);
  EXPECT_EQ(image.str().size() + 1, 158u);
  EXPECT_EQ(params.GetCursor(), 2);

  ZUtlParamSet other;
  other.SetNext(3.0);
  other.Deserialize(image.get());
  EXPECT_EQ(other.GetCursor(), 0);
  LONG n = 0;
  const char* text = nullptr;
  other.GetNext(n);
  other.GetNext(text);
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(text, "ab");

  // A failed read keeps the cursor.
  ExpectRecordError([&] { other.Deserialize("Heap"); }, kDeserializeOp, kIllegalImage);
  EXPECT_EQ(other.GetCursor(), 2);
}

TEST(ParamSet, InprocImageMovesTheValues) {
  InprocMode mode(1);
  ZUtlParamSet params;
  params.SetNext(LONG{7});
  params.SetNext("ab");
  OwnedImage image(params.SerializeAndPurge());
  const string text = image.str();
  ASSERT_EQ(text.size() + 1, 90u);
  // The handle differs from run to run, so its eight letters at 77 to 84 are skipped and only the
  // text around them is compared.
  EXPECT_EQ(text.substr(0, 77), "InprAAAAAAAB" + kWildcards + "\x01");
  EXPECT_EQ(text.substr(85), "Tail");
  EXPECT_EQ(params.GetCursor(), 0);
  LONG n = 0;
  ExpectRecordError([&] { params.GetNext(n); }, "ZUtlResultset::GetCell", kInvalidCell);

  ZUtlParamSet receiver;
  receiver.Deserialize(image.get());
  const char* value = nullptr;
  receiver.GetNext(n);
  receiver.GetNext(value);
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(value, "ab");
}

// The image replaces the 64 wildcard columns with a single 'l' column, but the cursor still counts
// 64 to a row. After one read it points at row 0, column 1, which doesn't exist, so the write
// fails instead of opening a new row. Back at column 0, a string is refused because the column is
// fixed to LONG.
TEST(ParamSet, ImageWithOtherColumnsKeepsItsRules) {
  ZUtlParamSet params;
  params.Deserialize((string("HeadAAAAAAABl\x01\x01") + "AAAAAAAFTail").c_str());
  LONG n = 0;
  params.GetNext(n);
  EXPECT_EQ(n, 5);
  ExpectRecordError([&] { params.SetNext(LONG{1}); }, "ZUtlResultset::SetCell", kInvalidCell);
  params.Rewind();
  ExpectRecordError([&] { params.SetNext("a"); }, "ZUtlResultset::SetCell",
                    "The given column type does not match with the column type of the cell.");
  EXPECT_EQ(params.GetCursor(), 0);
}

}  // namespace
