/*
 * Checks ZUtlRecord's single-cell accessors by writing cells and reading them back. Each test
 * builds its own record, declares the columns with a RemoveAll layout string or with SetColType,
 * and then works through its rows in order, so later statements rely on cells written by earlier
 * ones. Refused calls run inside RecordErrorOf, whose text is compared with the expected error.
 * Row counts show whether a call made rows, since a setter makes a missing row while a getter
 * refuses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/oleaut_test_util.h"
#include "record/record_test_util.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

constexpr LCID kEnUs = 1033;
constexpr LCID kDeDe = 1031;

// Takes the length from the counted string, not from a terminator, so a zero byte inside the value
// survives. The "<null>" marker keeps a null pointer distinct from an empty string.
std::string BytesOf(const char* pBstr) {
  return pBstr == nullptr ? "<null>" : std::string(pBstr, ZBinSysStringByteLen(pBstr));
}

TEST(RecordAccessTest, StringCells) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Stext,Lid");
  rec.SetString(0, 0, "");
  // An empty text is stored as a real string, whereas a null text leaves a null cell, and callers
  // can tell the two apart.
  ASSERT_NE(rec.GetStringPtr(0, 0), nullptr);
  EXPECT_STREQ(rec.GetStringPtr(0, 0), "");
  rec.SetString(0, 0, nullptr);
  EXPECT_EQ(rec.GetStringPtr(0, 0), nullptr);
  // Column 1 was never written: it exists because SetString made the whole row, and an untouched
  // long cell reads as 0.
  EXPECT_EQ(rec.GetLong(0, 1), 0);

  rec.SetString(1, 0, "mine");
  // Ownership passes to the test and the slot becomes null, so the record no longer frees this
  // text. A second call therefore returns null.
  char* pText = rec.GetSysStringAndClear(1, 0);
  EXPECT_STREQ(pText, "mine");
  EXPECT_EQ(rec.GetStringPtr(1, 0), nullptr);
  EXPECT_EQ(rec.GetSysStringAndClear(1, 0), nullptr);
  rec.SetSysStringBytes(1, 0, pText);  // the record owns it again
  EXPECT_EQ(rec.GetStringPtr(1, 0), pText);
  rec.SetSysStringBytes(1, 0, pText);  // its own value: kept, not freed
  EXPECT_STREQ(rec.GetStringPtr(1, 0), "mine");
  // The argument points into the very cell being replaced. This works because SetString makes its
  // copy before it releases the old text.
  rec.SetString(1, 0, rec.GetStringPtr(1, 0));  // a copy of itself
  EXPECT_STREQ(rec.GetStringPtr(1, 0), "mine");
  rec.SetSysStringBytes(1, 0, nullptr);
  EXPECT_EQ(rec.GetStringPtr(1, 0), nullptr);
  // Row 0 and row 1 were each made by their first setter; the later calls reused them.
  EXPECT_EQ(rec.GetCount(), 2);
}

TEST(RecordAccessTest, CountedByteStrings) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Bblob");
  // The length is passed explicitly because the value holds a zero byte, at which a
  // terminator-based length would stop after 1 of the 3 bytes.
  char* pOwn = ZBinSysAllocStringByteLen("a\0b", 3);
  rec.SetZBstr(0, 0, pOwn, 1);  // a duplicate: pOwn stays the caller's
  EXPECT_NE(rec.GetZBstr(0, 0, 0), pOwn);
  EXPECT_EQ(BytesOf(rec.GetZBstr(0, 0, 0)), std::string("a\0b", 3));
  rec.SetZBstr(0, 0, pOwn, 0);  // taken over; the duplicate is freed
  EXPECT_EQ(rec.GetZBstr(0, 0, 0), pOwn);
  rec.SetZBstr(0, 0, pOwn, 0);  // its own value: kept
  EXPECT_EQ(BytesOf(rec.GetZBstr(0, 0, 0)), std::string("a\0b", 3));
  // Detaching clears the slot without freeing the bytes, so the test has to free them itself.
  char* pDetached = rec.GetZBstr(0, 0, 1);
  EXPECT_EQ(pDetached, pOwn);
  EXPECT_EQ(rec.GetZBstr(0, 0, 0), nullptr);
  ZBinSysFreeString(pDetached);
  // A null value skips the duplication even with bCopy set, but the setter still makes row 1.
  rec.SetZBstr(1, 0, nullptr, 1);
  EXPECT_EQ(rec.GetZBstr(1, 0, 0), nullptr);
  EXPECT_EQ(rec.GetCount(), 2);
}

TEST(RecordAccessTest, PointersAndNestedRecords) {
  int value = 0;
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Lid,Xany,Rsub");
  EXPECT_EQ(RecordErrorOf([&] { rec.GetVoidPtr(0, 0); }), kIllegalAccessError);
  // A setter may make the missing row 0, so this refusal comes from the column's type: a long
  // column does not accept REC_ANY access.
  EXPECT_EQ(RecordErrorOf([&] { rec.SetVoidPtr(0, 0, &value); }), kIllegalAccessError);
  rec.SetLong(0, 1, 12);  // REC_ANY takes any access
  EXPECT_EQ(rec.GetLong(0, 1), 12);
  // The address of a local can be stored here because the record only drops a REC_ANY value and
  // never frees it.
  rec.SetVoidPtr(0, 1, &value);
  EXPECT_EQ(rec.GetVoidPtr(0, 1), &value);
  // The first access to an empty record cell creates the nested record, and later accesses return
  // that same object. The outer row must already exist, so row 1 is refused below.
  ZUtlRecord* pSub = rec.GetRecordPtr(0, 2);
  ASSERT_NE(pSub, nullptr);
  EXPECT_STREQ(pSub->GetRuntimeClass(), "Record");
  EXPECT_EQ(rec.GetRecordPtr(0, 2), pSub);
  EXPECT_EQ(RecordErrorOf([&] { rec.GetRecordPtr(1, 2); }), kIllegalAccessError);
  EXPECT_EQ(rec.GetCount(), 1);
}

TEST(RecordAccessTest, SqlTypeChecks) {
  // One column of every typed kind, each of the wrong SQL type for the others.
  ZUtlRecord rec;
  rec.SetColType(0, REC_LONG, "real", SQLTYPE_REAL, nullptr);
  rec.SetColType(1, REC_LONG, "int", SQLTYPE_INT, nullptr);
  rec.SetColType(2, REC_STRING, "varchar", SQLTYPE_VARCHAR, nullptr);
  struct Case {
    LONG nCol;
    // Receives the record as an argument, so the lambdas in the table need no captures.
    std::function<void(ZUtlRecord&)> call;
    const char* pszError;
  } cases[] = {
      {1, [](ZUtlRecord& r) { r.GetFloat(0, 1); },
       "ZUtlRecord::GetFloat: GetFloat() requires database type as float."},
      {2, [](ZUtlRecord& r) { r.GetDouble(0, 2); },
       "ZUtlRecord::GetDouble: Getdouble() requires database type as double."},
      {2, [](ZUtlRecord& r) { r.SetDouble(3, 2, 1.0); },
       "ZUtlRecord::SetDouble: SetDouble() requires database type as double."},
      {2, [](ZUtlRecord& r) { r.GetCurrency(0, 2); },
       "ZUtlRecord::GetCurrency: GetCurrency() requires database type as Currency."},
      {2, [](ZUtlRecord& r) { r.SetCurrency(3, 2, CY{}); },
       "ZUtlRecord::SetCurrency: SetCurrency() requires database type as currency."},
      {2, [](ZUtlRecord& r) { r.GetDecimal(0, 2); },
       "ZUtlRecord::GetDecimal: GetDecimal() requires database type as Decimal."},
      {2, [](ZUtlRecord& r) { r.SetDecimal(3, 2, DECIMAL{}); },
       "ZUtlRecord::SetDecimal: SetDecimal() requires database type as Decimal."},
      {2, [](ZUtlRecord& r) { r.GetDate(0, 2); },
       "ZUtlRecord::GetDate: GetDate() requires database type as Date."},
      {2, [](ZUtlRecord& r) { r.SetDate(3, 2, 0.0); },
       "ZUtlRecord::SetDate: SetDate() requires database type as Date."},
      // The column is checked before its SQL type; floats access the cell first.
      {5, [](ZUtlRecord& r) { r.GetDouble(0, 5); }, kIllegalAccessError},
      {5, [](ZUtlRecord& r) { r.SetDate(0, 5, 0.0); }, kIllegalAccessError},
      {2, [](ZUtlRecord& r) { r.GetFloat(0, 2); }, kIllegalAccessError},
      {0, [](ZUtlRecord& r) { r.GetFloat(3, 0); }, kIllegalAccessError},
  };
  // Row 0 has to exist so that the getters fail on the SQL type and not on a missing row. The
  // refused setters aim at row 3, which would raise the count to 4 if they reached the cell before
  // the check.
  rec.NewRow(0);
  for (const Case& c : cases) {
    EXPECT_EQ(RecordErrorOf([&] { c.call(rec); }), c.pszError);
    EXPECT_EQ(rec.GetCount(), 1) << c.pszError;  // no row made by a refused setter
    EXPECT_EQ(rec.GetStringPtr(0, 2), nullptr);
  }
  // SetFloat stores first and checks afterwards.
  EXPECT_EQ(RecordErrorOf([&] { rec.SetFloat(2, 1, 1.5f); }),
            "ZUtlRecord::SetFloat: SetFloat() requires database type as float.");
  // Writing row 2 of a one-row record made rows 1 and 2 before the type check threw, and the
  // float's bits stayed in the int column.
  EXPECT_EQ(rec.GetCount(), 3);
  EXPECT_EQ(rec.GetLong(2, 1), 1069547520);  // 0x3FC00000
}

TEST(RecordAccessTest, TypedValuesAreKeptAsLocaleNeutralText) {
  ZUtlRecord rec;
  // With 0 as the cell type, the record derives it from the SQL type: below, the real column
  // answers GetLong and the others GetStringPtr.
  rec.SetColType(0, 0, "real", SQLTYPE_REAL, nullptr);
  rec.SetColType(1, 0, "double", SQLTYPE_FLOAT, nullptr);
  rec.SetColType(2, 0, "cy", SQLTYPE_CURRENCY, nullptr);
  rec.SetColType(3, 0, "dec", SQLTYPE_DECIMAL, nullptr);
  rec.SetColType(4, 0, "date", SQLTYPE_DATETIME, nullptr);

  // The stored texts are the same whatever the thread's locale (de-DE writes "2,5").
  for (LCID lcid : {kEnUs, kDeDe}) {
    SCOPED_TRACE(lcid);
    wexl_test::ScopedThreadLocale locale(lcid);
    rec.SetFloat(0, 0, 1.5f);
    EXPECT_EQ(rec.GetFloat(0, 0), 1.5f);
    EXPECT_EQ(rec.GetLong(0, 0), 0x3FC00000);
    rec.SetDouble(0, 1, 2.5);
    EXPECT_STREQ(rec.GetStringPtr(0, 1), "2.5");
    EXPECT_EQ(rec.GetDouble(0, 1), 2.5);
    CY cy;
    // CY counts ten-thousandths, so 15000 / 10000 = 1.5.
    cy.int64 = 15000;  // 1.5
    rec.SetCurrency(0, 2, cy);
    EXPECT_STREQ(rec.GetStringPtr(0, 2), "1.5");
    EXPECT_EQ(rec.GetCurrency(0, 2).int64, 15000);
    DECIMAL dec = UtlLnStringToDecimal("-12.345");
    rec.SetDecimal(0, 3, dec);
    EXPECT_STREQ(rec.GetStringPtr(0, 3), "-12.345");
    DECIMAL back = rec.GetDecimal(0, 3);
    // DECIMAL keeps sign, digits and scale apart: -12.345 is 12345 with scale 3 and the negative
    // sign.
    EXPECT_EQ(back.scale, 3);
    EXPECT_EQ(back.sign, DECIMAL_NEG);
    EXPECT_EQ(back.Lo64, 12345u);
    // A DATE counts days from 30 December 1899, and its fraction is the time of day, so .5 is
    // noon.
    rec.SetDate(0, 4, 38686.5);
    EXPECT_STREQ(rec.GetStringPtr(0, 4), "2005-11-30 12:00:00");
    EXPECT_EQ(rec.GetDate(0, 4), 38686.5);
  }

  // Empty cells: the conversions are handed a null text.
  rec.NewRow(1);
  EXPECT_EQ(rec.GetFloat(1, 0), 0.0f);
  EXPECT_EQ(rec.GetDouble(1, 1), 0.0);
  EXPECT_EQ(rec.GetDate(1, 4), UtlLnStringToDate(nullptr));
  // ClearCell's values read back as zero and the earliest date.
  rec.ClearCell(0, 1, 0);
  rec.ClearCell(0, 2, 0);
  rec.ClearCell(0, 4, 0);
  EXPECT_EQ(rec.GetDouble(0, 1), 0.0);
  EXPECT_EQ(rec.GetCurrency(0, 2).int64, 0);
  // Counting 53688 days back from 30 December 1899 gives 1 January 1753.
  EXPECT_EQ(rec.GetDate(0, 4), -53688.0);
}

// The sign has to come before the blanks: "- 42" gives -42, but " -42" fails because the '-' is
// met where only digits are allowed. 4294967297 is 2^32 + 1 and so wraps to 1.
TEST(RecordAccessTest, GetLongValParsesWholeNumbersStrictly) {
  struct Case {
    const char* pszText;
    LONG nValue;
    // When false, only the error text is compared and nValue is ignored.
    bool bOk;
  } cases[] = {
      {"42", 42, true},
      {"-42", -42, true},
      {"- 42", -42, true},
      {" 42", 42, true},
      {"", 0, true},
      {"-", 0, true},
      {"-  ", 0, true},
      {"007", 7, true},
      {"4294967297", 1, true},  // wraps modulo 2^32
      {"-2147483648", INT32_MIN, true},
      {" -42", 0, false},
      {"42 ", 0, false},
      {"+42", 0, false},
      {"4.2", 0, false},
      {"--4", 0, false},
      {"4\t", 0, false},
  };
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Stext");
  for (const Case& c : cases) {
    rec.SetString(0, 0, c.pszText);
    LONG nValue = 0;
    std::string err = RecordErrorOf([&] { nValue = rec.GetLongVal(0, 0); });
    if (c.bOk) {
      EXPECT_EQ(err, "no error") << c.pszText;
      EXPECT_EQ(nValue, c.nValue) << c.pszText;
    } else {
      EXPECT_EQ(err, "ZUtlRecord::GetLongVal: Cell data can not be converted to long") << c.pszText;
    }
  }
  rec.SetString(0, 0, nullptr);
  EXPECT_EQ(rec.GetLongVal(0, 0), 0);
}

TEST(RecordAccessTest, ValueConversionsByCellType) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Ff,Lid,Sname,Xany,Rsub");
  rec.SetFloat(0, 0, 1.5f);
  rec.SetLong(0, 1, -42);
  rec.SetString(0, 2, "text");
  // For a float column GetLongVal returns the stored bit pattern of 1.5f, not the number rounded
  // to a whole one.
  EXPECT_EQ(rec.GetLongVal(0, 0), 1069547520);
  EXPECT_EQ(rec.GetLongVal(0, 1), -42);
  ZString str;
  for (LCID lcid : {kEnUs, kDeDe}) {
    wexl_test::ScopedThreadLocale locale(lcid);
    rec.GetStringVal(0, 0, str);
    EXPECT_EQ(std::string(str), "1.5") << lcid;
  }
  rec.GetStringVal(0, 1, str);
  EXPECT_EQ(std::string(str), "-42");
  rec.GetStringVal(0, 2, str);
  EXPECT_EQ(std::string(str), "text");
  rec.SetString(0, 2, nullptr);
  rec.GetStringVal(0, 2, str);
  // A null cell comes out as an empty text, so GetStringVal does not tell null from "".
  EXPECT_EQ(std::string(str), "");

  rec.SetStringVal(1, 0, "2.25");
  EXPECT_EQ(rec.GetFloat(1, 0), 2.25f);
  rec.SetStringVal(1, 1, "17");
  EXPECT_EQ(rec.GetLong(1, 1), 17);
  rec.SetStringVal(1, 2, "again");
  EXPECT_STREQ(rec.GetStringPtr(1, 2), "again");
  rec.SetStringVal(1, 0, "1e300");  // beyond the float range: an infinity
  EXPECT_TRUE(std::isinf(rec.GetFloat(1, 0)));
  // A null text stores 0 in the float and long cells, but a null pointer in the text cell.
  rec.SetStringVal(1, 0, nullptr);
  rec.SetStringVal(1, 1, nullptr);
  rec.SetStringVal(1, 2, nullptr);
  EXPECT_EQ(rec.GetLong(1, 0), 0);
  EXPECT_EQ(rec.GetLong(1, 1), 0);
  EXPECT_EQ(rec.GetStringPtr(1, 2), nullptr);

  // Columns 3 (untyped) and 4 (nested record) have no text or number form. "1" would convert well,
  // so the refusal can only come from the cell type.
  for (LONG nCol : {3, 4}) {
    EXPECT_EQ(RecordErrorOf([&] { rec.GetLongVal(0, nCol); }),
              "ZUtlRecord::GetLongVal: Cell data can not be converted to long");
    EXPECT_EQ(RecordErrorOf([&] { rec.GetStringVal(0, nCol, str); }),
              "ZUtlRecord::GetStringVal: Cell data can not be converted to string");
    EXPECT_EQ(RecordErrorOf([&] { rec.SetStringVal(0, nCol, "1"); }),
              "ZUtlRecord::SetStringVal: Cell data can not be converted to string");
  }
  // Column 5 is one past the last, and row 2 below does not exist; neither getter extends the
  // record.
  EXPECT_EQ(RecordErrorOf([&] { rec.GetLongVal(0, 5); }), kIllegalAccessError);
  EXPECT_EQ(RecordErrorOf([&] { rec.GetStringVal(2, 1, str); }), kIllegalAccessError);
}

TEST(RecordAccessTest, ConversionErrorsPassThroughBeforeTheCellIsTouched) {
  ZUtlRecord rec;
  rec.RemoveAll(nullptr, "Lid");
  // The text is converted before SetLong runs, so the error leaves before row 2 is made and the
  // count stays 0.
  const ZErrCaught caught = CatchZErr([&] { rec.SetStringVal(2, 0, "abc"); });
  EXPECT_EQ(caught.Text(), "UtlLnStringToLong: Input Value");
  EXPECT_EQ(caught.nCode, ZErr::kCalcError);
  EXPECT_LT(caught.hrStatus, 0);
  EXPECT_EQ(rec.GetCount(), 0);
}

}  // namespace
