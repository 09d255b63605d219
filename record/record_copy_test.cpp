/*
 * Exercises how ZUtlRecord content passes between records: whole records through FromUtlRecord,
 * SetRecord and GetRecord, rows through Append and CopyRow, single cells through CopyCell, and the
 * text form through Print. The last argument of the whole-record calls selects a deep copy (0) or
 * a move (1). Tests tell the two apart by comparing cell pointers, which differ after a copy and
 * are the same after a move. Many start from the source built by MakeSource, and some copy into a
 * destination already filled by FillDestination, so that replacing old content is exercised too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

// Only the address matters: it is the pointer stored in untyped cells, and the value is never
// read.
int g_untyped = 0;

// Builds the string from the stored byte length, so a NUL inside the bytes does not cut it short,
// and maps a null cell to a marker that differs from an empty string.
std::string BytesOf(const char* pBstr) {
  return pBstr == nullptr ? "<null>" : std::string(pBstr, ZBinSysStringByteLen(pBstr));
}

// Columns long, string, nested record, counted byte string and untyped; two rows, of which
// row 1 has an empty nested-record cell.
std::unique_ptr<ZUtlRecord> MakeSource() {
  auto src = std::make_unique<ZUtlRecord>();
  // The first letter of each entry gives the column type and the rest its name, so "Lid" is a long
  // column named id.
  src->RemoveAll("src", "Lid,Sname,Rsub,Bblob,Xany");
  src->SetRuntimeClass("SrcClass");
  src->SetLong(0, 0, -7);
  src->SetString(0, 1, "seven");
  // Asking for the nested record of an empty cell creates one there, so the pointer can be filled
  // at once and stays the cell's own.
  ZUtlRecord* pSub = src->GetRecordPtr(0, 2);
  pSub->RemoveAll("sub", "Sinner,Rdeeper");
  pSub->SetString(0, 0, "inner text");
  pSub->GetRecordPtr(0, 1)->RemoveAll("deeper", "Lx");
  pSub->GetRecordPtr(0, 1)->SetLong(0, 0, 99);
  // The explicit length of 3 is needed because the literal has a NUL in the middle; measuring it
  // as text would keep just the "a".
  src->SetZBstr(0, 3, ZBinSysAllocStringByteLen("a\0b", 3), 0);
  src->SetVoidPtr(0, 4, &g_untyped);
  // Setting one cell creates row 1 and leaves its other cells empty, which gives the tests null
  // string, byte string and untyped cells to copy.
  src->SetLong(1, 0, 8);
  return src;
}

// A destination that already holds values, which copying or moving must release.
void FillDestination(ZUtlRecord& dst) {
  dst.RemoveAll("dst", "Sold,Rold");
  dst.SetRuntimeClass("DstClass");
  dst.SetString(0, 0, "old text");
  dst.GetRecordPtr(0, 1)->RemoveAll(nullptr, "Sx");
  dst.GetRecordPtr(0, 1)->SetString(0, 0, "old nested");
}

TEST(RecordCopyTest, FromNullEmptiesAndFromItselfDoesNothing) {
  ZUtlRecord rec;
  FillDestination(rec);
  // Both modes are tried, since releasing the destination's old values first would destroy the
  // very content about to be read.
  rec.FromUtlRecord(&rec, 0);
  rec.FromUtlRecord(&rec, 1);
  EXPECT_STREQ(rec.GetStringPtr(0, 0), "old text");
  // A null source drops columns and rows, but the record's own name and runtime class survive.
  rec.FromUtlRecord(nullptr, 0);
  EXPECT_EQ(rec.GetColCount(), 0);
  EXPECT_EQ(rec.GetCount(), 0);
  EXPECT_STREQ(rec.GetName(), "dst");
  EXPECT_STREQ(rec.GetRuntimeClass(), "DstClass");
}

TEST(RecordCopyTest, DeepCopySharesNothingWithTheSource) {
  auto src = MakeSource();
  ZUtlRecord dst;
  FillDestination(dst);
  dst.FromUtlRecord(src.get(), 0);

  EXPECT_STREQ(dst.GetName(), "src");
  // The name comes from the source, while the runtime class stays that of the destination.
  EXPECT_STREQ(dst.GetRuntimeClass(), "DstClass");
  ASSERT_EQ(dst.GetColCount(), 5);
  ASSERT_EQ(dst.GetCount(), 2);
  for (LONG nCol = 0; nCol < 5; ++nCol) {
    EXPECT_EQ(dst.GetColDataType(nCol), src->GetColDataType(nCol));
    EXPECT_EQ(dst.GetSqlDataType(nCol), src->GetSqlDataType(nCol));
    EXPECT_STREQ(dst.GetColName(nCol), src->GetColName(nCol));
  }
  EXPECT_EQ(dst.GetLong(0, 0), -7);
  EXPECT_EQ(dst.GetLong(1, 0), 8);
  EXPECT_STREQ(dst.GetStringPtr(0, 1), "seven");
  // Equal text at a different address shows that the buffer was duplicated and not shared.
  EXPECT_NE(dst.GetStringPtr(0, 1), src->GetStringPtr(0, 1));
  EXPECT_EQ(dst.GetStringPtr(1, 1), nullptr);
  EXPECT_EQ(BytesOf(dst.GetZBstr(0, 3, 0)), std::string("a\0b", 3));
  EXPECT_NE(dst.GetZBstr(0, 3, 0), src->GetZBstr(0, 3, 0));
  EXPECT_EQ(dst.GetZBstr(1, 3, 0), nullptr);
  EXPECT_EQ(dst.GetVoidPtr(0, 4), nullptr);  // untyped cells are not copied
  ZUtlRecord* pSub = dst.GetRecordPtr(0, 2);
  EXPECT_NE(pSub, src->GetRecordPtr(0, 2));
  EXPECT_STREQ(pSub->GetName(), "sub");
  EXPECT_STREQ(pSub->GetStringPtr(0, 0), "inner text");
  EXPECT_NE(pSub->GetRecordPtr(0, 1), src->GetRecordPtr(0, 2)->GetRecordPtr(0, 1));
  EXPECT_EQ(pSub->GetRecordPtr(0, 1)->GetLong(0, 0), 99);
  // The source's empty nested cell now holds an empty record, and so does the copy's.
  EXPECT_EQ(src->GetRecordPtr(1, 2)->GetColCount(), 0);
  EXPECT_EQ(dst.GetRecordPtr(1, 2)->GetColCount(), 0);
  EXPECT_EQ(src->GetVoidPtr(0, 4), &g_untyped);

  // Changing, then destroying the source leaves the copy as it was.
  src->SetString(0, 1, "changed");
  src->GetRecordPtr(0, 2)->SetString(0, 0, "changed");
  src->GetRecordPtr(0, 2)->GetRecordPtr(0, 1)->SetLong(0, 0, 1);
  src.reset();
  EXPECT_STREQ(dst.GetStringPtr(0, 1), "seven");
  EXPECT_EQ(BytesOf(dst.GetZBstr(0, 3, 0)), std::string("a\0b", 3));
  EXPECT_STREQ(dst.GetRecordPtr(0, 2)->GetStringPtr(0, 0), "inner text");
  EXPECT_EQ(dst.GetRecordPtr(0, 2)->GetRecordPtr(0, 1)->GetLong(0, 0), 99);
}

TEST(RecordCopyTest, MoveHandsOverTheSamePointers) {
  auto src = MakeSource();
  // The pointers are taken before the move, because afterwards the source has no columns left to
  // ask.
  const char* pszName = src->GetStringPtr(0, 1);
  ZUtlRecord* pSub = src->GetRecordPtr(0, 2);
  char* pBlob = src->GetZBstr(0, 3, 0);
  ZUtlRecord dst;
  FillDestination(dst);
  dst.FromUtlRecord(src.get(), 1);

  EXPECT_STREQ(dst.GetName(), "src");
  EXPECT_STREQ(dst.GetRuntimeClass(), "DstClass");
  ASSERT_EQ(dst.GetColCount(), 5);
  ASSERT_EQ(dst.GetCount(), 2);
  EXPECT_EQ(dst.GetStringPtr(0, 1), pszName);
  EXPECT_EQ(dst.GetRecordPtr(0, 2), pSub);
  EXPECT_EQ(dst.GetZBstr(0, 3, 0), pBlob);
  EXPECT_EQ(dst.GetVoidPtr(0, 4), &g_untyped);  // moved, as every other cell
  EXPECT_EQ(dst.GetLong(1, 0), 8);

  EXPECT_EQ(src->GetColCount(), 0);
  EXPECT_EQ(src->GetCount(), 0);
  EXPECT_STREQ(src->GetName(), "src");
  EXPECT_STREQ(src->GetRuntimeClass(), "SrcClass");
  // The emptied source can be filled again and destroyed on its own.
  src->RemoveAll(nullptr, "Sagain");
  src->SetString(0, 0, "again");
  // If both records still owned a moved cell, this would free the nested record that the next line
  // reads through dst.
  src.reset();
  EXPECT_STREQ(dst.GetRecordPtr(0, 2)->GetStringPtr(0, 0), "inner text");
}

TEST(RecordCopyTest, RecordTakesTheContentOfItsOwnNestedRecord) {
  for (int bMove : {0, 1}) {
    auto rec = MakeSource();
    rec->FromUtlRecord(rec->GetRecordPtr(0, 2), bMove);  // releases the nested record it reads
    EXPECT_STREQ(rec->GetName(), "sub");
    ASSERT_EQ(rec->GetColCount(), 2);
    EXPECT_STREQ(rec->GetStringPtr(0, 0), "inner text");
    EXPECT_EQ(rec->GetRecordPtr(0, 1)->GetLong(0, 0), 99);
  }
  auto rec = MakeSource();
  // The same aliasing through GetRecord: the output record is the one that owns the cell being
  // read.
  rec->GetRecord(0, 2, *rec, 0);
  EXPECT_STREQ(rec->GetStringPtr(0, 0), "inner text");
}

TEST(RecordCopyTest, RecordCopiedIntoItsOwnCellSeesItselfAsItWas) {
  ZUtlRecord rec;
  rec.RemoveAll("self", "Rsub,Lid");
  rec.SetLong(0, 1, 5);
  // The copy has to be taken from the state before the cell is filled; otherwise the nested record
  // would contain itself again.
  rec.SetRecord(0, 0, rec, 0);
  ZUtlRecord* pSub = rec.GetRecordPtr(0, 0);
  EXPECT_STREQ(pSub->GetName(), "self");
  ASSERT_EQ(pSub->GetCount(), 1);
  EXPECT_EQ(pSub->GetLong(0, 1), 5);
  EXPECT_EQ(pSub->GetRecordPtr(0, 0)->GetColCount(), 0);  // the nested cell as it was: empty
}

TEST(RecordCopyTest, SetRecordAndGetRecord) {
  auto src = MakeSource();
  ZUtlRecord holder;
  holder.RemoveAll("holder", "Lx,Rrec");
  holder.SetRecord(2, 1, *src, 0);  // creates rows 0 to 2
  EXPECT_EQ(holder.GetCount(), 3);
  EXPECT_STREQ(holder.GetRecordPtr(2, 1)->GetStringPtr(0, 1), "seven");
  EXPECT_EQ(src->GetCount(), 2);

  const char* pszName = src->GetStringPtr(0, 1);
  // Moving empties the source but hands its string buffer on, so the pointer saved above must turn
  // up in the holder's cell.
  holder.SetRecord(0, 1, *src, 1);
  EXPECT_EQ(holder.GetRecordPtr(0, 1)->GetStringPtr(0, 1), pszName);
  EXPECT_EQ(src->GetColCount(), 0);

  ZUtlRecord out;
  holder.GetRecord(2, 1, out, 0);
  EXPECT_STREQ(out.GetStringPtr(0, 1), "seven");
  EXPECT_NE(out.GetStringPtr(0, 1), holder.GetRecordPtr(2, 1)->GetStringPtr(0, 1));
  holder.GetRecord(0, 1, out, 1);
  EXPECT_EQ(out.GetStringPtr(0, 1), pszName);
  ZUtlRecord* pEmptied = holder.GetRecordPtr(0, 1);  // stays in the cell, emptied
  EXPECT_EQ(pEmptied->GetColCount(), 0);
  holder.GetRecord(1, 1, out, 0);  // an empty cell: out becomes an empty record
  EXPECT_EQ(out.GetColCount(), 0);
  EXPECT_EQ(out.GetCount(), 0);
  // Rows 0 to 2 exist, so reading row 3 fails; the next check fails because column 0 holds longs,
  // not records.
  EXPECT_EQ(RecordErrorOf([&] { holder.GetRecord(3, 1, out, 0); }), kIllegalAccessError);
  EXPECT_EQ(RecordErrorOf([&] { holder.SetRecord(0, 0, out, 0); }), kIllegalAccessError);
}

TEST(RecordCopyTest, AppendAddsRowsAfterTheLast) {
  ZUtlRecord dst, src;
  dst.RemoveAll(nullptr, "Lid,Sname,Rsub");
  src.RemoveAll(nullptr, "Lid,Sname,Rsub");
  for (LONG nRow = 0; nRow < 2; ++nRow) dst.SetLong(nRow, 0, nRow);
  for (LONG nRow = 0; nRow < 3; ++nRow) {
    src.SetLong(nRow, 0, 10 + nRow);
    src.SetString(nRow, 1, std::to_string(10 + nRow).c_str());
    // The nested record's name serves as its marker, so a cell that lands in the wrong row is
    // noticed.
    src.GetRecordPtr(nRow, 2)->SetName(std::to_string(10 + nRow).c_str());
  }
  dst.Append(src);
  ASSERT_EQ(dst.GetCount(), 5);
  for (LONG nRow = 2; nRow < 5; ++nRow) {
    // Source row 0 lands in row 2, after the two existing rows: 8 + 2 gives its value 10, and row
    // 4 gets 12.
    EXPECT_EQ(dst.GetLong(nRow, 0), 8 + nRow);
    EXPECT_EQ(std::string(dst.GetStringPtr(nRow, 1)), std::to_string(8 + nRow));
    EXPECT_EQ(std::string(dst.GetRecordPtr(nRow, 2)->GetName()), std::to_string(8 + nRow));
  }
  EXPECT_EQ(src.GetCount(), 3);

  // Appending a record to itself must add just the three rows present at the start; a loop that
  // followed the growing count would not end.
  src.Append(src);
  ASSERT_EQ(src.GetCount(), 6);
  for (LONG nRow = 0; nRow < 6; ++nRow) {
    // The second half repeats the first: row 4 holds 10 + 4 % 3 = 11, as row 1 does.
    EXPECT_EQ(src.GetLong(nRow, 0), 10 + nRow % 3);
    EXPECT_EQ(std::string(src.GetStringPtr(nRow, 1)), std::to_string(10 + nRow % 3));
    EXPECT_EQ(std::string(src.GetRecordPtr(nRow, 2)->GetName()), std::to_string(10 + nRow % 3));
  }
  EXPECT_NE(src.GetStringPtr(3, 1), src.GetStringPtr(0, 1));
  EXPECT_NE(src.GetRecordPtr(3, 2), src.GetRecordPtr(0, 2));
}

TEST(RecordCopyTest, CopyCellByTheSourceColumnType) {
  auto src = MakeSource();
  ZUtlRecord dst;
  dst.RemoveAll(nullptr, "Lid,Sname,Rsub,Bblob,Xany");
  dst.CopyCell(*src, 0, 4, 3, 4);  // untyped: nothing, not even a row
  EXPECT_EQ(dst.GetCount(), 0);
  dst.SetVoidPtr(0, 4, &g_untyped);
  // The source cell in row 1 is empty, yet the destination pointer stays: untyped cells are
  // skipped, not cleared as the string cell below is.
  dst.CopyCell(*src, 1, 4, 0, 4);
  EXPECT_EQ(dst.GetVoidPtr(0, 4), &g_untyped);
  dst.SetString(0, 1, "old");
  dst.CopyCell(*src, 1, 1, 0, 1);  // an empty source cell empties the destination
  EXPECT_EQ(dst.GetStringPtr(0, 1), nullptr);
  // A cell copied onto itself keeps its value.
  src->CopyCell(*src, 0, 1, 0, 1);
  EXPECT_STREQ(src->GetStringPtr(0, 1), "seven");
  src->CopyCell(*src, 0, 3, 0, 3);
  EXPECT_EQ(BytesOf(src->GetZBstr(0, 3, 0)), std::string("a\0b", 3));
  src->CopyCell(*src, 0, 2, 0, 2);
  EXPECT_STREQ(src->GetRecordPtr(0, 2)->GetStringPtr(0, 0), "inner text");

  struct Case {
    LONG nSrcRow, nSrcCol, nDstRow, nDstCol;
  } failing[] = {
      {2, 0, 0, 0},  // source row does not exist
      {0, 0, 0, 1},  // a string column does not take a long
      {0, 5, 0, 0},  // no such source column
      {0, 1, 0, 6},  // no such destination column
  };
  for (const Case& c : failing) {
    EXPECT_EQ(
        RecordErrorOf([&] { dst.CopyCell(*src, c.nSrcRow, c.nSrcCol, c.nDstRow, c.nDstCol); }),
        kIllegalAccessError);
  }
  EXPECT_EQ(dst.GetCount(), 1);
  // A wider source fails at the first column the destination lacks, keeping what was copied.
  ZUtlRecord narrow;
  narrow.RemoveAll(nullptr, "Lid,Sname");
  // Columns 0 and 1 are copied before column 2, the nested record, finds no counterpart and raises
  // the error.
  EXPECT_EQ(RecordErrorOf([&] { narrow.CopyRow(*src, 0, 0); }), kIllegalAccessError);
  EXPECT_EQ(narrow.GetLong(0, 0), -7);
  EXPECT_STREQ(narrow.GetStringPtr(0, 1), "seven");
}

TEST(RecordCopyTest, PrintGivesTheTextWithCrLf) {
  ZUtlRecord rec;
  rec.SetName("T");
  rec.SetColType(0, 0, "id", SQLTYPE_INT, nullptr);
  rec.SetColType(1, 0, "name", SQLTYPE_VARCHAR, nullptr);
  // Each column prints as its SQL type character followed by its name. Without rows the text ends
  // after the column line, with no closing line break.
  EXPECT_EQ(std::string(rec.Print()), "T, Record \r\nAid, Hname");
  rec.SetLong(0, 0, 1);
  rec.SetString(0, 1, "x");
  rec.SetLong(1, 0, -2);
  // The string cell of row 1 was never set and prints as empty text, so the last line ends with
  // the separator.
  EXPECT_EQ(std::string(rec.Print()), "T, Record \r\nAid, Hname\r\n1, x\r\n-2, ");

  ZUtlRecord other;
  other.RemoveAll(nullptr, "Ff,Rr,Bb,Xx,La");
  // SetLong stores the raw bits, which Print reads as a float because of the column's type.
  other.SetLong(0, 0, 0x3FC00000);  // 1.5f
  other.SetLong(0, 4, INT32_MIN);
  other.SetVoidPtr(0, 3, &g_untyped);
  // Nested record, byte string and untyped cells print as a placeholder, even the first two, which
  // were never set here. The letters are SQL type characters, not those given to RemoveAll: "La"
  // prints as "Aa".
  EXPECT_EQ(std::string(other.Print()),
            ", Record \r\nDf, Or, Qb, Px, Aa\r\n1.500000, <...>, <...>, <...>, -2147483648");
  // A record with no name, columns or rows still prints its heading, including the line break.
  EXPECT_EQ(std::string(ZUtlRecord().Print()), ", Record \r\n");
}

}  // namespace
