// <wexlcalc/wexlcalc.hpp>: errors as exceptions, the owners, and Evaluate against the
// engine's own answers (and, where it is built, against `wexlcalc --diag`).
#include "wexlcalc/wexlcalc.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#if defined(WEXLCALC_CLI_PATH)
#include <unistd.h>
#endif

namespace {

// Shared by the whole test program, so a test that checks it sets it back to zero first.
int g_nDeleted = 0;

// A ZErr whose deletion is seen.
class CountedErr : public ZErr {
 public:
  CountedErr(LONG nCode, const char* pszOperation, HRESULT hr, const char* pszMessage)
      : ZErr(nCode, pszOperation, hr, pszMessage) {}
  // Override holds only because ZErr's destructor is virtual, so a delete through a ZErr* arrives
  // here too.
  ~CountedErr() override { ++g_nDeleted; }
};

// An exception type must copy without throwing (a throw copies it).
static_assert(std::is_nothrow_copy_constructible_v<wexl::Error>);
static_assert(std::is_nothrow_move_constructible_v<wexl::ByteString>);
// Two owners of the same bytes would both free them, so a copy must not compile; only moves hand
// the bytes on.
static_assert(!std::is_copy_constructible_v<wexl::ByteString>);

TEST(CompanionErrorTest, CallTurnsAZErrIntoAStandardExceptionAndDeletesIt) {
  g_nDeleted = 0;
  try {
    // The cast makes the thrown pointer a ZErr*, so whoever deletes it knows only the base class
    // and the count also proves that the derived destructor ran.
    wexl::Call([] { throw static_cast<ZErr*>(new CountedErr(7, "Op::Name", -5, "It broke.")); });
    FAIL() << "nothing thrown";
  } catch (const std::exception& e) {
    // Caught as std::exception, the error already gives the operation and the message in one text;
    // the cast below reaches the separate parts.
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
  // Read after the handler has ended, when the exception and its copy are gone: exactly one
  // deletion, since neither of them deletes the ZErr again.
  EXPECT_EQ(g_nDeleted, 1);

  // A null ZErr* is an error too, and an operation without a name leaves what() the message.
  try {
    // Without the cast the exception would have the type std::nullptr_t, not ZErr*.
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
  // The lambda needs its explicit int&, or it would return a copy of n; equal addresses then show
  // that Call hands the reference through.
  int& r = wexl::Call([&]() -> int& { return n; });
  EXPECT_EQ(&r, &n);
  wexl::Call([&] { n = 5; });
  EXPECT_EQ(n, 5);
  // Only a thrown ZErr* is translated; a standard exception and a plain int leave Call with their
  // own types.
  EXPECT_THROW(wexl::Call([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(wexl::Call([] { throw 3; }), int);
  // A library call that fails: the record's own error, whose ZErr Call deleted (the leak
  // checkers of the sanitizer and memcheck gates see it otherwise).
  ZUtlRecord record;
  try {
    // The record was given no columns, so there is no cell (0, 0) to read.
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
  // Given a null buffer, the call serves here to report the image's size, which is the yardstick
  // for the owners below. The record must not change before Serialize.
  const LONG nSize = record.SerializeToBuffer(pNull);

  wexl::ByteString image = wexl::ByteString::Adopt(record.Serialize());
  ASSERT_TRUE(image);
  EXPECT_EQ(image.size(), static_cast<std::size_t>(nSize));
  // The marker follows four leading bytes, so its 11 characters stand at offsets 4 to 14.
  EXPECT_EQ(image.view().substr(4, 11), "BeginRecord");

  ZUtlRecord copy;
  // Deserialize only reads the bytes: image still owns them and is moved from afterwards.
  wexl::Call([&] { copy.Deserialize(image.data()); });
  EXPECT_EQ(copy.GetLong(0, 0), 5);

  wexl::ByteString moved(std::move(image));
  EXPECT_FALSE(image);  // NOLINT(bugprone-use-after-move): a moved-from owner is empty
  EXPECT_EQ(image.size(), 0u);
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(moved.size(), static_cast<std::size_t>(nSize));

  // Assignment frees what the target held; self-assignment keeps it.
  wexl::ByteString other = wexl::ByteString::Adopt(ZBinSysAllocStringByteLen("abc", 3));
  // The size shows that the image arrived; that the three old bytes were freed is visible only to
  // a leak checker.
  other = std::move(moved);
  EXPECT_EQ(other.size(), static_cast<std::size_t>(nSize));
  wexl::ByteString& same = other;
  // An assignment that freed its target before looking at the source would lose the image here.
  other = std::move(same);
  EXPECT_EQ(other.size(), static_cast<std::size_t>(nSize));

  // Released bytes are the caller's; a call that takes them over frees them.
  ZUtlRecord again;
  // release() empties the owner before the call frees the bytes, so the destructor of other has
  // nothing left to free a second time.
  again.DeserializeAndFree(other.release());
  EXPECT_FALSE(other);
  EXPECT_EQ(again.GetLong(0, 0), 5);

  wexl::ByteString empty = wexl::ByteString::Adopt(nullptr);
  EXPECT_EQ(empty.data(), nullptr);
  // An owner of null gives an empty view instead of looking for a length in front of a null
  // pointer.
  EXPECT_EQ(empty.view(), "");
}

TEST(CompanionRefTest, HoldsOneReferenceOnEveryPath) {
  auto rs = wexl::MakeRef<ZUtlResultset>("rl", 0);
  // MakeRef takes over the reference a new object is born with; counting another would give 2 here
  // and leak the object.
  EXPECT_EQ(rs->GetRefCount(), 1);
  {
    auto src = wexl::MakeRef<ZUtlResultset>("l", 0);
    src->SetLong(0, 0, 7);
    // src ends with this block, so its own reference plays no part in the counts below.
    rs->SetRecordAndPurge(0, 0, src.get());
  }
  // The nested set outlives its cell while a Ref shares it.
  auto nested = wexl::Ref<ZUtlResultset>::Share(rs->GetRecordPtr(0, 0));
  // One reference is the cell's, the other is nested's. GetRecordPtr lends its pointer, hence
  // Share: Adopt would take over the cell's reference, and it would be released twice.
  EXPECT_EQ(nested->GetRefCount(), 2);
  // Purging drops the cell and its reference, 2 to 1, while the value 7 stays readable through
  // nested.
  rs->Purge();
  EXPECT_EQ(nested->GetRefCount(), 1);
  EXPECT_EQ(nested->GetLong(0, 0), 7);

  wexl::Ref<ZUtlResultset> copy = nested;
  EXPECT_EQ(nested->GetRefCount(), 2);
  // A move hands the reference over without counting: copying made it 2, and it stays 2 with copy
  // empty.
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

  // release() gives up the pointer without counting down, so pRaw carries the one reference until
  // Adopt takes it back. Share in its place would make the count 2, with one reference that nobody
  // returns.
  ZUtlResultset* pRaw = nested.release();
  EXPECT_FALSE(nested);
  EXPECT_EQ(pRaw->GetRefCount(), 1);
  nested = wexl::Ref<ZUtlResultset>::Adopt(pRaw);
  EXPECT_EQ(pRaw->GetRefCount(), 1);

  // A parameter set's result set, shared.
  ZUtlParamSet params;
  // The braces fix the type as LONG, since SetNext also takes other types of value.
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
  // Results are cut to the scale at each step: with scale 10, 1 / 3 gives 0.3333333333, and times
  // 3 that is 0.9999999999, not 1. A whole result keeps one zero after the point, but scale 0
  // leaves the bare point. A minus with a single operand negates it.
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
  // All 100 numbers are on the stack before the first of the 99 plus signs, 199 tokens in all; the
  // sum is 100 * 101 / 2 = 5050.
  for (int i = 1; i <= 100; ++i) strMany += std::to_string(i) + " ";
  for (int i = 1; i < 100; ++i) strMany += "+ ";
  EXPECT_EQ(wexl::Evaluate(strMany), "5050.0");
}

TEST(CompanionEvaluateTest, RaisesEveryErrorAsWexlError) {
  struct Case {
    // A std::string, because one case holds a NUL byte that would end a C string early.
    std::string strRpn;
    int nPrecision;
    int nScale;
    LONG nCode;
    const char* pszSource;
    const char* pszMessage;
  };
  const LONG kCalc = ZErr::kCalcError;
  // The source of errors that Evaluate raises itself, as opposed to those passed on from the
  // engine.
  const char* const kOwn = "wexl::Evaluate";
  // In the overflow case both operands have 32 digits, which is all that precision 42 leaves
  // beside scale 10; their sum, 1 followed by 32 zeros, needs 33. The NUL case passes its length,
  // 5, or the string would stop after "1 ".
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
      // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << c.strRpn << ": nothing thrown";
    } catch (const wexl::Error& e) {
      EXPECT_EQ(e.code(), c.nCode) << c.strRpn;
      EXPECT_EQ(e.source(), c.pszSource) << c.strRpn;
      EXPECT_EQ(e.message(), c.pszMessage) << c.strRpn;
      EXPECT_EQ(std::string(e.what()), std::string(c.pszSource) + ": " + c.pszMessage);
    }
  }
}

// Random expressions, valid and not, many of them longer than one Calc call takes.
std::vector<std::string> RandomExpressions(unsigned nSeed, int nCount) {
  // The standard fixes this generator's sequence for a given seed, and the code takes plain
  // remainders of it, so the same seed gives the same lines with every standard library.
  std::mt19937 random(nSeed);
  const char* const kOperators[] = {"+", "-", "*", "/"};
  std::vector<std::string> lines;
  for (int n = 0; n < nCount; ++n) {
    std::string strLine;
    // From 0 to 19 tokens: empty lines occur, and so do lines past the seven tokens of one Calc
    // call.
    const int nTokens = static_cast<int>(random() % 20);
    for (int i = 0; i < nTokens; ++i) {
      if (!strLine.empty()) strLine += ' ';
      // About one token in three is an operator wherever it falls, so many lines run out of
      // operands and end in an error.
      if (random() % 3 == 0) {
        strLine += kOperators[random() % 4];
        continue;
      }
      if (random() % 4 == 0) strLine += '-';
      const int nDigits = 1 + static_cast<int>(random() % 18);
      // The point goes in front of digit nPoint. With 3 digits the range is 0 to 4: 0 starts the
      // number with the point, while 3 and 4 match no digit and leave an integer.
      const int nPoint = static_cast<int>(random() % (nDigits + 2));
      for (int d = 0; d < nDigits; ++d) {
        if (d == nPoint) strLine += '.';
        strLine += static_cast<char>('0' + random() % 10);
      }
    }
    lines.push_back(strLine);
  }
  return lines;
}

// Turns a wexl::Error into text with the prefix that wexlcalc prints, so that both answers compare
// as strings. Other exceptions pass through and fail the test.
std::string EvaluateAnswer(const std::string& strLine, int nPrecision, int nScale) {
  try {
    return wexl::Evaluate(strLine, nPrecision, nScale);
  } catch (const wexl::Error& e) {
    return std::string("error: ") + e.what();
  }
}

#if defined(WEXLCALC_CLI_PATH)
// Runs the program once over all the lines and pairs its answers with Evaluate's by position, so
// each input line, even an empty one, must yield exactly one output line.
TEST(CompanionEvaluateTest, AnswersAsWexlcalcDiag) {
  const std::vector<std::string> lines = RandomExpressions(7u, 2000);
  char szPath[] = "/tmp/wexlcalc-hpp-XXXXXX";
  // mkstemp writes the final name into szPath, which is why it is an array and not a pointer to a
  // literal.
  const int fd = mkstemp(szPath);
  ASSERT_GE(fd, 0);
  std::string strInput;
  for (const std::string& strLine : lines) strInput += strLine + "\n";
  ASSERT_EQ(write(fd, strInput.data(), strInput.size()), static_cast<ssize_t>(strInput.size()));
  close(fd);
  // Precision 30 and scale 4 must match the arguments of EvaluateAnswer below. The quotes keep a
  // program path with spaces in one piece for the shell.
  const std::string strCommand =
      std::string("'") + WEXLCALC_CLI_PATH + "' --diag --precision 30 --scale 4 < " + szPath;
  std::FILE* pOut = popen(strCommand.c_str(), "r");
  ASSERT_NE(pOut, nullptr);
  std::string strOutput;
  char buffer[4096];
  // Reads to the end before pclose, so that the program is not cut off while it still has answers
  // to write.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pOut)) > 0;) strOutput.append(buffer, n);
  // Lines that end in an error do not change the exit status.
  EXPECT_EQ(pclose(pOut), 0);
  std::remove(szPath);

  std::size_t nPos = 0;
  int nErrors = 0;
  for (const std::string& strLine : lines) {
    const std::size_t nEnd = strOutput.find('\n', nPos);
    ASSERT_NE(nEnd, std::string::npos) << "wexlcalc answered fewer lines";
    const std::string strGot = strOutput.substr(nPos, nEnd - nPos);
    nPos = nEnd + 1;
    const std::string strWant = EvaluateAnswer(strLine, 30, 4);
    if (strWant.compare(0, 7, "error: ") == 0) {
      ++nErrors;
      // wexlcalc may say more about where the line stopped; the error itself ends the line.
      const std::string strError = strWant.substr(7);
      // The length is checked first: if strGot were shorter than strError, the unsigned
      // subtraction would wrap and compare would throw.
      EXPECT_TRUE(strGot.compare(0, 7, "error: ") == 0 && strGot.size() >= strError.size() &&
                  strGot.compare(strGot.size() - strError.size(), strError.size(), strError) == 0)
          << strLine << "\n  wexlcalc: " << strGot << "\n  Evaluate: " << strWant;
    } else {
      EXPECT_EQ(strGot, strWant) << strLine;
    }
  }
  // Both roads are walked.
  EXPECT_GT(nErrors, 100);
  EXPECT_LT(nErrors, 1900);
}
#endif

}  // namespace
