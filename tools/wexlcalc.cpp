// wexlcalc: exact decimal RPN arithmetic from the command line.
//
//   wexlcalc 0.1 0.2 +            -> 0.3
//   wexlcalc --diag 1 3 / 3 '*'   -> 0.9999999999
//   printf '7 2 /\n1 0 /\n' | wexlcalc
//                                 -> 3.5
//                                    error: ZUtlCalc::Divide: Divide by zero.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/wexlcalc_automation.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace {

// Statuses must not be negative: ParseArguments returns -1 for "go on", and Run treats anything
// from 0 up as final.
enum ExitStatus { kSuccess = 0, kCalcFailed = 1, kUsageError = 2 };

const char kSynopsis[] =
    "Usage: wexlcalc [OPTION]... TOKEN...\n"
    "       wexlcalc [OPTION]... [-]\n";

const char kDescription[] =
    "Evaluate Reverse Polish Notation with exact decimal arithmetic and print the result as a\n"
    "currency value (four fraction digits). Tokens are numbers (12.5, -3, .5) and the operators\n"
    "+ - * / (quote * in the shell). With no tokens, or the single token -, every line of\n"
    "standard input is one expression and gets one line of output: the result or\n"
    "\"error: OPERATION: MESSAGE\".\n"
    "\n"
    "  --diag           print the exact result at the calculator's scale instead\n"
    "  --precision P    digit positions of every number, 0 to 42 (default 42)\n"
    "  --scale S        fraction digits of every number (default 10)\n"
    "  --               end of the options: every later argument is a token\n"
    "  --help           print this text\n"
    "  --version        print the version\n"
    "\n"
    "The calculator's automation object, as a script host uses it (first option only):\n"
    "  --register       register this library's server in the registry ($WEXLCALC_REGISTRY)\n"
    "  --unregister     remove that registration\n"
    "  --automation TOKEN...  create \"WexlCalc.WexlUtlCalc.1\" from the registry and pass\n"
    "                   it the tokens as strings\n"
    "\n"
    "Exit status: 0 done, 1 the calculation failed, 2 wrong usage. Reading standard input,\n"
    "a line that fails gets its error line and the run goes on: the status is 0 when every\n"
    "line was read and answered, whether or not some lines failed, and 1 only when standard\n"
    "input could not be read or standard output not written.\n";

// The tokens point into argv and are not copied. The default values are also stated in the help
// text, so change both together.
struct Options {
  bool bDiag = false;
  LONG nPrecision = 42;
  LONG nScale = 10;
  std::vector<char*> tokens;
};

int UsageError(const char* pszWhat, const char* pszArg) {
  std::fprintf(stderr, "wexlcalc: %s '%s'\n%sTry 'wexlcalc --help' for more information.\n",
               pszWhat, pszArg, kSynopsis);
  return kUsageError;
}

// A leading "-" followed by a digit or "." makes a number, not an option.
bool IsNumber(const char* pszArg) {
  return pszArg[0] == '-' && ((pszArg[1] >= '0' && pszArg[1] <= '9') || pszArg[1] == '.');
}

bool ParseLong(const char* pszText, long nMin, long nMax, LONG* pnValue) {
  char* pEnd = nullptr;
  // strtol sets errno on overflow but never resets it, so an old error would make a good number
  // fail. The test below also refuses empty text and trailing characters ("12x" stops at the x),
  // and leaves *pnValue alone on failure.
  errno = 0;
  const long n = std::strtol(pszText, &pEnd, 10);
  if (pEnd == pszText || *pEnd != '\0' || errno != 0 || n < nMin || n > nMax) return false;
  *pnValue = static_cast<LONG>(n);
  return true;
}

// Returns -1 when the run goes on, else the exit status.
int ParseArguments(int argc, char** argv, Options* pOptions) {
  bool bOptions = true;
  for (int i = 1; i < argc; ++i) {
    char* pszArg = argv[i];
    // Tokens are everything after "--", anything not starting with "-", a lone "-", and negative
    // numbers. Options and tokens may be mixed, since a token does not end the options.
    if (!bOptions || pszArg[0] != '-' || pszArg[1] == '\0' || IsNumber(pszArg)) {
      pOptions->tokens.push_back(pszArg);
      continue;
    }
    std::string strName(pszArg);
    const char* pszValue = nullptr;
    const size_t nEquals = strName.find('=');
    // Splits "--scale=4" at index 7 into the name "--scale" and the value "4". An option that
    // takes no value tests for a null pszValue, so "--diag=1" ends as an unknown option.
    if (strName.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
      pszValue = pszArg + nEquals + 1;
      strName.resize(nEquals);
    }
    if (strName == "--") {
      bOptions = false;
    } else if (strName == "--help" && pszValue == nullptr) {
      std::fputs(kSynopsis, stdout);
      std::fputs(kDescription, stdout);
      return kSuccess;
    } else if (strName == "--version" && pszValue == nullptr) {
      std::printf("wexlcalc %s\n", WEXLCALC_VERSION);
      return kSuccess;
    } else if (strName == "--diag" && pszValue == nullptr) {
      pOptions->bDiag = true;
    } else if (strName == "--precision" || strName == "--scale") {
      if (pszValue == nullptr) {
        if (i + 1 == argc) return UsageError("missing value of", pszArg);
        // Takes the next argument whatever it looks like, which lets "--scale -5" through as a
        // negative value.
        pszValue = argv[++i];
      }
      const bool bPrecision = strName == "--precision";
      LONG* pnTarget = bPrecision ? &pOptions->nPrecision : &pOptions->nScale;
      // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit
      // long, so it could not simply be negated.
      if (!ParseLong(pszValue, bPrecision ? 0 : -2147483647L - 1, bPrecision ? 42 : 2147483647L,
                     pnTarget)) {
        return UsageError(bPrecision ? "invalid precision" : "invalid scale", pszValue);
      }
    } else {
      return UsageError("unknown option", pszArg);
    }
  }
  return -1;
}

// A BSTR of the UTF-8 token; ASCII is widened here, the rest goes through the byte strings.
BSTR TokenToBstr(const char* pszToken) {
  OLECHAR wide[64];
  size_t n = 0;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as ASCII.
  for (; n < 64 && pszToken[n] != '\0' && static_cast<unsigned char>(pszToken[n]) < 0x80; ++n) {
    wide[n] = static_cast<OLECHAR>(pszToken[n]);
  }
  // Taken for ASCII tokens of up to 63 characters. At 64 the loop ends before seeing the NUL, and
  // the token goes the general way below.
  if (n < 64 && pszToken[n] == '\0') return SysAllocStringLen(wide, static_cast<UINT>(n));
  return ZGetWBstrFromZBstr(pszToken, -1);
}

// Feeds tokens in order, seven per Calc call, as VT_BSTR strings; keeps its seven VARIANTs
// from one expression to the next.
class Feeder {
 public:
  void Feed(ZUtlCalc& calc, char* const* ppTokens, size_t nTokens) {
    // Sixteen tokens make calls of 7, 7 and 2, with null pointers for the unused arguments. The
    // engine keeps its operands between calls, so the split does not change the expression.
    for (size_t i = 0; i < nTokens; i += 7) {
      COleVariant* p[7] = {};
      for (size_t j = 0; j < 7 && i + j < nTokens; ++j) {
        // Frees the string left from the previous group or expression before its pointer is
        // overwritten.
        m_args[j].Clear();
        m_args[j].bstrVal = TokenToBstr(ppTokens[i + j]);
        if (m_args[j].bstrVal == nullptr) throw std::bad_alloc();
        // The type is set only once there is a string. If the allocation fails, the variant is
        // still empty and its destructor has nothing to free.
        m_args[j].vt = VT_BSTR;
        p[j] = &m_args[j];
      }
      calc.Calc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    }
  }

  // Evaluates one expression into *pstrOut: true with the result text, false with
  // "OPERATION: MESSAGE". The engine is empty afterwards.
  bool Evaluate(ZUtlCalc& calc, bool bDiag, char* const* ppTokens, size_t nTokens,
                ZString* pstrOut) {
    try {
      Feed(calc, ppTokens, nTokens);
      *pstrOut = bDiag ? calc.DiagInfo(0, 0) : UtlCurrencyToLnString(calc.GetCalcResult(TRUE));
      calc.ClearCalculator();
      return true;
    } catch (ZErr* e) {
      // The message is copied out before the error object is deleted. Clearing the calculator
      // afterwards keeps operands of a failed expression out of the next line.
      pstrOut->Format("%s: %s", e->GetOperation(), e->GetErrorMessage());
      delete e;
      calc.ClearCalculator();
      return false;
    }
  }

 private:
  COleVariant m_args[7];
};

// Standard input in large blocks, split into lines without their "\n" (and a "\r" before it).
class LineReader {
 public:
  explicit LineReader(std::FILE* pFile) : m_pFile(pFile), m_buffer(1 << 16) {}

  // The next line, NUL-terminated and writable, or null at the end of the input.
  char* Next(size_t* pnLength) {
    // Loops until a whole line is in the buffer or the input ends. Fill may move or reallocate the
    // buffer, so the pointers are worked out anew on each pass, and a returned line is good only
    // until the next call.
    for (;;) {
      char* const pBegin = m_buffer.data() + m_nStart;
      const size_t nAvailable = m_nEnd - m_nStart;
      char* pEnd = static_cast<char*>(std::memchr(pBegin, '\n', nAvailable));
      size_t nConsumed = 0;
      if (pEnd != nullptr) {
        nConsumed = static_cast<size_t>(pEnd - pBegin) + 1;
      } else if (m_bEof && nAvailable > 0) {
        pEnd = pBegin + nAvailable;  // the last line has no "\n"; Fill left room for the NUL
        nConsumed = nAvailable;
      } else if (m_bEof) {
        return nullptr;
      } else {
        Fill();
        continue;
      }
      m_nStart += nConsumed;
      // For "3 4 +\r\n" seven bytes are consumed and the length is 5. The first test keeps an
      // empty line from looking at the byte before its start.
      if (pEnd > pBegin && pEnd[-1] == '\r') --pEnd;
      *pEnd = '\0';
      *pnLength = static_cast<size_t>(pEnd - pBegin);
      return pBegin;
    }
  }

  // Next returns null both at the end and after a read error, so the caller has to ask here once
  // the loop is over.
  bool Failed() const { return std::ferror(m_pFile) != 0; }

 private:
  void Fill() {
    // Moves the unread rest, usually part of a line, to the front so that the free space is in one
    // piece.
    std::memmove(m_buffer.data(), m_buffer.data() + m_nStart, m_nEnd - m_nStart);
    m_nEnd -= m_nStart;
    m_nStart = 0;
    // Doubles the buffer when a long line leaves little room: 62000 unread bytes in 65536 leave
    // 3536, so it grows to 131072.
    if (m_buffer.size() - m_nEnd < 4096) m_buffer.resize(m_buffer.size() * 2);
    // One byte stays free for the NUL of a last line without "\n".
    const size_t nRead =
        std::fread(m_buffer.data() + m_nEnd, 1, m_buffer.size() - m_nEnd - 1, m_pFile);
    m_nEnd += nRead;
    // At least 4095 bytes were asked for, so reading none can only mean the end of the input or an
    // error.
    if (nRead == 0) m_bEof = true;
  }

  std::FILE* m_pFile;
  std::vector<char> m_buffer;
  // The bytes from m_nStart up to, but not including, m_nEnd are read but not yet handed out.
  size_t m_nStart = 0;
  size_t m_nEnd = 0;
  bool m_bEof = false;
};

int RunBatch(ZUtlCalc& calc, bool bDiag) {
  LineReader reader(stdin);
  std::string strOut;
  std::vector<char*> tokens;
  ZString strResult;
  Feeder feeder;
  size_t nLength = 0;
  while (char* pLine = reader.Next(&nLength)) {
    // Tokens end at a NUL, so such a line would be read as a shorter expression.
    if (std::memchr(pLine, '\0', nLength) != nullptr) {
      strOut += "error: ";
      strResult = "wexlcalc: the line holds a NUL byte";
    } else {
      tokens.clear();
      // Splits the line in place: blanks become NULs, and the blank after a token ends it on the
      // next pass. The tokens point into the reader's buffer, so they must be evaluated before the
      // next call of Next. A blank line gives no tokens but still gets its line of output.
      for (char* p = pLine; *p != '\0';) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (*p == '\0') break;
        tokens.push_back(p);
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
      }
      if (!feeder.Evaluate(calc, bDiag, tokens.data(), tokens.size(), &strResult)) {
        strOut += "error: ";
      }
    }
    strOut.append(strResult, static_cast<size_t>(strResult.GetLength()));
    strOut += '\n';
    // Results are gathered into blocks of 64 KB or more; what remains is written after the loop.
    // Write errors are not tested here but by main, through ferror.
    if (strOut.size() >= (1 << 16)) {
      std::fwrite(strOut.data(), 1, strOut.size(), stdout);
      strOut.clear();
    }
  }
  std::fwrite(strOut.data(), 1, strOut.size(), stdout);
  if (reader.Failed()) {
    std::fputs("wexlcalc: cannot read the standard input\n", stderr);
    return kCalcFailed;
  }
  return kSuccess;
}

int Run(int argc, char** argv) {
  // Asked first, because the automation options count only as the first argument; a negative
  // answer means the command line is an ordinary one.
  const int nAutomation = WexlCalcAutomationMain(argc, argv);
  if (nAutomation >= 0) return nAutomation;
  Options options;
  const int nStatus = ParseArguments(argc, argv, &options);
  if (nStatus >= 0) return nStatus;
  ZUtlCalc calc(options.nPrecision, options.nScale);
  // A lone "-" stands for standard input here and is not evaluated as a subtraction.
  if (options.tokens.empty() ||
      (options.tokens.size() == 1 && std::strcmp(options.tokens[0], "-") == 0)) {
    return RunBatch(calc, options.bDiag);
  }
  ZString strResult;
  Feeder feeder;
  if (!feeder.Evaluate(calc, options.bDiag, options.tokens.data(), options.tokens.size(),
                       &strResult)) {
    std::fprintf(stderr, "wexlcalc: %s\n", static_cast<const char*>(strResult));
    return kCalcFailed;
  }
  std::printf("%s\n", static_cast<const char*>(strResult));
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  int nStatus;
  try {
    nStatus = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("wexlcalc: out of memory\n", stderr);
    return kCalcFailed;
  }
  // Output is buffered, so a full disk may show up only at this flush. A failed write replaces
  // whatever status Run returned.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("wexlcalc: cannot write the standard output\n", stderr);
    return kCalcFailed;
  }
  return nStatus;
}
