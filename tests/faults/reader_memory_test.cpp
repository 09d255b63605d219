// Every reader of outside bytes uses heap in proportion to the image it reads, whatever counts
// the image claims: at most kBytesPerImageByte bytes of heap per byte of image, plus a small
// fixed amount. The images here lie about their counts, or spend as few bytes per allocation as
// the formats allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "record/record_image_test_util.h"
#include "runtime/zerr_test_util.h"
#include "tests/faults/fault_test_util.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/utl_resultset.h"

namespace {

using wexlcalc_fault::LongField;
using wexlcalc_fault::OutcomeOf;
using wexlcalc_fault::PeakHeapOf;

// "operation: message" of the error that fn raises, or "no error".
template <class Fn>
std::string RecordErrorText(Fn&& fn) {
  return ZErrTextOf(ZErr::kRecordError, fn, "no error");
}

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
  wexlcalc_record_test::RecordImageBuilder image;
  image.Header(3, nRows, static_cast<int32_t>(types.size())).Columns(types).RawString(cells);
  if (bEnd) image.End();
  return image.str();
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string EmptyRecordImage() {
  return wexlcalc_record_test::ImageString(wexlcalc_record_test::kEmptyRecordImage);
}

// ---- Nested levels that each claim the rest of the image ----
// Each level's first cell holds the next level, and nothing else of its rows follows: the image
// ends in kPadding bytes that every level's row count claims, on the rows of that level. The
// innermost level is an empty one. A reader that sized each level's row table by the bytes left
// in the whole image would spend levels x table for them.
constexpr int kLyingLevels = 255;
constexpr size_t kPadding = 16384;

// How a level's row count is chosen: what the rest of the image could hold, or the truth.
enum class Claim { kRest, kHonest };

// Claim of level i (0 outermost) for the mixes.
using ClaimOf = Claim (*)(int);
Claim EveryLevelLies(int) { return Claim::kRest; }
Claim EveryOtherLevelLies(int i) { return i % 2 == 0 ? Claim::kRest : Claim::kHonest; }
Claim OuterHalfHonest(int i) { return i < kLyingLevels / 2 ? Claim::kHonest : Claim::kRest; }
Claim InnerHalfHonest(int i) { return i < kLyingLevels / 2 ? Claim::kRest : Claim::kHonest; }

// Levels of a record column and nTexts text columns; the outermost level has nOuterTexts.
std::string NestedRecordImage(ClaimOf claimOf, size_t nTexts, size_t nOuterTexts) {
  std::string image = EmptyRecordImage();
  for (int i = kLyingLevels - 1; i >= 0; --i) {
    const size_t n = i == 0 ? nOuterTexts : nTexts;
    std::vector<int32_t> types(1, REC_RECORD);
    types.resize(1 + n, REC_STRING);
    if (claimOf(i) == Claim::kHonest) {
      image = RecordImage(1, types, image + std::string(n, '\0'));
    } else {
      const size_t nRowBytes = 41 + n;  // an empty record, then one byte a text
      const size_t nRest = image.size() + kPadding;
      image = RecordImage(static_cast<int32_t>(nRest / nRowBytes), types, image, false);
    }
  }
  return image + std::string(kPadding, '\0');
}

// Levels of a nested set column and nTexts text columns (result sets), or of kColumns wildcard
// columns whose row types put a nested set first (parameter sets).
std::string NestedSetImage(ClaimOf claimOf, size_t nTexts, bool bParams) {
  const std::string strTypes =
      bParams ? std::string(ZUtlParamSet::kColumns, 'x') : "r" + std::string(nTexts, 's');
  const std::string strRowTypes =
      bParams ? "r" + std::string(ZUtlParamSet::kColumns - 1, 'x') : std::string();
  std::string image = ResultsetImage(0, strTypes, "");
  for (int i = kLyingLevels - 1; i >= 0; --i) {
    const std::string strRow = strRowTypes + "\x01" + LongField(1) + image;
    if (claimOf(i) == Claim::kHonest) {
      image = ResultsetImage(1, strTypes, strRow + (bParams ? "" : Repeat("\x01", nTexts)));
    } else {
      image = "Head" + LongField(0x7FFFFFFF) + strTypes + "\x01" + strRow;
    }
  }
  return image + std::string(kPadding, '\x01');
}

struct ClaimMix {
  const char* pszName;
  ClaimOf claimOf;
};
const ClaimMix kClaimMixes[] = {
    {"every level lying", EveryLevelLies},
    {"every other level lying", EveryOtherLevelLies},
    {"outer half honest", OuterHalfHonest},
    {"inner half honest", InnerHalfHonest},
};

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
  std::vector<HostileImage> images = {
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
  for (const ClaimMix& mix : kClaimMixes) {
    for (size_t nTexts : {0, 50}) {
      images.push_back({mix.pszName, NestedSetImage(mix.claimOf, nTexts, false)});
    }
  }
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
  std::vector<HostileImage> images = {
      {"rows without types", ResultsetImage(20000, strColumns, std::string(20000, '\x01'))},
      {"row count of 2^31 - 1", ResultsetImage(0x7FFFFFFF, strColumns, "")},
      {"rows of one long",
       ResultsetImage(
           2000, strColumns,
           Repeat("l" + std::string(ZUtlParamSet::kColumns - 1, 'x') + "\x01" + LongField(1),
                  2000))},
  };
  for (const ClaimMix& mix : kClaimMixes) {
    images.push_back({mix.pszName, NestedSetImage(mix.claimOf, 0, true)});
  }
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
  std::vector<HostileImage> images = {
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
  for (const ClaimMix& mix : kClaimMixes) {
    for (size_t nTexts : {0, 1, 50}) {
      images.push_back({mix.pszName, NestedRecordImage(mix.claimOf, nTexts, nTexts)});
    }
  }
  images.push_back(
      {"many columns outermost, all lying", NestedRecordImage(EveryLevelLies, 0, 20000)});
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

// Such images are refused with the readers' own errors, wherever the allocations can be counted
// or not, and reading them takes time in proportion to them (a test that runs in a moment).
TEST(ReaderMemoryTest, NestedLevelsClaimingTheRestAreRefused) {
  for (const ClaimMix& mix : kClaimMixes) {
    SCOPED_TRACE(mix.pszName);
    for (size_t nTexts : {0, 50}) {
      ZUtlRecord record;
      wexlcalc_fault::ByteString bytes(NestedRecordImage(mix.claimOf, nTexts, nTexts));
      EXPECT_EQ(RecordErrorText([&] { record.Deserialize(bytes.get()); }),
                "ZUtlRecord::LoadFromImage: Illegal Image format");
      ZUtlResultset rs;
      const std::string image = NestedSetImage(mix.claimOf, nTexts, false);
      EXPECT_EQ(RecordErrorText([&] { rs.Deserialize(image.c_str()); }),
                "ZUtlResultset::Deserialize: Illegal image");
    }
    ZUtlParamSet params;
    const std::string image = NestedSetImage(mix.claimOf, 0, true);
    EXPECT_EQ(RecordErrorText([&] { params.Deserialize(image.c_str()); }),
              "ZUtlResultset::Deserialize: Illegal image");
  }
}

// What the claims refuse, a writer never makes: every level of a deep tree with rows at each
// level reads back, at the deepest nesting the readers take.
TEST(ReaderMemoryTest, DeepTreesWithRowsAtEveryLevelRead) {
  ZUtlRecord record;
  ZUtlRecord* pLevel = &record;
  for (int i = 0; i < 256; ++i) {
    pLevel->RemoveAll(nullptr, "Rsub,Stext");
    for (LONG nRow = 0; nRow < 3; ++nRow) pLevel->SetString(nRow, 1, "t");
    pLevel = pLevel->GetRecordPtr(0, 0);
  }
  char* pImage = record.Serialize();
  ASSERT_NE(pImage, nullptr);
  ZUtlRecord back;
  EXPECT_EQ(RecordErrorText([&] { back.Deserialize(pImage); }), "no error");
  char* pAgain = back.Serialize();
  EXPECT_EQ(ZBinSysStringByteLen(pAgain), ZBinSysStringByteLen(pImage));
  EXPECT_EQ(std::memcmp(pAgain, pImage, ZBinSysStringByteLen(pImage)), 0);
  ZBinSysFreeString(pAgain);
  ZBinSysFreeString(pImage);

  // Built from the innermost set out: each level's rows move into its parent's first cell.
  ZUtlResultset set("rs", 0);
  for (LONG nRow = 0; nRow < 3; ++nRow) set.SetString(nRow, 1, "t");
  for (int i = 0; i < 256; ++i) {
    ZUtlResultset parent("rs", 0);
    for (LONG nRow = 0; nRow < 3; ++nRow) parent.SetString(nRow, 1, "t");
    parent.SetRecordAndPurge(0, 0, &set);
    set.CloneFrom(&parent);
  }
  char* pSetImage = set.Serialize();
  ZUtlResultset rs;
  EXPECT_EQ(RecordErrorText([&] { rs.Deserialize(pSetImage); }), "no error");
  char* pSetAgain = rs.Serialize();
  EXPECT_STREQ(pSetAgain, pSetImage);
  ZBinSysFreeString(pSetAgain);
  ZBinSysFreeString(pSetImage);
}

}  // namespace
