// <wexlcalc/wexlcalc.hpp>: errors as exceptions, the owners, and Evaluate against the
// engine's own answers (and, where it is built, against `wexlcalc --diag`).
#include "wexlcalc/wexlcalc.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#if defined(WEXLCALC_CLI_PATH)
#include <unistd.h>
#endif

namespace {

int g_nDeleted = 0;

// A ZErr whose deletion is seen.
class CountedErr : public ZErr {
 public:
  CountedErr(LONG nCode, const char* pszOperation, HRESULT hr, const char* pszMessage)
      : ZErr(nCode, pszOperation, hr, pszMessage) {}
  ~CountedErr() override { ++g_nDeleted; }
};

// An exception type must copy without throwing (a throw copies it).
static_assert(std::is_nothrow_copy_constructible_v<wexl::Error>);
static_assert(std::is_nothrow_move_constructible_v<wexl::ByteString>);
static_assert(!std::is_copy_constructible_v<wexl::ByteString>);

TEST(CompanionErrorTest, CallTurnsAZErrIntoAStandardExceptionAndDeletesIt) {
  g_nDeleted = 0;
  try {
    wexl::Call([] { throw static_cast<ZErr*>(new CountedErr(7, "Op::Name", -5, "It broke.")); });
    FAIL() << "nothing thrown";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Op::Name: It broke.");
    const auto* pError = dynamic_cast<const wexl::Error*>(&e);
    ASSERT_NE(pError, nullptr);
    EXPECT_EQ(pError->code(), 7);
    EXPECT_EQ(pError->source(), "Op::Name");
    EXPECT_EQ(pError->message(), "It broke.");
    EXPECT_EQ(pError->status(), -5);
    // Copies share the texts and outlive the original.
    wexl::Error copy = *pError;
    EXPECT_EQ(copy.message(), "It broke.");
  }
  EXPECT_EQ(g_nDeleted, 1);

  // A null ZErr* is an error too, and an operation without a name leaves what() the message.
  try {
    wexl::Call([] { throw static_cast<ZErr*>(nullptr); });
    FAIL() << "nothing thrown";
  } catch (const wexl::Error& e) {
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(e.source(), "");
    EXPECT_STREQ(e.what(), "A null ZErr was thrown.");
  }
}

TEST(CompanionErrorTest, CallPassesResultsAndOtherExceptionsThrough) {
  EXPECT_EQ(wexl::Call([](int a, int b) { return a * b; }, 6, 7), 42);
  int n = 0;
  int& r = wexl::Call([&]() -> int& { return n; });
  EXPECT_EQ(&r, &n);
  wexl::Call([&] { n = 5; });
  EXPECT_EQ(n, 5);
  EXPECT_THROW(wexl::Call([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(wexl::Call([] { throw 3; }), int);
  // Move-only and immovable results, a member function.
  EXPECT_EQ(*wexl::Call([] { return std::make_unique<int>(4); }), 4);
  struct Immovable {
    explicit Immovable(int nValue) : n(nValue) {}
    Immovable(Immovable&&) = delete;
    int n;
  };
  EXPECT_EQ(wexl::Call([] { return Immovable(8); }).n, 8);
  ZUtlCalc calc;
  wexl::Call(&ZUtlCalc::ClearCalculator, calc);
  // Nested: the inner Call's wexl::Error leaves the outer one as it is; a ZErr of a derived
  // class is a ZErr.
  g_nDeleted = 0;
  try {
    wexl::Call([] {
      wexl::Call([] { throw new CountedErr(ZErr::kCalcError, "Inner::Op", 0, "Inner."); });
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const wexl::Error& e) {
    EXPECT_STREQ(e.what(), "Inner::Op: Inner.");
  }
  EXPECT_EQ(g_nDeleted, 1);
  // A library call that fails: the record's own error, whose ZErr Call deleted (the leak
  // checkers of the sanitizer and memcheck gates see it otherwise).
  ZUtlRecord record;
  try {
    wexl::Call([&] { record.GetLong(0, 0); });
    FAIL() << "nothing thrown";
  } catch (const wexl::Error& e) {
    EXPECT_EQ(e.code(), ZErr::kRecordError);
    EXPECT_EQ(std::string(e.what()), e.source() + ": " + e.message());
  }
}

TEST(CompanionByteStringTest, OwnsMovesAndReleases) {
  ZUtlRecord record;
  record.SetColType(0, REC_LONG, "Id", SQLTYPE_INT, 0);
  record.SetLong(0, 0, 5);
  unsigned char* pNull = nullptr;
  const LONG nSize = record.SerializeToBuffer(pNull);

  wexl::ByteString image = wexl::ByteString::Adopt(record.Serialize());
  ASSERT_TRUE(image);
  EXPECT_EQ(image.size(), static_cast<std::size_t>(nSize));
  EXPECT_EQ(image.view().substr(4, 11), "BeginRecord");

  ZUtlRecord copy;
  wexl::Call([&] { copy.Deserialize(image.data()); });
  EXPECT_EQ(copy.GetLong(0, 0), 5);

  wexl::ByteString moved(std::move(image));
  EXPECT_FALSE(image);  // NOLINT(bugprone-use-after-move): a moved-from owner is empty
  EXPECT_EQ(image.size(), 0u);
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(moved.size(), static_cast<std::size_t>(nSize));

  // Assignment frees what the target held; self-assignment keeps it.
  wexl::ByteString other = wexl::ByteString::Adopt(ZBinSysAllocStringByteLen("abc", 3));
  other = std::move(moved);
  EXPECT_EQ(other.size(), static_cast<std::size_t>(nSize));
  wexl::ByteString& same = other;
  other = std::move(same);
  EXPECT_EQ(other.size(), static_cast<std::size_t>(nSize));

  // Released bytes are the caller's; a call that takes them over frees them.
  ZUtlRecord again;
  again.DeserializeAndFree(other.release());
  EXPECT_FALSE(other);
  EXPECT_EQ(other.release(), nullptr);  // a second release hands out nothing
  EXPECT_EQ(again.GetLong(0, 0), 5);
  // Reset to the bytes held keeps them (valgrind and the sanitizers see a free otherwise).
  wexl::ByteString kept = wexl::ByteString::Adopt(ZBinSysAllocStringByteLen("xyz", 3));
  kept.reset(kept.data());
  EXPECT_EQ(kept.view(), "xyz");

  // A result set's image ends at its NUL; its byte string is longer.
  auto rs = wexl::MakeRef<ZUtlResultset>("l", 0);
  rs->SetLong(0, 0, 7);
  const wexl::ByteString rsImage = wexl::ByteString::Adopt(rs->Serialize());
  ASSERT_TRUE(rsImage);
  EXPECT_GT(rsImage.size(), std::strlen(rsImage.data()));
  EXPECT_EQ(rsImage.view().substr(0, 4), "Head");
  // Embedded NUL bytes count.
  const wexl::ByteString nuls =
      wexl::ByteString::Adopt(ZBinSysAllocStringByteLen(std::string("a\0b\0", 4).data(), 4));
  EXPECT_EQ(nuls.size(), 4u);
  EXPECT_EQ(nuls.view(), std::string_view("a\0b\0", 4));

  wexl::ByteString empty = wexl::ByteString::Adopt(nullptr);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.view(), "");
}

TEST(CompanionRefTest, HoldsOneReferenceOnEveryPath) {
  auto rs = wexl::MakeRef<ZUtlResultset>("rl", 0);
  EXPECT_EQ(rs->GetRefCount(), 1);
  {
    auto src = wexl::MakeRef<ZUtlResultset>("l", 0);
    src->SetLong(0, 0, 7);
    rs->SetRecordAndPurge(0, 0, src.get());
  }
  // The nested set outlives its cell while a Ref shares it.
  auto nested = wexl::Ref<ZUtlResultset>::Share(rs->GetRecordPtr(0, 0));
  EXPECT_EQ(nested->GetRefCount(), 2);
  rs->Purge();
  EXPECT_EQ(nested->GetRefCount(), 1);
  EXPECT_EQ(nested->GetLong(0, 0), 7);

  wexl::Ref<ZUtlResultset> copy = nested;
  EXPECT_EQ(nested->GetRefCount(), 2);
  wexl::Ref<ZUtlResultset> moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(nested->GetRefCount(), 2);
  wexl::Ref<ZUtlResultset>& same = moved;
  moved = same;  // self-assignment changes nothing
  EXPECT_EQ(nested->GetRefCount(), 2);
  moved = rs;  // gives the nested reference back, takes one on rs
  EXPECT_EQ(nested->GetRefCount(), 1);
  EXPECT_EQ(rs->GetRefCount(), 2);
  moved.reset();
  EXPECT_EQ(rs->GetRefCount(), 1);

  ZUtlResultset* pRaw = nested.release();
  EXPECT_FALSE(nested);
  EXPECT_EQ(pRaw->GetRefCount(), 1);
  nested = wexl::Ref<ZUtlResultset>::Adopt(pRaw);
  EXPECT_EQ(pRaw->GetRefCount(), 1);
  // A share of the object held, assigned to its holder: the new reference comes before the
  // old one goes, so the object lives on.
  nested = wexl::Ref<ZUtlResultset>::Share(nested.get());
  EXPECT_EQ(nested->GetRefCount(), 1);
  EXPECT_EQ(nested->GetLong(0, 0), 7);

  // A parameter set's result set, shared.
  ZUtlParamSet params;
  params.SetNext(LONG{3});
  auto values = wexl::Ref<ZUtlResultset>::Share(params.GetResultset());
  EXPECT_EQ(values->GetRefCount(), 2);
  EXPECT_EQ(wexl::Ref<ZUtlResultset>::Share(nullptr).get(), nullptr);
}

TEST(CompanionEvaluateTest, GivesTheTopValueAsDiagnosticText) {
  struct Case {
    const char* pszRpn;
    int nPrecision;
    int nScale;
    const char* pszWant;
  };
  const Case cases[] = {
      {"12.5 2 *", 42, 10, "25.0"},
      {"1 3 / 3 *", 42, 10, "0.9999999999"},
      {"1 2 3 +", 42, 10, "5.0"},  // two values left: the top one
      {"", 42, 10, "0"},
      {" \t\r\n ", 42, 10, "0"},
      {"\t7\n2  /\r\n", 42, 10, "3.5"},
      {"5 -", 42, 10, "-5.0"},
      {"-0 -0 +", 42, 10, "-0.0"},
      {"1 3 /", 20, 2, "0.33"},
      {"1 3 /", 42, 0, "0."},
      {"9 1 +", 2, 0, "10."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wexl::Evaluate(c.pszRpn, c.nPrecision, c.nScale), c.pszWant) << c.pszRpn;
  }
  // Any number of tokens: past the seven of one Calc call.
  std::string strMany;
  for (int i = 1; i <= 100; ++i) strMany += std::to_string(i) + " ";
  for (int i = 1; i < 100; ++i) strMany += "+ ";
  EXPECT_EQ(wexl::Evaluate(strMany), "5050.0");
  // Thousands of them, as deep a stack as the engine keeps, and tabs and line ends between.
  std::string strDeep;
  for (int i = 0; i < 20000; ++i) strDeep += i % 2 == 0 ? "1\t" : "1\n";
  for (int i = 1; i < 20000; ++i) strDeep += "+ ";
  EXPECT_EQ(wexl::Evaluate(strDeep), "20000.0");
}

TEST(CompanionEvaluateTest, RaisesEveryErrorAsWexlError) {
  struct Case {
    std::string strRpn;
    int nPrecision;
    int nScale;
    LONG nCode;
    const char* pszSource;
    const char* pszMessage;
  };
  const LONG kCalc = ZErr::kCalcError;
  const char* const kOwn = "wexl::Evaluate";
  const Case cases[] = {
      {"1 0 /", 42, 10, kCalc, "ZUtlCalc::Divide", "Divide by zero."},
      {"+", 42, 10, kCalc, "ZUtlCalc::AddToStack", "Operator not expected. No operands exist."},
      {"5 *", 42, 10, kCalc, "ZUtlCalc::AddToStack", "Unary operation not allowed."},
      {"2 3 ^", 42, 10, kCalc, "ZNumericString::FromString",
       "Decimal digit between 0 and 9 is expected."},
      // The error of a later Calc call: the eighth token.
      {"1 1 1 1 1 1 1 1 0 /", 42, 10, kCalc, "ZUtlCalc::Divide", "Divide by zero."},
      {"1 2 3 4 5 6 7 x", 42, 10, kCalc, "ZNumericString::FromString",
       "Decimal digit between 0 and 9 is expected."},
      {"5" + std::string(31, '0') + " 5" + std::string(31, '0') + " +", 42, 10, kCalc,
       "ZUtlCalc::AddSubtract", "Data Overflow"},
      {std::string("1 \0 +", 5), 42, 10, kCalc, kOwn, "The expression holds a NUL byte."},
      {std::string("\0", 1), 42, 10, kCalc, kOwn, "The expression holds a NUL byte."},
      {std::string("1 2 +\0", 6), 42, 10, kCalc, kOwn, "The expression holds a NUL byte."},
      // A token of a megabyte: refused by the engine, at the cost of its own size.
      {std::string(1 << 20, '7'), 42, 10, kCalc, "ZNumericString::FromString",
       "Number is too large to be represented."},
      {"1", 0, 0, kCalc, kOwn, "The precision must lie between 1 and 42."},
      {"1", 43, 10, kCalc, kOwn, "The precision must lie between 1 and 42."},
      {"1", -1, 10, kCalc, kOwn, "The precision must lie between 1 and 42."},
      {"1", 42, -1, kCalc, kOwn, "The scale must lie between 0 and the precision minus 1."},
      {"1", 42, 42, kCalc, kOwn, "The scale must lie between 0 and the precision minus 1."},
      {"1", 5, 6, kCalc, kOwn, "The scale must lie between 0 and the precision minus 1."},
  };
  for (const Case& c : cases) {
    try {
      wexl::Evaluate(c.strRpn, c.nPrecision, c.nScale);
      ADD_FAILURE() << c.strRpn << ": nothing thrown";
    } catch (const wexl::Error& e) {
      EXPECT_EQ(e.code(), c.nCode) << c.strRpn;
      EXPECT_EQ(e.source(), c.pszSource) << c.strRpn;
      EXPECT_EQ(e.message(), c.pszMessage) << c.strRpn;
      EXPECT_EQ(std::string(e.what()), std::string(c.pszSource) + ": " + c.pszMessage);
    }
  }
}

#if defined(WEXLCALC_CLI_PATH)
// Random expressions, valid and not, many of them longer than one Calc call takes: numbers of
// up to 45 digits (past what any precision holds), the engine's odd forms ("-", ".", "-0",
// "00"), and spaces and tabs, one or more, before, between and after the tokens.
std::vector<std::string> RandomExpressions(unsigned nSeed, int nCount) {
  std::mt19937 random(nSeed);
  const char* const kOperators[] = {"+", "-", "*", "/"};
  const char* const kOdd[] = {"-", ".", "-.", "0", "-0", "00", "0.", ".0", "1.", ".1"};
  const char* const kBlanks[] = {" ", "  ", "\t", " \t "};
  std::vector<std::string> lines;
  for (int n = 0; n < nCount; ++n) {
    std::string strLine = random() % 4 == 0 ? kBlanks[random() % 4] : "";
    const int nTokens = static_cast<int>(random() % 20);
    for (int i = 0; i < nTokens; ++i) {
      if (i > 0) strLine += kBlanks[random() % 8 < 5 ? 0 : random() % 4];
      if (random() % 3 == 0) {
        strLine += kOperators[random() % 4];
        continue;
      }
      if (random() % 16 == 0) {
        strLine += kOdd[random() % 10];
        continue;
      }
      if (random() % 4 == 0) strLine += '-';
      const int nDigits = 1 + static_cast<int>(random() % (random() % 8 == 0 ? 45 : 18));
      const int nPoint = static_cast<int>(random() % (nDigits + 2));
      for (int d = 0; d < nDigits; ++d) {
        if (d == nPoint) strLine += '.';
        strLine += static_cast<char>('0' + random() % 10);
      }
    }
    if (random() % 4 == 0) strLine += kBlanks[random() % 4];
    lines.push_back(strLine);
  }
  return lines;
}

std::string EvaluateAnswer(const std::string& strLine, int nPrecision, int nScale) {
  try {
    return wexl::Evaluate(strLine, nPrecision, nScale);
  } catch (const wexl::Error& e) {
    return std::string("error: ") + e.what();
  }
}

// `wexlcalc --diag` at the precision and scale, one line of output per line of input.
std::vector<std::string> WexlcalcAnswers(const std::vector<std::string>& lines, int nPrecision,
                                         int nScale) {
  char szPath[] = "/tmp/wexlcalc-hpp-XXXXXX";
  const int fd = mkstemp(szPath);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  std::string strInput;
  for (const std::string& strLine : lines) strInput += strLine + "\n";
  EXPECT_EQ(write(fd, strInput.data(), strInput.size()), static_cast<ssize_t>(strInput.size()));
  close(fd);
  const std::string strCommand = std::string("'") + WEXLCALC_CLI_PATH + "' --diag --precision " +
                                 std::to_string(nPrecision) + " --scale " + std::to_string(nScale) +
                                 " < " + szPath;
  std::FILE* pOut = popen(strCommand.c_str(), "r");
  EXPECT_NE(pOut, nullptr);
  std::string strOutput;
  char buffer[4096];
  for (size_t n; pOut != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pOut)) > 0;) {
    strOutput.append(buffer, n);
  }
  if (pOut != nullptr) {
    EXPECT_EQ(pclose(pOut), 0);
  }
  std::remove(szPath);
  std::vector<std::string> answers;
  for (std::size_t nPos = 0, nEnd; (nEnd = strOutput.find('\n', nPos)) != std::string::npos;
       nPos = nEnd + 1) {
    answers.push_back(strOutput.substr(nPos, nEnd - nPos));
  }
  return answers;
}

TEST(CompanionEvaluateTest, AnswersAsWexlcalcDiag) {
  struct Engine {
    int nPrecision;
    int nScale;
    int nLines;
  };
  // The edges of precision and scale, and a common middle with many lines.
  const Engine engines[] = {{30, 4, 2000}, {1, 0, 300},   {2, 1, 300}, {42, 0, 300},
                            {42, 41, 300}, {42, 10, 500}, {5, 2, 300}, {20, 19, 300}};
  for (const Engine& engine : engines) {
    const unsigned nSeed = static_cast<unsigned>(engine.nPrecision * 100 + engine.nScale);
    const std::vector<std::string> lines = RandomExpressions(nSeed, engine.nLines);
    const std::vector<std::string> answers =
        WexlcalcAnswers(lines, engine.nPrecision, engine.nScale);
    ASSERT_EQ(answers.size(), lines.size()) << "precision " << engine.nPrecision;
    int nErrors = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& strGot = answers[i];
      const std::string strWant = EvaluateAnswer(lines[i], engine.nPrecision, engine.nScale);
      const std::string strWhere = "precision " + std::to_string(engine.nPrecision) + ", scale " +
                                   std::to_string(engine.nScale) + ": \"" + lines[i] + "\"";
      if (strWant.compare(0, 7, "error: ") == 0) {
        ++nErrors;
        // wexlcalc may say more about where the line stopped; the error itself ends the line.
        const std::string strError = strWant.substr(7);
        EXPECT_TRUE(strGot.compare(0, 7, "error: ") == 0 && strGot.size() >= strError.size() &&
                    strGot.compare(strGot.size() - strError.size(), strError.size(), strError) == 0)
            << strWhere << "\n  wexlcalc: " << strGot << "\n  Evaluate: " << strWant;
      } else {
        EXPECT_EQ(strGot, strWant) << strWhere;
      }
    }
    // Both roads are walked (at precision 42 and scale 41 nearly every number overflows).
    EXPECT_GT(nErrors, engine.nLines / 50) << "precision " << engine.nPrecision;
    EXPECT_LT(nErrors, engine.nLines * 49 / 50) << "precision " << engine.nPrecision;
  }
}
#endif

}  // namespace
