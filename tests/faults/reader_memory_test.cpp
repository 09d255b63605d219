// Every reader of outside bytes uses heap in proportion to the image it reads, whatever counts
// the image claims: at most kBytesPerImageByte bytes of heap per byte of image, plus a small
// fixed amount. The images here lie about their counts, or spend as few bytes per allocation as
// the formats allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/fault_test_util.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"

namespace {

using wexlcalc_fault::LongField;
using wexlcalc_fault::OutcomeOf;
using wexlcalc_fault::PeakHeapOf;
using wexlcalc_fault::PutValue;

// Heap bytes (usable sizes of the blocks, as glibc hands them out) per byte of image. The
// README and the image format documents state these bounds.
constexpr std::ptrdiff_t kRecordBytesPerImageByte = 40;
constexpr std::ptrdiff_t kResultsetBytesPerImageByte = 64;
// What a reader allocates whatever the image: the set or record itself, a column type string.
constexpr std::ptrdiff_t kFixedBytes = 4096;

struct HostileImage {
  const char* pszName;
  std::string image;
};

std::string ResultsetImage(int32_t nRows, const std::string& strTypes, const std::string& strRows) {
  return "Head" + LongField(nRows) + strTypes + "\x01" + strRows + "Tail";
}

// A record image of version 3 with the given columns (SQL type 0, no names) and cell bytes.
std::string RecordImage(int32_t nRows, const std::vector<int32_t>& types, const std::string& cells,
                        bool bEnd = true) {
  std::string image;
  PutValue(image, 0x4F723419);
  image += std::string("BeginRecord") + '\0';
  PutValue(image, 3);
  PutValue(image, nRows);
  PutValue(image, static_cast<int32_t>(types.size()));
  image += '\0';
  image += std::string("Record") + '\0';
  image += '\0';
  for (size_t i = 0; i < types.size(); ++i) image += std::string("A") + '\0';
  for (int32_t nType : types) PutValue(image, nType);
  image += cells;
  if (bEnd) image += std::string("EndRecord") + '\0';
  return image;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string EmptyRecordImage() { return RecordImage(0, {}, ""); }

void ExpectProportional(const char* pszReader, const char* pszName, size_t nImageBytes,
                        std::ptrdiff_t nPeak, std::ptrdiff_t nPerByte) {
  EXPECT_LE(nPeak, nPerByte * static_cast<std::ptrdiff_t>(nImageBytes) + kFixedBytes)
      << pszReader << " " << pszName << ": " << nPeak << " bytes of heap for " << nImageBytes
      << " bytes of image";
  std::printf("%-12s %-34s %9zu image bytes  %10td heap bytes  %6.2f per byte\n", pszReader,
              pszName, nImageBytes, nPeak,
              static_cast<double>(nPeak) / static_cast<double>(nImageBytes));
}

TEST(ReaderMemoryTest, ResultSetImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  const size_t n = 4096;
  const std::string strWide(n, 'x');
  const std::vector<HostileImage> images = {
      // n wildcard columns and n rows of one byte each: n x n cells for 2n bytes.
      {"wildcard rows without types", ResultsetImage(n, strWide, std::string(n, '\x01'))},
      {"nested wildcard rows",
       ResultsetImage(1, "r",
                      "\x01" + LongField(1) + ResultsetImage(n, strWide, std::string(n, '\x01')))},
      {"row count of 2^31 - 1, one row", ResultsetImage(0x7FFFFFFF, "l", "\x01" + LongField(7))},
      {"row count of 2^31 - 1, no row", ResultsetImage(0x7FFFFFFF, "lsfdr", "")},
      {"one-byte rows of no column", ResultsetImage(20000, "", std::string(20000, '\x01'))},
      {"rows of one empty text", ResultsetImage(20000, "s", Repeat("\x01\x01", 20000))},
      {"rows of one wildcard cell", ResultsetImage(20000, "x", std::string(20000, '\x01'))},
      {"rows of wildcard typed texts", ResultsetImage(20000, "x", Repeat("s\x01\x01", 20000))},
      {"rows of empty nested sets",
       ResultsetImage(5000, "r", Repeat("\x01" + LongField(1) + ResultsetImage(0, "", ""), 5000))},
      {"sets nested 256 deep",
       [] {
         std::string image = ResultsetImage(0, "l", "");
         for (int i = 0; i < 256; ++i)
           image = ResultsetImage(1, "r", "\x01" + LongField(1) + image);
         return image;
       }()},
  };
  for (const HostileImage& c : images) {
    ZUtlResultset rs;
    std::string strOutcome;
    const std::ptrdiff_t nPeak =
        PeakHeapOf([&] { strOutcome = OutcomeOf([&] { rs.Deserialize(c.image.c_str()); }); });
    EXPECT_NE(strOutcome, "other") << c.pszName;
    EXPECT_NE(strOutcome, "bad_alloc") << c.pszName;
    ExpectProportional("result set", c.pszName, c.image.size(), nPeak, kResultsetBytesPerImageByte);
    // What a refused image leaves must not claim room the image never had.
    EXPECT_LE(rs.GetCapacity(), static_cast<LONG>(c.image.size()) + 32) << c.pszName;
  }
}

// The hostile image this bound is for: every row's cells cost 8 bytes each though the row spends
// one byte.
TEST(ReaderMemoryTest, WildcardRowsWithoutTypesAreRefusedEarly) {
  const size_t n = 2048;
  const std::string image = ResultsetImage(n, std::string(n, 'x'), std::string(n, '\x01'));
  ZUtlResultset rs;
  EXPECT_EQ(OutcomeOf([&] { rs.Deserialize(image.c_str()); }), "ZErr");
  EXPECT_LT(rs.GetCount(), 3);
  // A few such rows are within what their image pays for, and they read as they always did.
  const std::string small = ResultsetImage(2, "xx", "\x01\x01");
  ZUtlResultset few;
  ASSERT_EQ(OutcomeOf([&] { few.Deserialize(small.c_str()); }), "ok");
  EXPECT_EQ(few.GetCount(), 2);
  char* pAgain = few.Serialize();
  EXPECT_EQ(std::string(pAgain), small);
  ZBinSysFreeString(pAgain);
}

// A refused lying count leaves a capacity that the next row can afford.
TEST(ReaderMemoryTest, RefusedRowCountLeavesASmallCapacity) {
  const std::string image = ResultsetImage(0x7FFFFFFF, "l", "");
  ZUtlResultset rs;
  EXPECT_EQ(OutcomeOf([&] { rs.Deserialize(image.c_str()); }), "ZErr");
  EXPECT_LE(rs.GetCapacity(), 64);
  rs.SetLong(0, 0, 5);
  EXPECT_EQ(rs.GetLong(0, 0), 5);
}

TEST(ReaderMemoryTest, ParameterSetImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  const std::string strColumns(ZUtlParamSet::kColumns, 'x');
  const std::vector<HostileImage> images = {
      {"rows without types", ResultsetImage(20000, strColumns, std::string(20000, '\x01'))},
      {"row count of 2^31 - 1", ResultsetImage(0x7FFFFFFF, strColumns, "")},
      {"rows of one long",
       ResultsetImage(
           2000, strColumns,
           Repeat("l" + std::string(ZUtlParamSet::kColumns - 1, 'x') + "\x01" + LongField(1),
                  2000))},
  };
  for (const HostileImage& c : images) {
    ZUtlParamSet params;
    std::string strOutcome;
    const std::ptrdiff_t nPeak =
        PeakHeapOf([&] { strOutcome = OutcomeOf([&] { params.Deserialize(c.image.c_str()); }); });
    EXPECT_NE(strOutcome, "other") << c.pszName;
    EXPECT_NE(strOutcome, "bad_alloc") << c.pszName;
    ExpectProportional("param set", c.pszName, c.image.size(), nPeak, kResultsetBytesPerImageByte);
  }
}

TEST(ReaderMemoryTest, RecordImages) {
  WEXL_SKIP_UNLESS_COUNTED();
  const std::string empty = EmptyRecordImage();
  const std::vector<HostileImage> images = {
      {"row count of 2^31 - 1", RecordImage(0x7FFFFFFF, {REC_STRING}, std::string(64, '\0'))},
      {"column count of 2^31 - 1",
       [] {
         std::string image = RecordImage(0, {}, "");
         image.replace(24, 4, "\xFF\xFF\xFF\x7F");
         return image;
       }()},
      {"rows of one empty text", RecordImage(20000, {REC_STRING}, std::string(20000, '\0'))},
      {"rows of five empty texts",
       RecordImage(20000, {REC_STRING, REC_STRING, REC_STRING, REC_STRING, REC_STRING},
                   std::string(100000, '\0'))},
      {"rows of one value", RecordImage(20000, {REC_LONG}, std::string(80000, '\0'))},
      {"rows of empty byte strings", RecordImage(20000, {REC_ZBSTR}, std::string(80000, '\0'))},
      {"rows of empty nested records", RecordImage(5000, {REC_RECORD}, Repeat(empty, 5000))},
      {"columns without rows",
       [] {
         std::vector<int32_t> types(20000, REC_ANY);
         return RecordImage(0, types, "");
       }()},
      {"records nested 256 deep",
       [&] {
         std::string image = empty;
         for (int i = 0; i < 256; ++i) image = RecordImage(1, {REC_RECORD}, image);
         return image;
       }()},
  };
  for (const HostileImage& c : images) {
    ZUtlRecord record;
    wexlcalc_fault::ByteString bytes(c.image);
    std::string strOutcome;
    const std::ptrdiff_t nPeak =
        PeakHeapOf([&] { strOutcome = OutcomeOf([&] { record.Deserialize(bytes.get()); }); });
    EXPECT_NE(strOutcome, "other") << c.pszName;
    EXPECT_NE(strOutcome, "bad_alloc") << c.pszName;
    ExpectProportional("record", c.pszName, c.image.size(), nPeak, kRecordBytesPerImageByte);
  }
}

}  // namespace
