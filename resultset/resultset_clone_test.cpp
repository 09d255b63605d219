// CloneFrom and the row copy walk nested sets in a loop of their own. On random trees (wildcard
// rows, sets held by two cells, odd letters in row type strings) a clone must read back as its
// source, share nothing with it, and give back every reference it took; and the hostile
// aliasing cases must come out as the recursion left them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "resultset/resultset_test_support.h"
#include "wexlcalc/utl_resultset.h"

namespace {

class OpenSet : public ZUtlResultset {
 public:
  using ZUtlResultset::SetCell;
  using ZUtlResultset::ZUtlResultset;
};

// The set as its getters show it; bCounts adds the nested sets' reference counts.
std::string Describe(ZUtlResultset& rs, bool bCounts) {
  std::string s = std::to_string(rs.GetColCount()) + ":";
  for (LONG c = 0; c < rs.GetColCount(); ++c) s += rs.GetColDataType(c);
  s += "{";
  for (LONG row = 0; row < rs.GetCount(); ++row) {
    const char* pszRowTypes = rs.GetRowTypes(row);
    s += pszRowTypes ? "<" + std::string(pszRowTypes) + ">" : std::string("<>");
    for (LONG c = 0; c < rs.GetColCount(); ++c) {
      const char ch = pszRowTypes ? pszRowTypes[c] : rs.GetColDataType(c);
      switch (ch) {
        case 'l':
          s += std::to_string(rs.GetLong(row, c));
          break;
        case 's': {
          const char* psz = rs.GetStringPtr(row, c);
          s += psz ? "'" + std::string(psz) + "'" : std::string("null");
          break;
        }
        case 'f':
        case 'd':
          s += std::to_string(ch == 'f' ? rs.GetDouble(row, c) : rs.GetDate(row, c));
          break;
        case 'r': {
          ZUtlResultset* p = rs.GetRecordPtr(row, c);
          s += p ? Describe(*p, bCounts) : std::string("none");
          if (p && bCounts) s += "#" + std::to_string(p->GetRefCount());
          break;
        }
        default:
          s += "?";
          break;
      }
      s += ";";
      if (ch == '\0') break;
    }
  }
  return s + "}";
}

// Every nested set of a, against the one in the same place in b: none is shared.
void ExpectNothingShared(ZUtlResultset& a, ZUtlResultset& b) {
  for (LONG row = 0; row < a.GetCount() && row < b.GetCount(); ++row) {
    for (LONG c = 0; c < a.GetColCount(); ++c) {
      const char* pszTypes = a.GetRowTypes(row);
      if ((pszTypes ? pszTypes[c] : a.GetColDataType(c)) != 'r') continue;
      ZUtlResultset* pa = a.GetRecordPtr(row, c);
      ZUtlResultset* pb = b.GetRecordPtr(row, c);
      if (pa == nullptr) continue;
      ASSERT_NE(pa, pb);
      EXPECT_EQ(pa->GetRefCount(), 1);
      ExpectNothingShared(*pa, *pb);
    }
  }
}

// A random tree; pShared, when set, goes into some nested cells too. pszOdd: the letters that a
// wildcard position may be left holding by a write that fails.
void Build(OpenSet& rs, std::mt19937& rng, int nDepth, ZUtlResultset* pShared,
           const char* pszOdd = "q") {
  const char kLetters[] = "lsfdrrx";
  std::string strTypes;
  for (uint32_t n = rng() % 4; n > 0; --n) strTypes += kLetters[rng() % 7];
  rs.Initialize(strTypes.c_str(), static_cast<LONG>(rng() % 40));
  if (strTypes.empty()) return;
  const LONG nRows = static_cast<LONG>(rng() % 4);
  for (LONG row = 0; row < nRows; ++row) {
    for (LONG c = 0; c < rs.GetColCount(); ++c) {
      char ch = strTypes[static_cast<size_t>(c)];
      const uint32_t nPick = rng();
      if (ch == 'x') {
        if (nPick % 4 == 0) continue;  // left unset
        const std::string strLetters = std::string("lsfdr") + pszOdd;
        ch = strLetters[nPick % strLetters.size()];
      }
      switch (ch) {
        case 'l':
          rs.SetLong(row, c, static_cast<LONG>(nPick % 100));
          break;
        case 's':
          rs.SetString(row, c, nPick % 3 ? "text" : nullptr);
          break;
        case 'f':
          rs.SetDouble(row, c, nPick % 7 * 0.5);
          break;
        case 'd':
          rs.SetDate(row, c, nPick % 5 + 0.25);
          break;
        case 'r':
          if (pShared != nullptr && nPick % 5 == 0) {
            rs.SetCell(row, c, 'r', pShared);
          } else if (nDepth > 0 && nPick % 3 != 0) {
            OpenSet nested;
            Build(nested, rng, nDepth - 1, pShared, pszOdd);
            rs.SetRecordAndPurge(row, c, &nested);
          } else {
            rs.SetCell(row, c, 'r', nullptr);
          }
          break;
        default: {
          LONG nValue = 1;
          try {
            rs.SetCell(row, c, ch, &nValue);
          } catch (ZErr* e) {
            delete e;
          }
          break;
        }
      }
    }
  }
}

TEST(ResultsetCloneTest, ClonesReadBackAsTheirSources) {
  for (unsigned nSeed = 0; nSeed < 300; ++nSeed) {
    SCOPED_TRACE(nSeed);
    std::mt19937 rng(nSeed);
    OpenSet* pShared = new OpenSet("ls", 0);
    pShared->SetLong(0, 0, 42);
    OpenSet src;
    Build(src, rng, 4, nSeed % 2 ? pShared : nullptr);
    const std::string strSource = Describe(src, true);
    OpenSet copy("s", 0);
    copy.SetString(0, 0, "before");
    copy.CloneFrom(&src);
    EXPECT_EQ(Describe(copy, false), Describe(src, false));
    EXPECT_EQ(Describe(src, true), strSource);  // every reference given back
    ExpectNothingShared(copy, src);
    pShared->Release();
  }
}

// A row type string may hold 0x01, which its copy ends at: a nested row is copied as a row of
// the top set is.
TEST(ResultsetCloneTest, NestedRowsAreCopiedAsTopRows) {
  for (unsigned nSeed = 0; nSeed < 200; ++nSeed) {
    SCOPED_TRACE(nSeed);
    std::mt19937 rng(nSeed);
    OpenSet src;
    Build(src, rng, 3, nullptr, "q\x01");
    OpenSet copy;
    copy.CloneFrom(&src);
    OpenSet wrapper("r", 0);
    wrapper.SetCell(0, 0, 'r', &src);
    OpenSet wrapped;
    wrapped.CloneFrom(&wrapper);
    EXPECT_EQ(Describe(*wrapped.GetRecordPtr(0, 0), false), Describe(copy, false));
    wrapper.Purge();
    EXPECT_EQ(src.GetRefCount(), 1);
  }
}

TEST(ResultsetCloneTest, CloneIntoASetNestedInItsSource) {
  // src "rl": (T, 1), (T, 2), T = "l": (5) held twice. T.CloneFrom(&src) first empties T;
  // row 0's copy of T then sees it without rows, row 1's sees the row already copied.
  OpenSet src("rl", 0);
  OpenSet* pT = new OpenSet("l", 0);
  pT->SetLong(0, 0, 5);
  src.SetCell(0, 0, 'r', pT);
  src.SetCell(1, 0, 'r', pT);
  pT->Release();
  src.SetLong(0, 1, 1);
  src.SetLong(1, 1, 2);
  pT->CloneFrom(&src);
  EXPECT_EQ(pT->GetRefCount(), 2);
  EXPECT_EQ(Describe(*pT, true), "2:rl{<>2:rl{}#1;1;<>2:rl{<>2:rl{}#1;1;}#1;2;}");
  EXPECT_EQ(src.GetRecordPtr(0, 0), pT);
}

}  // namespace
