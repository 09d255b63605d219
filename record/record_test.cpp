/*
 * Checks the table model of ZUtlRecord: how columns are defined, how rows grow when cells are
 * written, and how cells are cleared, freed or handed back to the caller. Columns come either from
 * SetColType or from a layout string given to RemoveAll, and cell access is then checked against
 * the column's type. Each test builds its own records, so the tests do not depend on their order.
 * Expected failures are compared as text through RecordErrorOf, which gives "no error" when the
 * call succeeds. RecordProbe opens the few protected members that are called directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

// Opens the protected members that the tests look at.
class RecordProbe : public ZUtlRecord {
 public:
  using ZUtlRecord::CopyString;
  using ZUtlRecord::GetCellIndex;
  using ZUtlRecord::IsValidType;
};

struct ColumnDef {
  LONG nType;
  LONG nSqltype;
  std::string strName;
};

// The name is copied into a std::string, so the result stays valid when the record changes later.
ColumnDef ColumnOf(const ZUtlRecord& rec, LONG nCol) {
  return {rec.GetColDataType(nCol), rec.GetSqlDataType(nCol), rec.GetColName(nCol)};
}

// Uses EXPECT throughout, so one run reports each property that differs, together with the column.
void ExpectColumn(const ZUtlRecord& rec, LONG nCol, const ColumnDef& want) {
  ColumnDef got = ColumnOf(rec, nCol);
  EXPECT_EQ(got.nType, want.nType) << "column " << nCol;
  EXPECT_EQ(got.nSqltype, want.nSqltype) << "column " << nCol;
  EXPECT_EQ(got.strName, want.strName) << "column " << nCol;
}

// A field definition that was never set reads as null and is no error, even though the record has
// no columns.
TEST(RecordModelTest, NewRecordIsEmpty) {
  ZUtlRecord rec;
  EXPECT_STREQ(rec.GetName(), "");
  EXPECT_STREQ(rec.GetRuntimeClass(), "Record");
  EXPECT_EQ(rec.GetCount(), 0);
  EXPECT_EQ(rec.GetColCount(), 0);
  EXPECT_EQ(rec.GetTableDef(), nullptr);
  EXPECT_EQ(rec.GetFieldDef(0), nullptr);
}

// Other modules pass and store these numbers: cell type codes, their classes and sort keys.
static_assert(REC_LONG == 0x0A04 && REC_STRING == 0x1000 && REC_RECORD == 0x1B00 &&
                  REC_ZBSTR == 0x3400 && REC_ANY == 0x3800,
              "cell type codes");
// Masking a cell type gives its class: 0x0A04 & 0x3800 is 0x0800, and 0x1B00 & 0x3800 is 0x1800.
static_assert(REC_CLASS_MASK == 0x3800 && REC_CLASS_VALUE == 0x0800 && REC_CLASS_STRING == 0x1000 &&
                  REC_CLASS_RECORD == 0x1800 && REC_CLASS_ZBSTR == 0x3000,
              "cell type classes");
// The flags lie above the 16 column bits and do not overlap, so a column and its flags can share
// one LONG and be split again by the two masks.
static_assert(ZUtlRecord::SORT_COLUMN_MASK == 0xFFFF && ZUtlRecord::SORT_DESCENDING == 0x01000000 &&
                  ZUtlRecord::SORT_CASE_SENSITIVE == 0x02000000 &&
                  ZUtlRecord::SORT_UNSIGNED == 0x04000000 &&
                  ZUtlRecord::SORT_FLAG_MASK == 0x07000000,
              "sort key flags");

TEST(RecordModelTest, ValidCellTypesAndClasses) {
  RecordProbe rec;
  for (LONG nType : {REC_LONG, REC_STRING, REC_RECORD, REC_ZBSTR, REC_ANY}) {
    EXPECT_EQ(rec.IsValidType(nType), 1) << nType;
  }
  // A type must match exactly. A bare class code such as 0x1800 is not a type, and neither is
  // REC_LONG + 1, although it masks to the class of REC_LONG.
  for (LONG nType :
       std::initializer_list<LONG>{0, 1, REC_CLASS_VALUE, REC_LONG + 1, 0x1800, 0x3000, -1}) {
    EXPECT_EQ(rec.IsValidType(nType), 0) << nType;
  }
  EXPECT_EQ(REC_LONG & REC_CLASS_MASK, REC_CLASS_VALUE);
  EXPECT_EQ(REC_STRING & REC_CLASS_MASK, REC_CLASS_STRING);
  EXPECT_EQ(REC_RECORD & REC_CLASS_MASK, REC_CLASS_RECORD);
  EXPECT_EQ(REC_ZBSTR & REC_CLASS_MASK, REC_CLASS_ZBSTR);
  // REC_ANY has all the class bits set, so it is its own class.
  EXPECT_EQ(REC_ANY & REC_CLASS_MASK, REC_ANY);
}

// The tables are indexed directly by SQL type code. Several codes may share a name, as
// SQLTYPE_FLOAT and SQLTYPE_FLOAT2 do.
TEST(RecordModelTest, DialectTablesNameTheSqlTypes) {
  struct Case {
    LONG nSqltype;
    const char* pszSqlServer;
    const char* pszNational;
    const char* pszOracle;
    const char* pszDb2;
  } cases[] = {
      {SQLTYPE_INT, "int", "int", "number", "int"},
      {SQLTYPE_SMALLINT, "smallint", "smallint", "number", "smallint"},
      {SQLTYPE_TINYINT, "tinyint", "tinyint", "number", "smallint"},
      {SQLTYPE_REAL, "real", "real", "number", "real"},
      {SQLTYPE_FLOAT, "float", "float", "number", "double precision"},
      {SQLTYPE_FLOAT2, "float", "float", "number", "double precision"},
      {SQLTYPE_CHAR, "char", "nchar", "varchar2", "varchar"},
      {SQLTYPE_VARCHAR, "varchar", "nvarchar", "varchar2", "varchar"},
      {SQLTYPE_TEXT, "text", "ntext", "clob", "clob(1 g)"},
      {SQLTYPE_DATETIME, "datetime", "datetime", "date", "timestamp"},
      {SQLTYPE_TEXT2, "text", "ntext", "clob", "clob(1 g)"},
      {SQLTYPE_DECIMAL, "decimal", "decimal", "number", "decimal"},
      {SQLTYPE_CURRENCY, "decimal", "decimal", "number", "decimal"},
  };
  // Stops the build when a type code is added without a row here.
  static_assert(sizeof(cases) / sizeof(cases[0]) == kSqlTypeNameCount, "one row per code");
  for (const Case& c : cases) {
    EXPECT_STREQ(ZUtlRecord::m_szSqlServerTypeNames[c.nSqltype], c.pszSqlServer);
    EXPECT_STREQ(ZUtlRecord::m_szSqlServerNationalTypeNames[c.nSqltype], c.pszNational);
    EXPECT_STREQ(ZUtlRecord::m_szOracleTypeNames[c.nSqltype], c.pszOracle);
    EXPECT_STREQ(ZUtlRecord::m_szDb2TypeNames[c.nSqltype], c.pszDb2);
  }
  // Pins the width of the fixed-size entries. "double precision" needs 17 bytes with its NUL, so
  // it fits the 20 of this table but would not fit the 10 of the Oracle one.
  EXPECT_EQ(sizeof(ZUtlRecord::m_szDb2TypeNames), 13u * 20u);
  EXPECT_EQ(sizeof(ZUtlRecord::m_szOracleTypeNames), 13u * 10u);
}

TEST(RecordModelTest, SetColTypeFillsGapsWithUntypedColumns) {
  ZUtlRecord rec;
  // A cell type of 0 asks for the default that belongs to the SQL type, here REC_LONG for
  // SQLTYPE_INT.
  rec.SetColType(3, 0, "x", SQLTYPE_INT, nullptr);
  ASSERT_EQ(rec.GetColCount(), 4);
  // Defining column 3 first creates columns 0 to 2 as untyped ones named "Col", with SQL type 0.
  for (LONG nCol = 0; nCol < 3; ++nCol) ExpectColumn(rec, nCol, {REC_ANY, 0, "Col"});
  ExpectColumn(rec, 3, {REC_LONG, 0, "x"});
  LONG nType = 0;
  const char* pszName = nullptr;
  rec.GetColType(3, &nType, &pszName);
  EXPECT_EQ(nType, REC_LONG);
  EXPECT_STREQ(pszName, "x");
  rec.GetColType(3, nullptr, nullptr);  // both outputs may be skipped
}

TEST(RecordModelTest, SetColTypeDefaultsBySqlType) {
  // Indexed by SQL type code. A 0 marks a code without a default cell type, for which SetColType
  // raises an error: these are 5 and 13.
  const LONG kDefaults[] = {REC_LONG,   REC_LONG,   REC_LONG,   REC_LONG,   REC_STRING, 0,
                            REC_STRING, REC_STRING, REC_STRING, REC_STRING, REC_STRING, REC_STRING,
                            REC_STRING, 0,          REC_RECORD, REC_ANY,    REC_ZBSTR};
  for (LONG nSqltype = 0; nSqltype <= SQLTYPE_BLOB; ++nSqltype) {
    ZUtlRecord rec;
    // A null name gives the column the name "Col".
    std::string err = RecordErrorOf([&] { rec.SetColType(0, 0, nullptr, nSqltype, nullptr); });
    if (kDefaults[nSqltype] == 0) {
      EXPECT_EQ(err, "ZUtlRecord::SetColType: Illegal Type") << nSqltype;
      EXPECT_EQ(rec.GetColCount(), 0);
    } else {
      // Stops here on an error, since reading a column that was not defined would raise another
      // one.
      ASSERT_EQ(err, "no error") << nSqltype;
      ExpectColumn(rec, 0, {kDefaults[nSqltype], nSqltype, "Col"});
    }
  }
}

// When several things are wrong, the order of the checks decides the message. A missing default
// type is reported before existing data, and existing data before an invalid SQL type. With type
// 0, SQL type 17 and two rows the first message wins; with an explicit type the second one does.
TEST(RecordModelTest, SetColTypeChecksInOrder) {
  struct Case {
    LONG nCol;
    LONG nType;
    LONG nSqltype;
    LONG nRows;  // rows in the record before the call
    const char* pszError;
    LONG nHeld = 0;  // non-zero: a value in row 0 of the untyped column
  } cases[] = {
      {0, 0, 5, 0, "ZUtlRecord::SetColType: Illegal Type"},
      {0, REC_STRING, 5, 0, "no error"},
      {0, REC_STRING, 17, 0, "ZUtlRecord::SetColType: nSqltype is invalid"},
      {0, REC_STRING, -1, 0, "ZUtlRecord::SetColType: nSqltype is invalid"},
      {0, 0, 17, 2, "ZUtlRecord::SetColType: Illegal Type"},              // tested first
      {0, REC_STRING, 17, 2, "ZUtlRecord::SetColType: Cells have data"},  // second
      {0, 0, 7, 2, "ZUtlRecord::SetColType: Cells have data"},
      {0, 0, 7, 1, "no error"},  // one row: columns may still change
      // ... but a value in the one row is the caller's, and would be freed as a cell
      {0, REC_STRING, 7, 1, "ZUtlRecord::SetColType: Cells have data", 12},
      {0, 0, SQLTYPE_RECORD, 1, "ZUtlRecord::SetColType: Cells have data", 12},
      {0, REC_ZBSTR, 16, 1, "ZUtlRecord::SetColType: Cells have data", 12},
      {0, REC_STRING | 1, 7, 1, "ZUtlRecord::SetColType: Cells have data", 12},  // read as text
      {0, REC_LONG, 0, 1, "no error", 12},  // a value column frees nothing
      {-1, REC_LONG, 0, 0, "ZUtlRecord::SetColType: Illegal access"},
      {0, 0x1234, 0, 0, "no error"},  // explicit cell types are not validated
  };
  for (const Case& c : cases) {
    ZUtlRecord rec;
    // The column starts untyped, because a column that already has a type is left alone and would
    // not reach these checks.
    rec.SetColType(0, REC_ANY, "a", SQLTYPE_ANY, nullptr);
    // Writing null adds the row without putting a value into it.
    for (LONG nRow = 0; nRow < c.nRows; ++nRow) rec.SetVoidPtr(nRow, 0, nullptr);
    if (c.nHeld != 0) rec.SetLong(0, 0, c.nHeld);
    EXPECT_EQ(RecordErrorOf([&] { rec.SetColType(c.nCol, c.nType, "b", c.nSqltype, nullptr); }),
              c.pszError)
        << c.nType << " " << c.nSqltype << " " << c.nRows;
    EXPECT_EQ(rec.GetColCount(), 1);
    EXPECT_EQ(rec.GetCount(), c.nRows);
    if (c.nHeld != 0) {
      // The value outlives a refused call and also the accepted change to REC_LONG.
      EXPECT_EQ(rec.GetLong(0, 0), c.nHeld);
    }
  }
}

TEST(RecordModelTest, OnlyUntypedColumnsAreRedefined) {
  ZUtlRecord rec;
  rec.SetColType(0, REC_STRING, "s", SQLTYPE_VARCHAR, nullptr);
  rec.SetColType(1, REC_ANY, "any", SQLTYPE_ANY, nullptr);
  rec.SetColType(0, REC_LONG, "changed", SQLTYPE_INT, nullptr);  // ignored, silently
  rec.SetColType(1, 0, "long", SQLTYPE_SMALLINT, nullptr);
  rec.NewRow(1);  // two rows: a typed column is still left alone, without an error
  // An untyped column would be refused here because two rows exist. For a typed column the call
  // returns without reaching that check.
  EXPECT_EQ(RecordErrorOf([&] { rec.SetColType(1, 0, "again", SQLTYPE_VARCHAR, nullptr); }),
            "no error");
  EXPECT_EQ(rec.GetColCount(), 2);
  ExpectColumn(rec, 0, {REC_STRING, SQLTYPE_VARCHAR, "s"});
  ExpectColumn(rec, 1, {REC_LONG, SQLTYPE_SMALLINT, "long"});
}

// Columns may still be added while there is a single row. Its existing value has to survive, and
// its new cells must read as empty.
TEST(RecordModelTest, ColumnsAddedToOneRowRecordReadEmpty) {
  ZUtlRecord rec;
  rec.SetColType(0, 0, "a", SQLTYPE_INT, nullptr);
  rec.SetLong(0, 0, 7);
  rec.SetColType(2, 0, "c", SQLTYPE_VARCHAR, nullptr);  // adds a gap column and column 2
  ASSERT_EQ(rec.GetColCount(), 3);
  EXPECT_EQ(rec.GetLong(0, 0), 7);
  EXPECT_EQ(rec.GetVoidPtr(0, 1), nullptr);
  EXPECT_EQ(rec.GetStringPtr(0, 2), nullptr);
  // Writing to row 1 adds the second row, with an empty cell in each other column.
  rec.SetString(1, 2, "row 1");
  EXPECT_EQ(rec.GetCount(), 2);
  EXPECT_EQ(rec.GetLong(1, 0), 0);
  EXPECT_STREQ(rec.GetStringPtr(1, 2), "row 1");
  // Gap columns stay defined when the column itself is then refused.
  EXPECT_EQ(RecordErrorOf([&] { rec.SetColType(4, 0, "e", SQLTYPE_INT, nullptr); }),
            "ZUtlRecord::SetColType: Cells have data");
  EXPECT_EQ(rec.GetColCount(), 3);
}

// Names that are too long are cut without an error: column names after 63 characters, the record
// name and the runtime class after 31.
TEST(RecordModelTest, NamesAreCut) {
  ZUtlRecord rec;
  std::string str70(70, 'n');
  rec.SetColType(0, 0, str70.c_str(), SQLTYPE_INT, nullptr);
  EXPECT_EQ(std::string(rec.GetColName(0)), str70.substr(0, 63));
  rec.SetName(str70.substr(0, 40).c_str());
  EXPECT_EQ(std::string(rec.GetName()), str70.substr(0, 31));
  rec.SetRuntimeClass("Other");
  EXPECT_STREQ(rec.GetRuntimeClass(), "Other");
  rec.SetRuntimeClass(str70.c_str());
  EXPECT_EQ(std::string(rec.GetRuntimeClass()), str70.substr(0, 31));
}

TEST(RecordModelTest, CopyStringReportsCuts) {
  RecordProbe rec;
  // The size passed to CopyString counts the terminating NUL, so four bytes hold "abc". "abcd" is
  // cut to the same text and reported with 0.
  char buf[4];
  EXPECT_EQ(rec.CopyString(buf, "abc", 4), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(rec.CopyString(buf, "abcd", 4), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(rec.CopyString(buf, "", 4), 1);
  EXPECT_STREQ(buf, "");
}

TEST(RecordModelTest, WritingGrowsRowsAndEveryNewCellIsEmpty) {
  RecordProbe rec;
  rec.SetColType(0, 0, "a", SQLTYPE_INT, nullptr);
  rec.SetColType(1, 0, "b", SQLTYPE_VARCHAR, nullptr);
  rec.SetString(9, 1, "last");
  EXPECT_EQ(rec.GetCount(), 10);
  // Cells are numbered row by row: row 9 times 2 columns plus column 1 is 19.
  EXPECT_EQ(rec.GetCellIndex(9, 1, REC_STRING, 0), 19);
  // Rows 0 to 8 were created only as a side effect of writing row 9, so a cell left uninitialised
  // would show up here.
  for (LONG nRow = 0; nRow < 10; ++nRow) {
    EXPECT_EQ(rec.GetLong(nRow, 0), 0);
    if (nRow < 9) {
      EXPECT_EQ(rec.GetStringPtr(nRow, 1), nullptr);
    }
  }
  EXPECT_STREQ(rec.GetStringPtr(9, 1), "last");
  // Writing an earlier row changes neither the count nor the other cells.
  rec.SetLong(3, 0, 5);
  EXPECT_EQ(rec.GetCount(), 10);
  EXPECT_STREQ(rec.GetStringPtr(9, 1), "last");
}

TEST(RecordModelTest, AccessChecks) {
  RecordProbe rec;
  rec.SetColType(0, 0, "l", SQLTYPE_INT, nullptr);
  rec.SetColType(1, 0, "s", SQLTYPE_VARCHAR, nullptr);
  rec.SetColType(2, REC_ANY, "any", SQLTYPE_ANY, nullptr);
  // The argument is a row index, not a count, so rows 0 and 1 now exist.
  rec.NewRow(1);
  struct Case {
    LONG nRow;
    LONG nCol;
    LONG nType;
    // Non-zero lets the call add rows up to nRow. It does not excuse a negative row, a bad column
    // or a wrong type.
    int bCreate;
    bool bOk;
  } cases[] = {
      {2, 0, REC_LONG, 0, false},   // row at the row count
      {-1, 0, REC_LONG, 1, false},  // negative row, even with creation
      {0, -1, REC_LONG, 1, false},  // negative column
      {0, 3, REC_LONG, 1, false},   // column at the column count
      {0, 1, REC_LONG, 0, false},   // long access to a string column
      {0, 1, REC_STRING, 0, true},
      {0, 2, REC_LONG, 0, true},  // REC_ANY lets every access through
      {0, 2, REC_RECORD, 0, true},
      {0, 0, REC_ANY, 0, false},           // ... but is no wildcard as an access type
      {INT32_MAX, 0, REC_LONG, 1, false},  // slots beyond the LONG range
      {INT32_MAX / 3, 0, REC_LONG, 1, false},
  };
  // INT32_MAX / 3 is the subtle case. With three columns the first cell of that row would be
  // 2147483646, which still fits into a LONG, but its last cell would be 2147483648, which does
  // not.
  for (const Case& c : cases) {
    EXPECT_EQ(RecordErrorOf([&] { rec.GetCellIndex(c.nRow, c.nCol, c.nType, c.bCreate); }),
              c.bOk ? "no error" : kIllegalAccessError)
        << c.nRow << " " << c.nCol;
  }
  // None of the refused calls added a row, although several of them allowed creation.
  EXPECT_EQ(rec.GetCount(), 2);
  struct ColumnCall {
    const char* pszOp;
    // The lambdas capture nothing, so they convert to plain function pointers and can share one
    // table.
    void (*call)(ZUtlRecord&, LONG);
  } calls[] = {
      {"ZUtlRecord::GetColName", [](ZUtlRecord& r, LONG c) { r.GetColName(c); }},
      {"ZUtlRecord::GetColDataType", [](ZUtlRecord& r, LONG c) { r.GetColDataType(c); }},
      {"ZUtlRecord::GetSqlDataType", [](ZUtlRecord& r, LONG c) { r.GetSqlDataType(c); }},
      {"ZUtlRecord::GetColType", [](ZUtlRecord& r, LONG c) { r.GetColType(c, nullptr, nullptr); }},
  };
  for (const ColumnCall& call : calls) {
    // The nearest invalid columns on either side of 0 to 2.
    for (LONG nCol : {-1, 3}) {
      EXPECT_EQ(RecordErrorOf([&] { call.call(rec, nCol); }),
                std::string(call.pszOp) + ": Illegal access");
    }
  }
}

TEST(RecordModelTest, GetFieldColIgnoresCaseAndFindsTheFirst) {
  ZUtlRecord rec;
  rec.SetColType(0, 0, "id", SQLTYPE_INT, nullptr);
  rec.SetColType(1, 0, "name", SQLTYPE_VARCHAR, nullptr);
  rec.SetColType(2, 0, "Name", SQLTYPE_VARCHAR, nullptr);
  // "NAME" matches columns 1 and 2; the lower one wins.
  EXPECT_EQ(rec.GetFieldCol("NAME"), 1);
  EXPECT_EQ(rec.GetFieldCol("id"), 0);
  // Only a whole name matches, neither a prefix nor a longer one, and a null name counts as not
  // found. The cast gives the list a single element type, which a bare nullptr would prevent.
  for (const char* pszName : {"nam", "names", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(RecordErrorOf([&] { rec.GetFieldCol(pszName); }),
              "ZUtlRecord::GetFieldCol: Column not found");
  }
}

// Each entry of a layout is a type letter in either case followed by the column name, up to the
// next comma. White space before the letter is skipped, while blanks inside the name are kept, so
// " L id " names the column " id ". An unknown letter or an empty entry gives an untyped column.
// Nothing after the last comma adds no column, so "," defines one column and not two.
TEST(RecordModelTest, LayoutDefinesColumns) {
  struct Case {
    const char* pszLayout;
    std::vector<ColumnDef> columns;
  } cases[] = {
      {" L id , Sname,,", {{REC_LONG, 0, " id "}, {REC_STRING, 7, "name"}, {REC_ANY, 15, ""}}},
      {"Lid,Sname,Gprice",
       {{REC_LONG, 0, "id"}, {REC_STRING, 7, "name"}, {REC_STRING, 4, "price"}}},
      {"bB,cC,fF,gG,lL,rR,sS,tT",
       {{REC_ZBSTR, 16, "B"},
        {REC_STRING, 12, "C"},
        {REC_LONG, 3, "F"},
        {REC_STRING, 4, "G"},
        {REC_LONG, 0, "L"},
        {REC_RECORD, 14, "R"},
        {REC_STRING, 7, "S"},
        {REC_STRING, 8, "T"}}},
      {"Xone,S,\t\r\nL two", {{REC_ANY, 15, "one"}, {REC_STRING, 7, ""}, {REC_LONG, 0, " two"}}},
      {",", {{REC_ANY, 15, ""}}},
      {"  ", {}},
      {"", {}},
      // A multibyte first character is one character: it selects no type and is not named.
      {"\xC5\x82name", {{REC_ANY, 15, "name"}}},
      {"Lx\xC5\x82,Sy", {{REC_LONG, 0, "x\xC5\x82"}, {REC_STRING, 7, "y"}}},
  };
  for (const Case& c : cases) {
    ZUtlRecord rec;
    // This column has to disappear, since a layout replaces the columns instead of adding to them.
    rec.SetColType(0, 0, "old", SQLTYPE_INT, nullptr);
    rec.RemoveAll("T", c.pszLayout);
    EXPECT_STREQ(rec.GetName(), "T");
    // The loop below reads columns by index, so a wrong count must end the test first.
    ASSERT_EQ(rec.GetColCount(), static_cast<LONG>(c.columns.size())) << c.pszLayout;
    for (size_t i = 0; i < c.columns.size(); ++i) {
      ExpectColumn(rec, static_cast<LONG>(i), c.columns[i]);
    }
  }
  std::string strLong = "S" + std::string(70, 'x');
  ZUtlRecord rec;
  // The limit of 63 characters holds for names from a layout as well.
  rec.RemoveAll(nullptr, strLong.c_str());
  EXPECT_EQ(std::string(rec.GetColName(0)), std::string(63, 'x'));
}

TEST(RecordModelTest, RemoveAllKeepsNameAndFieldDefinitions) {
  ZUtlRecord rec;
  // Only the addresses of these variables are used. The record hands the pointers back, and the
  // test never reads through them.
  int table = 0, field = 0;
  rec.RemoveAll("R", "Lid,Sname");
  rec.SetLong(2, 0, 1);
  rec.SetString(1, 1, "text");
  rec.SetTableDef(reinterpret_cast<ZDdTable*>(&table), 0);
  rec.SetFieldDef(1, reinterpret_cast<ZDdField*>(&field));
  // A null name keeps the old name, while a null layout leaves the record without columns and
  // rows. The table definition is reset, but the list of field definitions stays.
  rec.RemoveAll(nullptr, nullptr);
  EXPECT_STREQ(rec.GetName(), "R");
  EXPECT_EQ(rec.GetColCount(), 0);
  EXPECT_EQ(rec.GetCount(), 0);
  EXPECT_EQ(rec.GetTableDef(), nullptr);
  EXPECT_EQ(rec.GetFieldDef(1), reinterpret_cast<ZDdField*>(&field));
  // Without columns a row has no cells, so it cannot be created.
  EXPECT_EQ(RecordErrorOf([&] { rec.NewRow(0); }), kIllegalAccessError);
}

TEST(RecordModelTest, DataDictionaryPointersAreKeptOnly) {
  ZUtlRecord rec;
  int table = 0, fields[3] = {};
  rec.RemoveAll(nullptr, "La,Lb,Lc");
  rec.SetTableDef(reinterpret_cast<ZDdTable*>(&table), 0);
  // Index 4 lies beyond the three columns, which is allowed: the list grows by itself, and the
  // entries skipped on the way read as null.
  rec.SetFieldDef(4, reinterpret_cast<ZDdField*>(&fields[2]));  // grows the list
  rec.SetFieldDef(0, reinterpret_cast<ZDdField*>(&fields[0]));
  EXPECT_EQ(rec.GetTableDef(), reinterpret_cast<ZDdTable*>(&table));
  EXPECT_EQ(rec.GetFieldDef(0), reinterpret_cast<ZDdField*>(&fields[0]));
  EXPECT_EQ(rec.GetFieldDef(3), nullptr);
  EXPECT_EQ(rec.GetFieldDef(4), reinterpret_cast<ZDdField*>(&fields[2]));
  // An index past the end of the list reads as null, while a negative one raises an error, as
  // checked below.
  EXPECT_EQ(rec.GetFieldDef(5), nullptr);
  rec.SetTableDef(nullptr, 1);  // nulls the entries of the three columns only
  EXPECT_EQ(rec.GetFieldDef(0), nullptr);
  EXPECT_EQ(rec.GetFieldDef(4), reinterpret_cast<ZDdField*>(&fields[2]));
  EXPECT_EQ(RecordErrorOf([&] { rec.GetFieldDef(-1); }), "ZUtlRecord::GetFieldDef: Illegal access");
  EXPECT_EQ(RecordErrorOf([&] { rec.SetFieldDef(-1, nullptr); }),
            "ZUtlRecord::SetFieldDef: Illegal access");
}

// A cleared cell gets a default text only if its own type holds a string and its SQL type has such
// a default. Numeric SQL types give "0" and date-time a fixed earliest date; a varchar cell just
// becomes empty.
TEST(RecordModelTest, ClearCellStoresTheClearedValueBySqlType) {
  struct Case {
    LONG nType;
    LONG nSqltype;
    const char* pszCleared;  // NULL: the cell is empty afterwards
  } cases[] = {
      {REC_STRING, SQLTYPE_FLOAT, "0"},       {REC_STRING, SQLTYPE_DECIMAL, "0"},
      {REC_STRING, SQLTYPE_CURRENCY, "0"},    {REC_STRING, SQLTYPE_DATETIME, "1753-01-01 00:00:00"},
      {REC_STRING, SQLTYPE_VARCHAR, nullptr}, {REC_ZBSTR, SQLTYPE_FLOAT, "0"},
      {REC_LONG, SQLTYPE_FLOAT, nullptr},  // never a string in a slot that would not free it
      {REC_ANY, SQLTYPE_DATETIME, nullptr},   {REC_RECORD, SQLTYPE_CURRENCY, nullptr},
  };
  for (const Case& c : cases) {
    ZUtlRecord rec;
    rec.SetColType(0, c.nType, "c", c.nSqltype, nullptr);
    // Clearing a cell in row 2 of an empty record creates rows 0 to 2.
    rec.ClearCell(2, 0, 0);
    EXPECT_EQ(rec.GetCount(), 3);
    const char* pszCell = nullptr;
    // Each cell is read with the getter for its own type, because the access check rejects other
    // ones.
    if (c.nType == REC_STRING) pszCell = rec.GetStringPtr(2, 0);
    if (c.nType == REC_ZBSTR) pszCell = rec.GetZBstr(2, 0, 0);
    if (c.nType == REC_ANY) pszCell = static_cast<const char*>(rec.GetVoidPtr(2, 0));
    if (c.nType == REC_LONG) {
      EXPECT_EQ(rec.GetLong(2, 0), 0);
    }
    if (c.pszCleared == nullptr) {
      EXPECT_EQ(pszCell, nullptr) << c.nType << " " << c.nSqltype;
    } else {
      ASSERT_NE(pszCell, nullptr) << c.nType << " " << c.nSqltype;
      EXPECT_STREQ(pszCell, c.pszCleared);
      // The stored length counts two closing NULs: "0" takes 3 bytes and the 19-character date 21.
      EXPECT_EQ(ZBinSysStringByteLen(pszCell), std::string(c.pszCleared).size() + 2);
    }
  }
}

// Sets the two ways of clearing side by side: ClearCell stores the default of the SQL type, while
// Clear leaves null even in a date-time column. Rows and columns stay in both.
TEST(RecordModelTest, ClearEmptiesEveryCellWithoutDefaults) {
  ZUtlRecord rec;
  rec.SetColType(0, 0, "d", SQLTYPE_DATETIME, nullptr);
  rec.SetColType(1, 0, "r", SQLTYPE_RECORD, nullptr);
  rec.SetString(0, 0, "2005-11-30 12:00:00");
  // No record was stored in this cell before: GetRecordPtr supplies one on first access. After
  // Clear it does so again, which is why the name then reads as empty.
  rec.GetRecordPtr(0, 1)->RemoveAll("inner", "Sx");
  rec.SetString(1, 0, "2005-11-30 12:00:00");
  rec.ClearCell(1, 0, 0);
  EXPECT_STREQ(rec.GetStringPtr(1, 0), "1753-01-01 00:00:00");
  rec.Clear();
  EXPECT_EQ(rec.GetCount(), 2);
  EXPECT_EQ(rec.GetColCount(), 2);
  EXPECT_EQ(rec.GetStringPtr(0, 0), nullptr);
  EXPECT_EQ(rec.GetStringPtr(1, 0), nullptr);
  EXPECT_STREQ(rec.GetRecordPtr(0, 1)->GetName(), "");  // a fresh nested record
}

TEST(RecordModelTest, DeleteRowMovesLaterRowsUp) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Lid,Sname,Rsub,Bblob");
  for (LONG nRow = 0; nRow < 3; ++nRow) {
    rec.SetLong(nRow, 0, nRow);
    rec.SetString(nRow, 1, std::string(1, static_cast<char>('a' + nRow)).c_str());
    rec.GetRecordPtr(nRow, 2)->SetName(std::to_string(nRow).c_str());
    // The bytes begin with a NUL, so the length has to be passed; a C string function would see an
    // empty text.
    char* pBlob = ZBinSysAllocStringByteLen("\0x", 2);
    // The cell takes over the buffer, so the test must not free it.
    rec.SetZBstr(nRow, 3, pBlob, 0);
  }
  rec.DeleteRow(0);  // frees row 0's string, nested record and blob
  ASSERT_EQ(rec.GetCount(), 2);
  for (LONG nRow = 0; nRow < 2; ++nRow) {
    // What was row 1 is now row 0, and its text, nested record and number must have moved
    // together.
    EXPECT_EQ(rec.GetLong(nRow, 0), nRow + 1);
    EXPECT_EQ(std::string(rec.GetStringPtr(nRow, 1)), std::string(1, 'b' + nRow));
    EXPECT_EQ(std::string(rec.GetRecordPtr(nRow, 2)->GetName()), std::to_string(nRow + 1));
  }
  // The last row is now 1, so 2 is already out of range. INT32_MAX is the row whose successor no
  // longer fits into a LONG.
  for (LONG nRow : {-1, 2, INT32_MAX}) {
    EXPECT_EQ(RecordErrorOf([&] { rec.DeleteRow(nRow); }), "ZUtlRecord::DeleteRow: Illegal access");
  }
  EXPECT_EQ(rec.GetCount(), 2);
  // Deletes from the end, so that no later row has to move, down to an empty record.
  rec.DeleteRow(1);
  rec.DeleteRow(0);
  EXPECT_EQ(rec.GetCount(), 0);
  EXPECT_EQ(RecordErrorOf([&] { rec.DeleteRow(0); }), "ZUtlRecord::DeleteRow: Illegal access");
}

TEST(RecordModelTest, PurgeAndNewRow) {
  ZUtlRecord rec;
  rec.Purge();  // no rows: nothing
  EXPECT_EQ(RecordErrorOf([&] { rec.NewRow(0); }), kIllegalAccessError);
  rec.RemoveAll(nullptr, "Sname,Lid");
  // Index 4 means five rows, all with empty cells.
  rec.NewRow(4);
  EXPECT_EQ(rec.GetCount(), 5);
  EXPECT_EQ(rec.GetStringPtr(4, 0), nullptr);
  rec.SetString(2, 0, "kept until purged");
  // Purge drops the rows and the text in them but keeps the columns, unlike RemoveAll with a null
  // layout.
  rec.Purge();
  EXPECT_EQ(rec.GetCount(), 0);
  EXPECT_EQ(rec.GetColCount(), 2);
  EXPECT_EQ(RecordErrorOf([&] { rec.GetStringPtr(0, 0); }), kIllegalAccessError);
  // Rows can be added again straight away on the columns that were kept.
  rec.NewRow(0);
  EXPECT_EQ(rec.GetStringPtr(0, 0), nullptr);
}

TEST(RecordModelTest, UntypedCellsAreNeverFreed) {
  // A stack address in a REC_ANY cell: freeing it would crash or trip the leak checker.
  int value = 0;
  // Held by pointer so that the record can be destroyed at a chosen point, while value still
  // exists.
  auto rec = std::make_unique<ZUtlRecord>();
  rec->RemoveAll(nullptr, "Xany");
  rec->SetVoidPtr(0, 0, &value);
  rec->SetVoidPtr(1, 0, &value);
  EXPECT_EQ(rec->GetVoidPtr(0, 0), &value);
  rec->ClearCell(0, 0, 0);
  EXPECT_EQ(rec->GetVoidPtr(0, 0), nullptr);
  rec->SetString(1, 0, "text");  // overwriting the pointer must not free it
  // The record would only drop the text: the caller takes it back.
  char* pText = rec->GetSysStringAndClear(1, 0);
  EXPECT_STREQ(pText, "text");
  ZBinSysFreeString(pText);
  // The foreign pointer is put back before each of the setters, so every one of them has to
  // overwrite it without freeing it.
  rec->SetVoidPtr(1, 0, &value);
  rec->SetZBstr(1, 0, ZBinSysAllocStringByteLen("z", 1), 0);
  // The last argument 1 takes the buffer out of the cell, so freeing it here does not leave the
  // record with a dead pointer.
  ZBinSysFreeString(rec->GetZBstr(1, 0, 1));
  rec->SetVoidPtr(1, 0, &value);
  rec->SetSysStringBytes(1, 0, ZBinSysAllocStringByteLen("s", 1));
  ZBinSysFreeString(rec->GetSysStringAndClear(1, 0));
  // Leaves a foreign pointer in place for the destructor, which must drop it without freeing it.
  rec->SetVoidPtr(2, 0, &value);
  rec.reset();
}

TEST(RecordModelTest, StringCellsEndInTwoNulsAndUiFreeNullsThePointer) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Stext");
  // The empty text is tried too: it is stored as an allocated cell of two NULs and not as null.
  for (const std::string& str : {std::string("ab"), std::string()}) {
    rec.SetString(0, 0, str.c_str());
    void* pCell = rec.GetSysStringAndClear(0, 0);
    ASSERT_NE(pCell, nullptr);
    const char* pBytes = static_cast<const char*>(pCell);
    // Built from the stored length, so the closing NULs are part of the comparison. For "ab" that
    // makes four bytes.
    EXPECT_EQ(std::string(pBytes, ZBinSysStringByteLen(pBytes)), str + std::string(2, '\0'));
    // UiFree takes the address of the pointer so that it can null it. The second call then finds
    // null and still returns 0, which makes a repeated free harmless.
    EXPECT_EQ(UiFree(&pCell), 0);
    EXPECT_EQ(pCell, nullptr);
    EXPECT_EQ(UiFree(&pCell), 0);
  }
  EXPECT_EQ(UiFree(nullptr), 0);
}

}  // namespace
