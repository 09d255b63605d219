/*
 * Drives the sorting, duplicate removal, tag sorting and row comparison of ZUtlRecord and judges
 * them by where the rows end up. Fill stores each row's starting position in column 2, and Order
 * reads those positions back, so an expected result is simply a list of starting positions. Tables
 * of fixed cases pin down the flags, ties and errors first. CheckAgainstReference then compares
 * random records with a model built on std::sort, using the same Fill and Order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "record/record_test_util.h"
#include "wexlcalc/utl_record.h"

namespace {

// Flags are or-ed into a key whose low 16 bits hold the column: 1 | kDesc is column 1, descending.
constexpr LONG kDesc = ZUtlRecord::SORT_DESCENDING;
constexpr LONG kCase = ZUtlRecord::SORT_CASE_SENSITIVE;
constexpr LONG kUnsigned = ZUtlRecord::SORT_UNSIGNED;

// Column 0 a long, column 1 a text (nullptr: a null cell), column 2 the row's first position.
struct Row {
  LONG nValue;
  // Borrowed, not owned: the text must outlive the row, as the string literals used here do.
  const char* pszText;
};

// Further columns may follow the three.
void Fill(ZUtlRecord& r, const std::vector<Row>& rows, const std::string& more = "") {
  // more is appended as it stands, so it must begin with a comma: ",Rr,Bb,Xv" adds columns 3 to 5.
  // Fill sets no cells in those columns.
  r.RemoveAll("t", ("La,Ss,Lid" + more).c_str());
  for (size_t i = 0; i < rows.size(); ++i) {
    const LONG n = static_cast<LONG>(i);
    r.SetLong(n, 0, rows[i].nValue);
    // A null text is skipped, not stored as "", so the cell stays null and Order can tell the two
    // apart.
    if (rows[i].pszText != nullptr) r.SetString(n, 1, rows[i].pszText);
    r.SetLong(n, 2, n);
  }
}

// The first positions of the rows in their present order; checks that each row's cells moved
// together.
std::vector<LONG> Order(ZUtlRecord& r, const std::vector<Row>& rows) {
  std::vector<LONG> ids;
  for (LONG i = 0; i < r.GetCount(); ++i) {
    // The id indexes rows, so rows must be the same vector that was given to Fill. Dropped rows
    // merely leave fewer ids.
    const LONG id = r.GetLong(i, 2);
    ids.push_back(id);
    EXPECT_EQ(r.GetLong(i, 0), rows[static_cast<size_t>(id)].nValue);
    const char* psz = rows[static_cast<size_t>(id)].pszText;
    // A sort ranks null like an empty text, but the cell must still read back as null after its
    // row has moved.
    if (psz == nullptr) {
      EXPECT_EQ(r.GetStringPtr(i, 1), nullptr);
    } else {
      EXPECT_STREQ(r.GetStringPtr(i, 1), psz);
    }
  }
  return ids;
}

TEST(RecordSortTest, SortsByKeysAndFlags) {
  // The last two differ in the final argument of RemoveDuplicates: for the values 3, 1, 3, 2
  // kUnique leaves rows 1, 3, 0 in key order, kUniqueKeepOrder leaves 0, 1, 3.
  enum Call { kSort, kSortUnique, kUnique, kUniqueKeepOrder };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // Rows equal in every key are ordered by position, in the direction of the last key. With {0 |
    // kDesc, 1} ties keep their order; with {0 | kDesc} alone they are reversed.
    std::vector<LONG> keys;
    Call call;
    // Starting positions of the surviving rows. For 3, 1, 3, 2 under a descending key the sorted
    // rows are 2, 0, 3, 1; row 0 repeats row 2 and is dropped, which leaves 2, 3, 1.
    std::vector<LONG> order;
  } cases[] = {
      {"no rows", {}, {0}, kSort, {}},
      {"one row", {{1, "x"}}, {0}, kSort, {0}},
      {"no keys keep the order", {{3, ""}, {1, ""}, {2, ""}}, {}, kSort, {0, 1, 2}},
      {"signed", {{1, ""}, {-1, ""}}, {0}, kSort, {1, 0}},
      {"unsigned", {{-1, ""}, {1, ""}}, {0 | kUnsigned}, kSort, {1, 0}},
      {"case-blind, equal texts keep their order",
       {{0, "b"}, {0, "A"}, {0, "a"}},
       {1},
       kSort,
       {1, 2, 0}},
      {"descending reverses equal texts too",
       {{0, "b"}, {0, "A"}, {0, "a"}},
       {1 | kDesc},
       kSort,
       {0, 2, 1}},
      {"case-blind", {{0, "b"}, {0, "B"}, {0, "a"}}, {1}, kSort, {2, 0, 1}},
      {"case-sensitive", {{0, "b"}, {0, "B"}, {0, "a"}}, {1 | kCase}, kSort, {1, 2, 0}},
      {"null text as empty", {{0, "b"}, {0, nullptr}, {0, ""}}, {1}, kSort, {1, 2, 0}},
      {"second key decides",
       {{2, "x"}, {1, "y"}, {2, "a"}, {1, "b"}},
       {0, 1 | kDesc},
       kSort,
       {1, 3, 0, 2}},
      {"ascending last key keeps ties in order",
       {{1, "z"}, {1, "z"}, {2, "q"}},
       {0 | kDesc, 1},
       kSort,
       {2, 0, 1}},
      {"descending last key reverses ties",
       {{5, ""}, {5, ""}, {5, ""}},
       {0 | kDesc},
       kSort,
       {2, 1, 0}},
      {"flags outside the mask ignored",
       {{2, ""}, {1, ""}},
       {0 | 0x00FF0000 | 0x78000000},
       kSort,
       {1, 0}},
      {"sort dropping repeats", {{3, ""}, {1, ""}, {3, ""}, {2, ""}}, {0}, kSortUnique, {1, 3, 0}},
      {"repeats dropped in key order",
       {{3, ""}, {1, ""}, {3, ""}, {2, ""}},
       {0},
       kUnique,
       {1, 3, 0}},
      {"repeats dropped in previous order",
       {{3, ""}, {1, ""}, {3, ""}, {2, ""}},
       {0},
       kUniqueKeepOrder,
       {0, 1, 3}},
      {"descending keeps the last of equal rows",
       {{3, ""}, {1, ""}, {3, ""}, {2, ""}},
       {0 | kDesc},
       kUnique,
       {2, 3, 1}},
      {"repeats compare only the keys", {{1, "a"}, {1, "A"}, {1, "b"}}, {0, 1}, kUnique, {0, 2}},
      {"no keys: every row repeats the first", {{3, ""}, {1, ""}, {2, ""}}, {}, kUnique, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZUtlRecord r;
    Fill(r, c.rows);
    std::vector<LONG> keys = c.keys;
    const LONG nKeys = static_cast<LONG>(keys.size());
    LONG nKept = 0;
    switch (c.call) {
      case kSort:
        nKept = r.Sort(keys.data(), nKeys, 0);
        break;
      case kSortUnique:
        nKept = r.Sort(keys.data(), nKeys, 1);
        break;
      case kUnique:
        nKept = r.RemoveDuplicates(keys.data(), nKeys, 0);
        break;
      case kUniqueKeepOrder:
        nKept = r.RemoveDuplicates(keys.data(), nKeys, 1);
        break;
    }
    EXPECT_EQ(nKept, static_cast<LONG>(c.order.size()));
    // The returned count must match the rows really left in the record, not just the number of
    // distinct keys.
    EXPECT_EQ(r.GetCount(), nKept);
    EXPECT_EQ(Order(r, c.rows), c.order);
  }
}

TEST(RecordSortTest, FailedSortLeavesTheRecordUnchanged) {
  const std::vector<Row> rows = {{3, "c"}, {1, "a"}, {2, "b"}};
  struct Case {
    LONG nKey;
    std::string error;
  } cases[] = {
      {3, "ZUtlRecord::CompareRows: Unsupported column type"},  // nested records
      {4, "ZUtlRecord::CompareRows: Unsupported column type"},  // byte strings
      {5, "ZUtlRecord::CompareRows: Unsupported column type"},  // untyped
      {6, kIllegalAccessError},                                 // one past the last column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nKey);
    ZUtlRecord r;
    Fill(r, rows, ",Rr,Bb,Xv");
    // The bad key stands first so that it is met before column 0, whose distinct values would
    // settle the comparison. keys + 1 below passes the good key alone.
    LONG keys[] = {c.nKey, 0};
    EXPECT_EQ(RecordErrorOf([&] { r.Sort(keys, 2, 0); }), c.error);
    EXPECT_EQ(RecordErrorOf([&] { r.RemoveDuplicates(keys, 2, 1); }), c.error);
    EXPECT_EQ(Order(r, rows), (std::vector<LONG>{0, 1, 2}));
    // The heap buffer left behind by the error is the next sort's to free.
    EXPECT_EQ(r.Sort(keys + 1, 1, 0), 3);
    EXPECT_EQ(Order(r, rows), (std::vector<LONG>{1, 2, 0}));
  }
  // With one row nothing is compared, so a bad key goes unnoticed.
  ZUtlRecord one;
  Fill(one, {{1, "a"}});
  LONG bad = 9;
  EXPECT_EQ(one.Sort(&bad, 1, 0), 1);
}

TEST(RecordSortTest, TagSortKeepsAndDropsTags) {
  struct Case {
    std::vector<LONG> values;
    // Row numbers to sort, possibly only some of the rows: tags 3, 0 over the values 5, 4, 3, 2
    // stay as they are, since 2 sorts before 5.
    std::vector<LONG> tags;
    int bRemove;
    LONG nKept;
    // The first nKept entries are the kept tags in sorted order, the rest the dropped ones. For 2,
    // 2, 2, 1 the sorted tags are 3, 0, 1, 2; dropping 1 and then 2 from the back gives 3, 0, 2,
    // 1.
    std::vector<LONG> after;
  } cases[] = {
      {{3, 1, 3, 2}, {0, 1, 2, 3}, 1, 3, {1, 3, 0, 2}},
      // Dropped tags fill the array from the back: the first one dropped comes last.
      {{2, 2, 2, 1}, {0, 1, 2, 3}, 1, 2, {3, 0, 2, 1}},
      {{2, 2, 2, 1}, {0, 1, 2, 3}, 0, 4, {3, 0, 1, 2}},
      {{5, 4, 3, 2}, {3, 0}, 0, 2, {3, 0}},
      {{5, 4, 3, 2}, {1}, 1, 1, {1}},
      {{5, 4, 3, 2}, {}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values) + testing::PrintToString(c.tags));
    ZUtlRecord r;
    std::vector<Row> rows;
    for (LONG v : c.values) rows.push_back({v, ""});
    Fill(r, rows);
    std::vector<LONG> tags = c.tags;
    LONG key = 0;
    EXPECT_EQ(r.TagSort(tags.data(), static_cast<LONG>(tags.size()), &key, 1, c.bRemove), c.nKept);
    EXPECT_EQ(tags, c.after);
    EXPECT_EQ(Order(r, rows), (std::vector<LONG>{0, 1, 2, 3}));  // the record is untouched
  }
}

// The last argument turns on the tie-break by row position. A descending last key reverses that
// too, so rows 0 and 1, both 7, give -1 ascending and 1 descending.
TEST(RecordSortTest, CompareRowsTieBreak) {
  ZUtlRecord r;
  Fill(r, {{7, ""}, {7, ""}, {8, ""}});
  LONG asc = 0;
  LONG desc = 0 | kDesc;
  EXPECT_EQ(r.CompareRows(5, 2, &asc, 0, 1), 1);  // no keys: rows need not exist
  EXPECT_EQ(r.CompareRows(5, 2, &asc, 0, 0), 0);
  EXPECT_EQ(r.CompareRows(0, 1, &asc, 1, 0), 0);
  EXPECT_EQ(r.CompareRows(0, 1, &asc, 1, 1), -1);
  EXPECT_EQ(r.CompareRows(0, 1, &desc, 1, 1), 1);
  EXPECT_EQ(r.CompareRows(2, 0, &desc, 1, 1), -1);
  // Row 3 is one past the last row; with a key to compare, the cell has to be read and the access
  // fails.
  EXPECT_EQ(RecordErrorOf([&] { r.CompareRows(0, 3, &asc, 1, 1); }), kIllegalAccessError);
}

// Case-blind comparison of ASCII letters, as the record's own.
int FoldCompare(const std::string& a, const std::string& b, bool bCase) {
  for (size_t i = 0;; ++i) {
    // Past its end a text reads as 0, so "ab" sorts before "abc". The unsigned cast puts bytes
    // above 0x7F after ASCII and keeps the argument of tolower in its valid range.
    int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (!bCase) {
      ca = std::tolower(ca);
      cb = std::tolower(cb);
    }
    // Equal zeros mean both texts have ended, which is the only way to return 0 and what stops the
    // loop for equal texts.
    if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
  }
}

// Random records sorted by random keys against an independent model: std::sort with the same
// order, duplicates dropped against the last row kept. Rows take their texts from texts and
// their longs from nValueRange values around 0; up to nMaxKeys keys, fewer than nMaxRows rows.
struct ReferenceRun {
  unsigned nSeed;
  std::vector<const char*> texts;
  unsigned nMaxKeys;
  LONG nMaxRows = 40;
  // Used as a divisor, like nMaxRows, so it must not be 0. The default 5 gives values from -2 to
  // 2, few enough to make many ties.
  uint32_t nValueRange = 5;
  int nRounds = 60;
};

void CheckAgainstReference(const ReferenceRun& run) {
  const std::vector<const char*>& texts = run.texts;
  const unsigned nMaxKeys = run.nMaxKeys;
  std::mt19937 rng(run.nSeed);
  const LONG flagChoices[] = {0, kDesc, kCase, kUnsigned, kDesc | kCase, kDesc | kUnsigned};
  for (int round = 0; round < run.nRounds; ++round) {
    SCOPED_TRACE(round);
    const LONG n = static_cast<LONG>(rng() % static_cast<uint32_t>(run.nMaxRows));
    std::vector<Row> rows;
    for (LONG i = 0; i < n; ++i) {
      // The subtraction is unsigned and wraps below zero; the cast brings it back, so 0 - 2
      // becomes -2.
      const LONG nValue = static_cast<LONG>(rng() % run.nValueRange - run.nValueRange / 2);
      rows.push_back({nValue, texts[rng() % texts.size()]});
    }
    std::vector<LONG> keys;
    // From 0 to nMaxKeys keys. Columns may repeat, and flags are drawn without regard to the
    // column, so a text key can carry kUnsigned, which the model ignores.
    for (unsigned k = rng() % (nMaxKeys + 1); k > 0; --k)
      keys.push_back(LONG(rng() % 2) | flagChoices[rng() % 6]);
    const int bRemove = static_cast<int>(rng() % 2);
    const int bKeepOrder = static_cast<int>(rng() % 2);

    auto compare = [&](LONG a, LONG b, bool bTie) {
      LONG nResult = 0;
      LONG nFlags = 0;
      for (size_t k = 0; k < keys.size() && nResult == 0; ++k) {
        // After the loop nFlags belongs to the key that decided, or to the last key on a tie, so
        // the final negation covers the tie-break as well. Without keys it stays 0, meaning
        // ascending.
        nFlags = keys[k];
        const Row& ra = rows[static_cast<size_t>(a)];
        const Row& rb = rows[static_cast<size_t>(b)];
        if ((keys[k] & 0xFFFF) == 0) {
          const bool bUnsigned = (nFlags & kUnsigned) != 0;
          // Widening to 64 bits lets signed and unsigned values share one comparison: -1 stays -1,
          // or becomes the largest unsigned value.
          const int64_t va = bUnsigned ? int64_t(ULONG(ra.nValue)) : ra.nValue;
          const int64_t vb = bUnsigned ? int64_t(ULONG(rb.nValue)) : rb.nValue;
          nResult = va < vb ? -1 : (va > vb ? 1 : 0);
        } else {
          nResult = FoldCompare(ra.pszText ? ra.pszText : "", rb.pszText ? rb.pszText : "",
                                (nFlags & kCase) != 0);
        }
      }
      if (nResult == 0 && bTie) nResult = a > b ? 1 : (a < b ? -1 : 0);  // strict for std::sort
      return (nFlags & kDesc) ? -nResult : nResult;
    };
    std::vector<LONG> sorted(static_cast<size_t>(n));
    for (LONG i = 0; i < n; ++i) sorted[static_cast<size_t>(i)] = i;
    // With the tie-break no two different rows are equal, so the result is unique even though
    // std::sort is not stable.
    std::sort(sorted.begin(), sorted.end(),
              [&](LONG a, LONG b) { return compare(a, b, true) < 0; });
    std::vector<LONG> kept, dropped;
    for (LONG id : sorted) {
      // Equal rows are neighbours after sorting, so checking the last kept row is enough. The
      // tie-break must be off here, or no row would count as a repeat.
      if (bRemove && !kept.empty() && compare(id, kept.back(), false) == 0) {
        dropped.push_back(id);
      } else {
        kept.push_back(id);
      }
    }

    ZUtlRecord r;
    Fill(r, rows);
    std::vector<LONG> tags(static_cast<size_t>(n));
    for (LONG i = 0; i < n; ++i) tags[static_cast<size_t>(i)] = i;
    const LONG nKeys = static_cast<LONG>(keys.size());
    // TagSort comes first because it leaves the record as filled; the later calls move rows, and
    // the tags would then name different ones.
    ASSERT_EQ(r.TagSort(tags.data(), n, keys.data(), nKeys, bRemove),
              static_cast<LONG>(kept.size()));
    std::vector<LONG> expectedTags = kept;
    expectedTags.insert(expectedTags.end(), dropped.rbegin(), dropped.rend());
    EXPECT_EQ(tags, expectedTags);

    // Ids are starting positions, so sorting them ascending restores the order before the call.
    if (bRemove && bKeepOrder) std::sort(kept.begin(), kept.end());
    const LONG nKept = bRemove ? r.RemoveDuplicates(keys.data(), nKeys, bKeepOrder)
                               : r.Sort(keys.data(), nKeys, 0);
    EXPECT_EQ(nKept, static_cast<LONG>(kept.size()));
    EXPECT_EQ(Order(r, rows), kept);
  }
}

TEST(RecordSortTest, AgreesWithAReferenceSort) {
  CheckAgainstReference({20240229, {"a", "A", "b", "B", "", nullptr, "ab"}, 2});
}

// Tables of thousands of rows are sorted in buckets of their leading key bytes: longs of a
// narrow and of the whole range, so that the bytes that differ lie low and high.
TEST(RecordSortTest, AgreesWithAReferenceSortOnLargeTables) {
  const std::vector<const char*> texts = {"a", "A", "b", "B", "", nullptr, "ab", "abcdefghij"};
  // The ranges give -3 to 3, -50000 to 49999 and -2147483647 to 2147483647. Each also serves as
  // the seed of its run.
  for (uint32_t nRange : {7u, 100000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(nRange);
    CheckAgainstReference({nRange, texts, 2, 5000, nRange, 6});
  }
}

// Texts that agree, or agree but for case, over their first eight bytes and more, so that
// comparisons are decided at every position; bytes above 0x7F are never folded.
TEST(RecordSortTest, AgreesWithAReferenceSortOnLongTexts) {
  // The two texts ending in \xA9 and \x89 differ there by 0x20, as ASCII letter cases do, and must
  // not tie. Octal escapes are used before "abcdefgh" because a hex escape would swallow the
  // letters a to f.
  CheckAgainstReference({7,
                         {"abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgHJ", "abcdefghij", "abcdefg",
                          "abcd", "ABCDEFGHIJ", "abcdefgh\xC3\xA9", "abcdefgh\xC3\x89",
                          "\303\251abcdefgh", "zzzzzzzzzzzz", "", nullptr},
                         3});
}

}  // namespace
