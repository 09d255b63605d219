/*
 * Checks how a result set behaves in memory: its growth, cell typing, copying and ownership,
 * without going through the image format. A write is first checked for bounds, then adds the rows
 * it needs, then compares letters, so a refused write can still leave rows behind. A read is
 * checked for bounds by the set and for its letter by the row, which is why the expected operation
 * names differ. The tests share no sets. Releases of texts and nested sets are mostly not asserted
 * and show up only when the tests run under a leak checker.
 */
#include "wexlcalc/utl_resultset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resultset/resultset_test_support.h"

namespace {

// Raised for a bad row or column by both the set's SetCell and its GetCell, so the operation name
// tells a write from a read.
constexpr const char* kInvalidCell = "The given row and column numbers are invalid.";
// Raised by the row's GetCell when the getter does not fit the cell's letter, which includes a
// wildcard cell that was never set.
constexpr const char* kWrongType = "Invalid column data type.";
constexpr const char* kMismatch =
    "The given column type does not match with the column type of the cell.";

// Opens the protected cell access for letters that no public setter uses.
class CellSet : public ZUtlResultset {
 public:
  using ZUtlResultset::SetCell;
  using ZUtlResultset::ZUtlResultset;
};

// Writing row 5 of an empty set gives 6 rows, 0 to 5. In columns with a fixed letter the untouched
// cells are readable and give 0 or a null text, not an error.
TEST(ResultsetModel, WritingPastTheLastRowAddsEmptyRows) {
  ZUtlResultset rs("ls", 0);
  rs.SetLong(5, 0, 7);
  EXPECT_EQ(rs.GetCount(), 6);
  EXPECT_EQ(rs.GetLong(5, 0), 7);
  EXPECT_EQ(rs.GetLong(2, 0), 0);
  EXPECT_EQ(rs.GetStringPtr(2, 1), nullptr);
  // The rows are added before the type check, and they stay.
  ExpectRecordError([&] { rs.SetString(9, 0, "a"); }, "ZUtlResultset::SetCell", kMismatch);
  EXPECT_EQ(rs.GetCount(), 10);
}

// Row 0x7FFFFFFF is refused although it is not negative, because its row count would be one more
// than a LONG can hold.
TEST(ResultsetModel, BoundsAreCheckedOnEveryAccess) {
  ZUtlResultset rs("ls", 0);
  rs.SetLong(5, 0, 7);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* op;
  };
  const std::vector<Case> cases = {
      {"negative row write", [&] { rs.SetLong(-1, 0, 1); }, "ZUtlResultset::SetCell"},
      {"column past end write", [&] { rs.SetLong(0, 2, 1); }, "ZUtlResultset::SetCell"},
      {"negative column write", [&] { rs.SetString(0, -1, "a"); }, "ZUtlResultset::SetCell"},
      {"row no count can reach", [&] { rs.SetLong(0x7FFFFFFF, 0, 1); }, "ZUtlResultset::SetCell"},
      {"column past end read", [&] { rs.GetLong(0, 2); }, "ZUtlResultset::GetCell"},
      {"row past end read", [&] { rs.GetLong(6, 0); }, "ZUtlResultset::GetCell"},
      {"negative row read", [&] { rs.GetStringPtr(-1, 1); }, "ZUtlResultset::GetCell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRecordError(c.call, c.op, kInvalidCell);
  }
  // The bounds check comes before rows are added, so the refused write to the huge row left the
  // count at 6.
  EXPECT_EQ(rs.GetCount(), 6);
  ZUtlResultset empty;
  ExpectRecordError([&] { empty.GetLong(0, 0); }, "ZUtlResultset::GetCell", kInvalidCell);
  ExpectRecordError([&] { empty.SetLong(0, 0, 1); }, "ZUtlResultset::SetCell", kInvalidCell);
  // Asking for the letter of a column that does not exist gives NUL and raises nothing, unlike
  // reading a cell there.
  EXPECT_EQ(empty.GetColDataType(0), '\0');
}

// Only column 0 is ever written, yet the other columns fail in the same way: with fixed letters
// the type check does not depend on a value being present. The letters f and d do not mix although
// both hold floating-point numbers, so reading column 2 as a date and writing a double to column 3
// both fail.
TEST(ResultsetModel, GettersNameTheCellsLetter) {
  ZUtlResultset rs("lsfdr", 0);
  rs.SetLong(0, 0, 1);
  struct Case {
    LONG col;
    std::function<void(LONG)> read;
  };
  const std::vector<Case> cases = {
      {1, [&](LONG c) { rs.GetLong(0, c); }},      {0, [&](LONG c) { rs.GetStringPtr(0, c); }},
      {0, [&](LONG c) { rs.GetDouble(0, c); }},    {2, [&](LONG c) { rs.GetDate(0, c); }},
      {3, [&](LONG c) { rs.GetRecordPtr(0, c); }}, {4, [&](LONG c) { rs.GetDouble(0, c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    ExpectRecordError([&] { c.read(c.col); }, "ZUtlResultRow::GetCell", kWrongType);
  }
  ExpectRecordError([&] { rs.SetDouble(0, 3, 1.0); }, "ZUtlResultset::SetCell", kMismatch);
}

// A requested capacity of 10 is raised to 32, while 100 is taken as it is.
TEST(ResultsetModel, TableGrowsByHalfItsCapacity) {
  ZUtlResultset rs("ls", 10);
  EXPECT_EQ(rs.GetCapacity(), 32);
  for (LONG row = 0; row < 32; ++row) rs.SetLong(row, 0, row);
  EXPECT_EQ(rs.GetCapacity(), 32);
  rs.SetLong(32, 0, 32);
  // Row 32 is the first that does not fit. The new capacity is 49: the old 32, one more row, and
  // 16 for half of the old capacity.
  EXPECT_EQ(rs.GetCapacity(), 32 + 1 + 16);
  EXPECT_EQ(rs.GetLong(31, 0), 31);

  ZUtlResultset big("l", 100);
  EXPECT_EQ(big.GetCapacity(), 100);
  ZUtlResultset jump("l", 0);
  jump.SetLong(40, 0, 1);  // the first table takes the rows it needs
  EXPECT_EQ(jump.GetCapacity(), 41);
  EXPECT_EQ(jump.GetCount(), 41);
}

TEST(ResultsetModel, WildcardCellTakesTheLetterOfEachValue) {
  ZUtlResultset rs("x", 0);
  for (auto read : std::vector<std::function<void()>>{
           [&] { rs.GetLong(0, 0); }, [&] { rs.GetStringPtr(0, 0); }, [&] { rs.GetDouble(0, 0); },
           [&] { rs.GetDate(0, 0); }, [&] { rs.GetRecordPtr(0, 0); }}) {
    // Repeating this write on each pass only overwrites row 1. The cell in row 0 stays without a
    // letter, so all five getters must refuse it; there is no default value as in a typed column.
    rs.SetLong(1, 0, 5);  // row 0 exists, its cell unset
    ExpectRecordError(read, "ZUtlResultRow::GetCell", kWrongType);
  }
  rs.SetString(0, 0, "ab");
  EXPECT_STREQ(rs.GetStringPtr(0, 0), "ab");
  ExpectRecordError([&] { rs.GetLong(0, 0); }, "ZUtlResultRow::GetCell", kWrongType);
  // The letter of the value belongs to the cell's row; the column itself stays a wildcard, which
  // is what allows the next write to use another type.
  EXPECT_EQ(rs.GetColDataType(0), 'x');
  rs.SetLong(0, 0, 7);  // frees the text (the leak checker sees it)
  EXPECT_EQ(rs.GetLong(0, 0), 7);
  ExpectRecordError([&] { rs.GetStringPtr(0, 0); }, "ZUtlResultRow::GetCell", kWrongType);
  rs.SetDate(0, 0, 36526.5);
  EXPECT_EQ(rs.GetDate(0, 0), 36526.5);
}

// Zero and a null text count as values. If the letter were not recorded for them, reading them
// back would raise the wrong type error of an unset cell.
TEST(ResultsetModel, EmptyValuesStillRecordTheLetter) {
  ZUtlResultset rs("xx", 0);
  rs.SetLong(0, 0, 0);
  rs.SetString(0, 1, nullptr);
  EXPECT_EQ(rs.GetLong(0, 0), 0);
  EXPECT_EQ(rs.GetStringPtr(0, 1), nullptr);
  EXPECT_STREQ(rs.GetRowTypes(0), "ls");
}

// A row type string starts as a copy of the column letters and has each x replaced when its cell
// is written: "lx" becomes "lf" after a double. A null result means either no such row or a set
// without wildcard columns, so callers cannot tell the two apart by it.
TEST(ResultsetModel, RowTypesAreThoseOfWildcardRowsOnly) {
  ZUtlResultset wild("lx", 0);
  wild.SetLong(1, 0, 3);  // row 0 exists, its wildcard cell unset
  wild.SetDouble(1, 1, 1.5);
  EXPECT_STREQ(wild.GetRowTypes(0), "lx");
  EXPECT_STREQ(wild.GetRowTypes(1), "lf");
  EXPECT_EQ(wild.GetRowTypes(2), nullptr);
  EXPECT_EQ(wild.GetRowTypes(-1), nullptr);
  ZUtlResultset typed("ls", 0);
  typed.SetLong(0, 0, 7);
  EXPECT_EQ(typed.GetRowTypes(0), nullptr);
}

TEST(ResultsetModel, TextsStopAtTheSeparatorByte) {
  // Byte 1 ends a text field in the image, so a text is cut there when it is stored. The literal
  // is split after \x01 because c and d are hex digits and would otherwise become part of the
  // escape.
  const std::vector<std::pair<const char*, const char*>> cases = {{"ab\x01"
                                                                   "cd",
                                                                   "ab"},
                                                                  {"\x01", ""},
                                                                  {"", ""},
                                                                  {"plain", "plain"}};
  ZUtlResultset rs("s", 0);
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    rs.SetString(0, 0, in);
    EXPECT_STREQ(rs.GetStringPtr(0, 0), out);
    // MakeString applies the same cut on its own, and its result must be given back through
    // DestroyString, which also accepts null.
    char* copy = ZUtlResultRow::MakeString(in);
    EXPECT_STREQ(copy, out);
    ZUtlResultRow::DestroyString(copy);
  }
  ZUtlResultRow::DestroyString(nullptr);
}

// A letter outside the known ones is an error only when there is a value to store. Either way the
// cell must end up unset, so that a later write can still choose its type.
TEST(ResultsetModel, UnknownLetterLeavesTheCellEmpty) {
  CellSet rs("x", 0);
  LONG value = 3;
  rs.SetCell(0, 0, 'z', nullptr);  // no value: nothing to store, no error
  ExpectRecordError([&] { rs.SetCell(0, 0, 'q', &value); }, "ZUtlResultset::SetCell",
                    "Unknown column data type.");
  ExpectRecordError([&] { rs.GetLong(0, 0); }, "ZUtlResultRow::GetCell", kWrongType);
  rs.SetLong(0, 0, 4);  // the position can be retyped
  EXPECT_EQ(rs.GetLong(0, 0), 4);
}

// The rows go to a separate nested set whose single reference is held by the cell. The source
// keeps its columns and its own reference count and has no rows left. Row 2 was filled with 2 +
// 10, so the nested set must give 12.
TEST(ResultsetModel, SetRecordAndPurgeMovesTheRows) {
  ZUtlResultset src("ls", 0);
  for (LONG row = 0; row < 3; ++row) src.SetLong(row, 0, row + 10);
  src.SetString(1, 1, "mid");
  ZUtlResultset rs("lr", 0);
  rs.SetRecordAndPurge(0, 1, &src);
  EXPECT_EQ(src.GetCount(), 0);
  EXPECT_EQ(src.GetColCount(), 2);
  EXPECT_EQ(src.GetColDataType(1), 's');
  EXPECT_EQ(src.GetRefCount(), 1);
  ZUtlResultset* nested = rs.GetRecordPtr(0, 1);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetRefCount(), 1);
  EXPECT_EQ(nested->GetCount(), 3);
  EXPECT_EQ(nested->GetLong(2, 0), 12);
  EXPECT_STREQ(nested->GetStringPtr(1, 1), "mid");
  // src is usable again, and a second move replaces the nested set (the first is released).
  src.SetLong(0, 0, 99);
  rs.SetRecordAndPurge(0, 1, &src);
  EXPECT_EQ(rs.GetRecordPtr(0, 1)->GetLong(0, 0), 99);
}

// The rows leave the source before the target cell is checked, so a refused call loses them: the
// source is empty afterwards and nothing is put back. The second call fails on the column number
// even though there are no rows left to move.
TEST(ResultsetModel, FailedSetRecordAndPurgeReleasesTheMovedRows) {
  ZUtlResultset src("s", 0);
  src.SetString(0, 0, "kept only by the moved rows");
  ZUtlResultset rs("l", 0);
  ExpectRecordError([&] { rs.SetRecordAndPurge(0, 0, &src); }, "ZUtlResultset::SetCell", kMismatch);
  EXPECT_EQ(src.GetCount(), 0);
  ExpectRecordError([&] { rs.SetRecordAndPurge(0, 3, &src); }, "ZUtlResultset::SetCell",
                    kInvalidCell);
}

TEST(ResultsetModel, CloneFromSharesNothing) {
  ZUtlResultset* inner = new ZUtlResultset("s", 0);
  inner->SetString(0, 0, "deep");
  ZUtlResultset src("lsrx", 0);
  src.SetLong(0, 0, 1);
  src.SetString(0, 1, "text");
  src.SetRecordAndPurge(0, 2, inner);
  // The cell took the rows of inner, not the object, so this drops its last reference and destroys
  // it.
  inner->Release();
  src.SetDouble(1, 3, 2.5);

  ZUtlResultset copy;
  // The extra reference shows that cloning leaves the target's own count alone. It has to be
  // released again without reaching zero, because the set lives on the stack and the last Release
  // destroys the object.
  copy.AddRef();
  copy.CloneFrom(&src);
  EXPECT_EQ(copy.GetRefCount(), 2);
  copy.Release();
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_GE(copy.GetCapacity(), 32);

  // The source is changed at each level, first a text, then the nested set, then all rows, so that
  // any storage shared with the copy would show in the checks below.
  src.SetString(0, 1, "changed");
  src.GetRecordPtr(0, 2)->Purge();
  src.Purge();
  EXPECT_EQ(copy.GetLong(0, 0), 1);
  EXPECT_STREQ(copy.GetStringPtr(0, 1), "text");
  ASSERT_NE(copy.GetRecordPtr(0, 2), nullptr);
  EXPECT_STREQ(copy.GetRecordPtr(0, 2)->GetStringPtr(0, 0), "deep");
  EXPECT_EQ(copy.GetDouble(1, 3), 2.5);
  // A wildcard cell that was unset in the source is unset in the copy too.
  ExpectRecordError([&] { copy.GetLong(0, 3); }, "ZUtlResultRow::GetCell", kWrongType);

  copy.CloneFrom(&copy);  // into itself: unchanged
  EXPECT_EQ(copy.GetCount(), 2);
  ZUtlResultset none;
  copy.CloneFrom(&none);  // from a set without columns
  EXPECT_EQ(copy.GetColCount(), 0);
  EXPECT_EQ(copy.GetCount(), 0);
}

// A value read from a set stays valid until its cell is set again: writing it back (or a part
// of it) into that cell, or copying a set from inside it, must take the value before the old
// content is released.
TEST(ResultsetModel, ValuesBorrowedFromTheSetCanBeWrittenBack) {
  for (const char* types : {"s", "x"}) {
    SCOPED_TRACE(types);
    ZUtlResultset rs(types, 0);
    rs.SetString(0, 0, "abcdefghijklmnopqrstuvwxyz");
    rs.SetString(0, 0, rs.GetStringPtr(0, 0));
    EXPECT_STREQ(rs.GetStringPtr(0, 0), "abcdefghijklmnopqrstuvwxyz");
    // The pointer lies inside the old text, not at its start, so comparing it with the stored
    // pointer would not detect the overlap. The new text has to be built before the old one is
    // freed.
    rs.SetString(0, 0, rs.GetStringPtr(0, 0) + 2);
    EXPECT_STREQ(rs.GetStringPtr(0, 0), "cdefghijklmnopqrstuvwxyz");
  }

  ZUtlResultset outer("r", 0);
  ZUtlResultset src("ls", 0);
  src.SetLong(0, 0, 7);
  src.SetString(1, 1, "only the nested set holds this text");
  outer.SetRecordAndPurge(0, 0, &src);
  outer.CloneFrom(outer.GetRecordPtr(0, 0));  // the nested set goes when its cell is released
  EXPECT_EQ(outer.GetColCount(), 2);
  EXPECT_EQ(outer.GetCount(), 2);
  EXPECT_EQ(outer.GetLong(0, 0), 7);
  EXPECT_STREQ(outer.GetStringPtr(1, 1), "only the nested set holds this text");
  // Cloning from a set that is destroyed on the way must not carry over or disturb the reference
  // count of the target.
  EXPECT_EQ(outer.GetRefCount(), 1);

  ZUtlResultset wild("xxxxxxxxxxxxxxxxxxxxxxxx", 0);
  wild.SetLong(0, 0, 1);
  // The argument points into a row that Initialize releases, so the letters must be copied first.
  // The new columns are l followed by 23 times x, since only cell 0 had been written.
  wild.Initialize(wild.GetRowTypes(0), 0);  // a type string of one of its own rows
  EXPECT_EQ(wild.GetColCount(), 24);
  EXPECT_EQ(wild.GetColDataType(0), 'l');
  EXPECT_EQ(wild.GetColDataType(23), 'x');
}

// Purge removes the rows and Reset the columns as well; the capacity of 50 given at construction
// outlives both.
TEST(ResultsetModel, PurgeKeepsColumnsResetDropsThem) {
  ZUtlResultset rs("lsx", 50);
  rs.SetString(3, 1, "t");
  rs.Purge();
  EXPECT_EQ(rs.GetCount(), 0);
  EXPECT_EQ(rs.GetColCount(), 3);
  EXPECT_EQ(rs.GetColDataType(2), 'x');
  rs.SetString(0, 2, "again");  // a wildcard set's new rows still get row type strings
  EXPECT_STREQ(rs.GetStringPtr(0, 2), "again");
  rs.Reset();
  EXPECT_EQ(rs.GetColCount(), 0);
  EXPECT_EQ(rs.GetCount(), 0);
  EXPECT_EQ(rs.GetCapacity(), 50);
}

// A new set starts with one reference, so AddRef and the first Release cancel out and the second
// Release destroys it. That must also free its text and the nested set held by its cell, and rs is
// not to be used afterwards.
TEST(ResultsetModel, LastReleaseDestroysTheSetAndItsCells) {
  ZUtlResultset* rs = new ZUtlResultset("sr", 0);
  ZUtlResultset* inner = new ZUtlResultset("s", 0);
  inner->SetString(0, 0, "inner text");
  rs->SetString(0, 0, "outer text");
  rs->SetRecordAndPurge(0, 1, inner);
  inner->Release();
  rs->AddRef();
  rs->Release();
  EXPECT_EQ(rs->GetRefCount(), 1);
  rs->Release();  // the leak checker sees anything left behind
}

}  // namespace
