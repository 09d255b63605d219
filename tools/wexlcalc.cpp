// wexlcalc: exact decimal RPN arithmetic from the command line.
//
//   wexlcalc 0.1 0.2 +            -> 0.3
//   wexlcalc --diag 1 3 / 3 '*'   -> 0.9999999999
//   printf '7 2 /\n1 0 /\n' | wexlcalc
//                                 -> 3.5
//                                    error: line 2, token 3 "/": ZUtlCalc::Divide: Divide by zero.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "tools/wexlcalc_automation.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace {

// Statuses must not be negative: ParseArguments returns -1 for "go on", and Run treats anything
// from 0 up as final.
enum ExitStatus { kSuccess = 0, kCalcFailed = 1, kUsageError = 2 };

// The engine's operands hold at most 42 digit positions; a scale must leave one of them for
// the units, or no number above 1 fits and no text gets its point.
constexpr long kMaxPrecision = 42;

const char kSynopsis[] =
    "Usage: wexlcalc [OPTION]... TOKEN...\n"
    "       wexlcalc [OPTION]... [-]\n";

const char kDescription[] =
    "Evaluate Reverse Polish Notation with exact decimal arithmetic and print the result as a\n"
    "currency value (four fraction digits). Tokens are numbers (12.5, -3, .5) and the operators\n"
    "+ - * / (quote * in the shell). With no tokens, or the single token -, every line of\n"
    "standard input is one expression and gets one line of output, written as soon as the line\n"
    "is read: the result or an error line.\n"
    "\n"
    "  --diag           print the exact result at the calculator's scale instead\n"
    "  --precision P    digit positions of every number, 1 to 42 (default 42)\n"
    "  --scale S        fraction digits of every number, 0 to P-1 (default 10)\n"
    "  --bail           reading standard input, stop at the first line that fails\n"
    "  --               end of the options: every later argument is a token\n"
    "  -h, --help       print this text\n"
    "  -V, --version    print the version\n"
    "\n"
    "The calculator's automation object, as a script host uses it (first option only):\n"
    "  --register       register this library's server in the registry ($WEXLCALC_REGISTRY)\n"
    "  --unregister     remove that registration\n"
    "  --automation TOKEN...  create \"WexlCalc.WexlUtlCalc.1\" from the registry and pass\n"
    "                   it the tokens as strings\n"
    "\n"
    "Errors name where the engine stopped, then its operation and message:\n"
    "  wexlcalc: token K \"TEXT\": OPERATION: MESSAGE       on standard error, for the arguments\n"
    "  error: line N, token K \"TEXT\": OPERATION: MESSAGE  on standard output, for a line\n"
    "K counts the tokens of the expression from 1. \"result\" stands for the token when every\n"
    "token was taken and the result could not be written as currency; a line that holds a NUL\n"
    "byte gets \"error: line N: wexlcalc: the line holds a NUL byte\". A token's text is cut\n"
    "after 40 bytes (then ... follows) and \\\", \\\\ and \\xHH stand for a quote, a backslash\n"
    "and a control byte or one outside UTF-8.\n"
    "\n"
    "Exit status: 0 done, 1 the calculation failed, 2 wrong usage. Reading standard input,\n"
    "a line that fails gets its error line and the run goes on: the status is 0 when every\n"
    "line was read and answered, whether or not some lines failed, and 1 when standard\n"
    "input could not be read or standard output not written, or with --bail when a line\n"
    "failed.\n";

struct Options {
  bool bDiag = false;
  bool bBail = false;
  LONG nPrecision = 42;
  LONG nScale = 10;
  const char* pszScale = nullptr;  // as given, checked once the precision is known
  std::vector<char*> tokens;
};

// The length of the UTF-8 character at p, or 0 when the bytes there are none (an overlong
// form, a surrogate, a code point above U+10FFFF, a cut sequence) or a C1 control character,
// which a terminal may act on.
size_t Utf8Length(const unsigned char* p) {
  if (p[0] < 0x80) return 1;
  const size_t n = p[0] >= 0xC2 && p[0] <= 0xDF   ? 2
                   : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                   : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4
                                                  : 0;
  if (n == 0) return 0;
  // The second byte's range: the first byte alone does not rule out every form outside
  // UTF-8.
  const unsigned char chLow = p[0] == 0xC2   ? 0xA0
                              : p[0] == 0xE0 ? 0xA0
                              : p[0] == 0xF0 ? 0x90
                                             : 0x80;
  const unsigned char chHigh = p[0] == 0xED ? 0x9F : p[0] == 0xF4 ? 0x8F : 0xBF;
  if (p[1] < chLow || p[1] > chHigh) return 0;  // a NUL ends the check here too
  for (size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Appends the text with quotes and backslashes escaped, and control bytes and bytes outside
// UTF-8 characters written as \xHH, so that it stays one line of text and cannot act on a
// terminal; cut after nShown bytes (at the start of a character). False when it was cut.
bool AppendEscaped(std::string* pOut, const char* pszText, size_t nShown) {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(pszText);
  size_t n = 0;
  while (p[n] != '\0' && n < nShown) {
    const unsigned char ch = p[n];
    const size_t nChar = Utf8Length(p + n);
    if (ch == '"' || ch == '\\') {
      *pOut += '\\';
      *pOut += static_cast<char>(ch);
    } else if (nChar == 0 || ch < 0x20 || ch == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      *pOut += "\\x";
      *pOut += kHex[ch >> 4];
      *pOut += kHex[ch & 0xF];
    } else {
      pOut->append(reinterpret_cast<const char*>(p + n), nChar);
      n += nChar;
      continue;
    }
    ++n;
  }
  return p[n] == '\0';
}

// A command-line text for a usage message, escaped as above and whole.
std::string Shown(const char* pszText) {
  std::string strOut;
  AppendEscaped(&strOut, pszText, static_cast<size_t>(-1));
  return strOut;
}

int UsageError(const std::string& strMessage) {
  std::fprintf(stderr, "wexlcalc: %s\n%sTry 'wexlcalc --help' for more information.\n",
               strMessage.c_str(), kSynopsis);
  return kUsageError;
}

// A leading "-" followed by a digit or "." makes a number, not an option.
bool IsNumber(const char* pszArg) {
  return pszArg[0] == '-' && ((pszArg[1] >= '0' && pszArg[1] <= '9') || pszArg[1] == '.');
}

// A decimal integer as a whole: an optional sign and digits, nothing before or after.
bool ParseLong(const char* pszText, long nMin, long nMax, LONG* pnValue) {
  const char* p = pszText[0] == '-' || pszText[0] == '+' ? pszText + 1 : pszText;
  if (*p < '0' || *p > '9') return false;
  char* pEnd = nullptr;
  errno = 0;
  const long n = std::strtol(pszText, &pEnd, 10);
  if (*pEnd != '\0' || errno != 0 || n < nMin || n > nMax) return false;
  *pnValue = static_cast<LONG>(n);
  return true;
}

// Returns -1 when the run goes on, else the exit status.
int ParseArguments(int argc, char** argv, Options* pOptions) {
  bool bOptions = true;
  for (int i = 1; i < argc; ++i) {
    char* pszArg = argv[i];
    if (!bOptions || pszArg[0] != '-' || pszArg[1] == '\0' || IsNumber(pszArg)) {
      pOptions->tokens.push_back(pszArg);
      continue;
    }
    std::string strName(pszArg);
    const char* pszValue = nullptr;
    const size_t nEquals = strName.find('=');
    if (strName.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
      pszValue = pszArg + nEquals + 1;
      strName.resize(nEquals);
    }
    if (strName == "--" && pszValue == nullptr) {
      bOptions = false;
    } else if ((strName == "--help" || strName == "-h") && pszValue == nullptr) {
      std::fputs(kSynopsis, stdout);
      std::fputs(kDescription, stdout);
      return kSuccess;
    } else if ((strName == "--version" || strName == "-V") && pszValue == nullptr) {
      std::printf("wexlcalc %s\n", WEXLCALC_VERSION);
      return kSuccess;
    } else if (strName == "--diag" && pszValue == nullptr) {
      pOptions->bDiag = true;
    } else if (strName == "--bail" && pszValue == nullptr) {
      pOptions->bBail = true;
    } else if (strName == "--precision" || strName == "--scale") {
      if (pszValue == nullptr) {
        if (i + 1 == argc) return UsageError("missing value of '" + Shown(strName.c_str()) + "'");
        pszValue = argv[++i];
      }
      if (strName == "--scale") {
        pOptions->pszScale = pszValue;
      } else if (!ParseLong(pszValue, 1, kMaxPrecision, &pOptions->nPrecision)) {
        return UsageError("invalid --precision '" + Shown(pszValue) + "': 1 to 42");
      }
    } else {
      return UsageError("unknown option '" + Shown(pszArg) + "'");
    }
  }
  // The scale must leave the units position: a scale of the precision or more lets no number
  // of 1 or more fit, and a negative one makes texts without their point.
  const long nMaxScale = pOptions->nPrecision - 1;
  if (pOptions->pszScale != nullptr &&
      !ParseLong(pOptions->pszScale, 0, nMaxScale, &pOptions->nScale)) {
    return UsageError("invalid --scale '" + Shown(pOptions->pszScale) + "': 0 to " +
                      std::to_string(nMaxScale) + " at precision " +
                      std::to_string(pOptions->nPrecision));
  }
  if (pOptions->nScale > nMaxScale) {
    return UsageError("invalid --scale '" + std::to_string(pOptions->nScale) +
                      "' (the default): 0 to " + std::to_string(nMaxScale) + " at precision " +
                      std::to_string(pOptions->nPrecision));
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

// Where the engine stopped, besides a token counted from 1.
constexpr size_t kAtResult = 0;  // writing the result after the last token
constexpr size_t kAtUnknown = ~static_cast<size_t>(0);

// The outcome of one expression: its result text, or where the engine stopped (and the text
// of the token there) and "OPERATION: MESSAGE".
struct Outcome {
  bool bOk = false;
  size_t nToken = kAtUnknown;
  const char* pszToken = nullptr;
  ZString strText;
};

// The tokens of one expression in order: the arguments, or a line split at blanks as it is
// read, so that a line of many tokens costs no list of them. Rewind starts again from the
// first; the NULs that ended the tokens already taken separate them as blanks do.
class TokenCursor {
 public:
  TokenCursor(char* const* ppArgs, size_t nArgs) : m_ppArgs(ppArgs), m_nArgs(nArgs) {}
  // The line ends at pEnd, where it holds a NUL, and holds no other.
  TokenCursor(char* pLine, char* pEnd) : m_pLine(pLine), m_p(pLine), m_pEnd(pEnd) {}

  void Rewind() {
    m_nNext = 0;
    m_p = m_pLine;
  }

  // The next token, NUL-terminated, or null after the last.
  char* Next() {
    if (m_pLine == nullptr) return m_nNext < m_nArgs ? m_ppArgs[m_nNext++] : nullptr;
    while (m_p < m_pEnd && (*m_p == ' ' || *m_p == '\t' || *m_p == '\0')) ++m_p;
    if (m_p == m_pEnd) return nullptr;
    char* const pToken = m_p;
    while (*m_p != ' ' && *m_p != '\t' && *m_p != '\0') ++m_p;
    if (m_p < m_pEnd) *m_p++ = '\0';
    return pToken;
  }

 private:
  char* const* m_ppArgs = nullptr;
  size_t m_nArgs = 0;
  size_t m_nNext = 0;
  char* m_pLine = nullptr;
  char* m_p = nullptr;
  char* m_pEnd = nullptr;
};

// Feeds tokens in order, seven per Calc call, as VT_BSTR strings; keeps its seven VARIANTs
// from one expression to the next.
class Feeder {
 public:
  // Evaluates one expression. The engine is empty afterwards.
  void Evaluate(ZUtlCalc& calc, bool bDiag, TokenCursor* pTokens, Outcome* pOutcome) {
    size_t nFed = 0;
    size_t nInCall = 0;
    try {
      do {
        nInCall = 0;
        while (nInCall < 7 && (m_pCall[nInCall] = pTokens->Next()) != nullptr) ++nInCall;
        if (nInCall > 0) Call(calc, m_pCall, nInCall);
        nFed += nInCall;
      } while (nInCall == 7);
      nInCall = 0;  // every token was taken
      pOutcome->strText =
          bDiag ? calc.DiagInfo(0, 0) : UtlCurrencyToLnString(calc.GetCalcResult(TRUE));
      calc.ClearCalculator();
      pOutcome->bOk = true;
      return;
    } catch (ZErr* e) {
      pOutcome->strText.Format("%s: %s", e->GetOperation(), e->GetErrorMessage());
      delete e;
      calc.ClearCalculator();
    }
    pOutcome->bOk = false;
    pOutcome->nToken = kAtResult;
    pOutcome->pszToken = nullptr;
    if (nInCall > 0) {
      const size_t nAt = FailingToken(calc, pTokens, nFed, nInCall);
      pOutcome->nToken = nAt == kAtUnknown ? kAtUnknown : nFed + nAt + 1;
      if (nAt != kAtUnknown) pOutcome->pszToken = m_pCall[nAt];
    }
  }

 private:
  // One Calc call of up to seven tokens.
  void Call(ZUtlCalc& calc, char* const* ppTokens, size_t nTokens) {
    COleVariant* p[7] = {};
    for (size_t j = 0; j < nTokens; ++j) {
      m_args[j].Clear();
      m_args[j].bstrVal = TokenToBstr(ppTokens[j]);
      if (m_args[j].bstrVal == nullptr) throw std::bad_alloc();
      m_args[j].vt = VT_BSTR;
      p[j] = &m_args[j];
    }
    calc.Calc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  }

  // The engine takes a call's tokens as one step, so the token it stopped at is found by
  // feeding the same tokens again, the nFed before the failed call in calls of seven, then the
  // failed call's one at a time: the engine is deterministic, and an error costs this second
  // pass only on its own line. The position in the failed call, or kAtUnknown if the second
  // pass does not fail where the first did.
  size_t FailingToken(ZUtlCalc& calc, TokenCursor* pTokens, size_t nFed, size_t nInCall) {
    if (nInCall == 1) return 0;
    char* prefix[7];
    size_t nAt = 0;
    bool bPrefix = true;
    try {
      pTokens->Rewind();
      for (size_t i = 0; i < nFed; i += 7) {
        for (size_t j = 0; j < 7; ++j) prefix[j] = pTokens->Next();
        Call(calc, prefix, 7);
      }
      bPrefix = false;
      for (; nAt < nInCall; ++nAt) Call(calc, m_pCall + nAt, 1);
    } catch (ZErr* e) {
      delete e;
      calc.ClearCalculator();
      return bPrefix ? kAtUnknown : nAt;
    }
    calc.ClearCalculator();
    return kAtUnknown;
  }

  COleVariant m_args[7];
  char* m_pCall[7] = {};  // the tokens of the last call
};

// Where the engine stopped, for an error line: `token 3 "^": `, `result: ` or nothing. The
// token's text is escaped and cut after 40 bytes, then followed by "...".
void AppendWhere(std::string* pOut, size_t nToken, const char* pszToken) {
  if (nToken == kAtUnknown) return;
  if (nToken == kAtResult) {
    *pOut += "result: ";
    return;
  }
  *pOut += "token ";
  *pOut += std::to_string(nToken);
  *pOut += " \"";
  const bool bWhole = AppendEscaped(pOut, pszToken, 40);
  *pOut += bWhole ? "\": " : "\"...: ";
}

// Whether a read or write of nFd that gave n is to be made again: it was interrupted, or the
// descriptor, left non-blocking by whoever handed it over, was not ready (and is waited for
// here, as a blocking call would wait).
bool Again(long n, int nFd, bool bWrite) {
  if (n >= 0) return false;
#ifdef _WIN32
  (void)nFd;
  (void)bWrite;
#else
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    pollfd fd = {nFd, static_cast<short>(bWrite ? POLLOUT : POLLIN), 0};
    poll(&fd, 1, -1);
    return true;
  }
#endif
  return errno == EINTR;
}

// Reads standard input as it comes, without waiting for more than a read gives.
class Input {
 public:
  Input() {
#ifdef _WIN32
    m_nFd = _fileno(stdin);
#else
    m_nFd = STDIN_FILENO;
#endif
  }

  // Whether a read now would wait for the writer (a pipe or a terminal with nothing in it).
  bool WouldBlock() const {
#ifdef _WIN32
    return true;
#else
    pollfd fd = {m_nFd, POLLIN, 0};
    return poll(&fd, 1, 0) == 0;
#endif
  }

  // Up to nSize bytes, as many as one read gives: 0 at the end, -1 on an error (errno).
  long Read(char* p, size_t nSize) {
    if (nSize > INT_MAX) nSize = INT_MAX;
    for (;;) {
#ifdef _WIN32
      const long n = _read(m_nFd, p, static_cast<unsigned>(nSize));
#else
      const long n = static_cast<long>(read(m_nFd, p, nSize));
#endif
      if (!Again(n, m_nFd, false)) return n;
    }
  }

 private:
  int m_nFd;
};

// Standard input split into lines without their "\n" (and a "\r" before it). The buffer
// grows only for a line longer than it, and a line that comes in many reads is searched for
// its "\n" once: the cost stays linear in the line however it is split.
class LineReader {
 public:
  LineReader() : m_pBuffer(static_cast<char*>(std::malloc(kFirstSize))), m_nSize(kFirstSize) {
    if (m_pBuffer == nullptr) throw std::bad_alloc();
  }
  ~LineReader() { std::free(m_pBuffer); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next complete line in the buffer, NUL-terminated and writable; at the end of the input
  // also a last line without "\n". Null when the buffer holds no complete line: then Fill, or
  // stop when AtEnd.
  char* Next(size_t* pnLength) {
    char* const pBegin = m_pBuffer + m_nStart;
    char* pEnd = static_cast<char*>(std::memchr(m_pBuffer + m_nScanned, '\n', m_nEnd - m_nScanned));
    size_t nConsumed = 0;
    if (pEnd != nullptr) {
      nConsumed = static_cast<size_t>(pEnd - pBegin) + 1;
    } else if (m_bEnd && m_nEnd > m_nStart) {
      pEnd = m_pBuffer + m_nEnd;  // Fill left room for the NUL
      nConsumed = m_nEnd - m_nStart;
    } else {
      // A line that holds a NUL byte is answered by that alone: one NUL of it is kept, and the
      // rest dropped as it comes, so that even /dev/zero costs no more than the buffer.
      if (m_bNul || std::memchr(m_pBuffer + m_nScanned, '\0', m_nEnd - m_nScanned) != nullptr) {
        m_bNul = true;
        m_pBuffer[m_nStart] = '\0';
        m_nEnd = m_nStart + 1;
      }
      m_nScanned = m_nEnd;  // no "\n" up to here: the next search starts after it
      return nullptr;
    }
    m_nStart += nConsumed;
    m_nScanned = m_nStart;
    m_bNul = false;
    if (pEnd > pBegin && pEnd[-1] == '\r') --pEnd;
    *pEnd = '\0';
    *pnLength = static_cast<size_t>(pEnd - pBegin);
    return pBegin;
  }

  bool AtEnd() const { return m_bEnd && m_nStart == m_nEnd; }
  bool WouldBlock() const { return m_input.WouldBlock(); }
  // 0, or the errno of the read that failed (the input ends there).
  int Error() const { return m_nError; }

  // One read, appended to what is left of the buffer.
  void Fill() {
    if (m_nStart > 0) {
      std::memmove(m_pBuffer, m_pBuffer + m_nStart, m_nEnd - m_nStart);
      m_nEnd -= m_nStart;
      m_nScanned -= m_nStart;
      m_nStart = 0;
    }
    if (m_nSize - m_nEnd < 4096) {
      // realloc moves a large block by remapping its pages, without a copy beside the old one.
      if (m_nSize > SIZE_MAX / 2) throw std::bad_alloc();
      char* const pGrown = static_cast<char*>(std::realloc(m_pBuffer, m_nSize * 2));
      if (pGrown == nullptr) throw std::bad_alloc();
      m_pBuffer = pGrown;
      m_nSize *= 2;
    }
    // One byte stays free for the NUL of a last line without "\n".
    const long nRead = m_input.Read(m_pBuffer + m_nEnd, m_nSize - m_nEnd - 1);
    if (nRead > 0) {
      m_nEnd += static_cast<size_t>(nRead);
      return;
    }
    if (nRead < 0) m_nError = errno;
    m_bEnd = true;
  }

 private:
  static constexpr size_t kFirstSize = 1 << 16;

  Input m_input;
  char* m_pBuffer;
  size_t m_nSize;
  size_t m_nStart = 0;
  size_t m_nScanned = 0;  // no "\n" between m_nStart and here
  size_t m_nEnd = 0;
  bool m_bEnd = false;
  bool m_bNul = false;  // the line from m_nStart holds a NUL byte
  int m_nError = 0;
};

// Writes a block of answers to standard output as it is, past stdio, which batch mode does not
// use: nothing of a block stays behind in a buffer, and a descriptor left non-blocking by
// whoever handed it over is waited for, not given up on. False, with errno, on an error.
bool WriteOut(std::string* pOut) {
  const char* p = pOut->data();
  size_t nLeft = pOut->size();
#ifdef _WIN32
  const int nFd = _fileno(stdout);
#else
  const int nFd = STDOUT_FILENO;
#endif
  while (nLeft > 0) {
    const size_t nChunk = nLeft > INT_MAX ? INT_MAX : nLeft;
#ifdef _WIN32
    const long n = _write(nFd, p, static_cast<unsigned>(nChunk));
#else
    const long n = static_cast<long>(write(nFd, p, nChunk));
#endif
    if (Again(n, nFd, true)) continue;
    if (n <= 0) return false;
    p += n;
    nLeft -= static_cast<size_t>(n);
  }
  pOut->clear();
  return true;
}

int CannotWrite() {
  std::fputs("wexlcalc: cannot write the standard output\n", stderr);
  return kCalcFailed;
}

// Answers every line of standard input into *pOut, writing it out as it goes.
int AnswerLines(ZUtlCalc& calc, const Options& options, std::string* pOut) {
  std::string& strOut = *pOut;
  LineReader reader;
  Outcome outcome;
  Feeder feeder;
  size_t nLine = 0;
  size_t nLength = 0;
  for (;;) {
    char* const pLine = reader.Next(&nLength);
    if (pLine == nullptr) {
      if (reader.AtEnd()) break;
      // Every complete line is answered: a co-process or a terminal waits for these answers
      // before it writes more, so they go out before a read that would wait for it.
      if (!strOut.empty() && reader.WouldBlock() && !WriteOut(&strOut)) return CannotWrite();
      reader.Fill();
      continue;
    }
    ++nLine;
    // Tokens end at a NUL, so such a line would be read as a shorter expression.
    const bool bNul = std::memchr(pLine, '\0', nLength) != nullptr;
    if (!bNul) {
      TokenCursor tokens(pLine, pLine + nLength);
      feeder.Evaluate(calc, options.bDiag, &tokens, &outcome);
    }
    if (bNul || !outcome.bOk) {
      strOut += "error: line ";
      strOut += std::to_string(nLine);
      if (bNul) {
        strOut += ": wexlcalc: the line holds a NUL byte";
      } else {
        strOut += outcome.nToken == kAtUnknown ? ": " : ", ";
      }
    }
    if (!bNul) {
      if (!outcome.bOk) AppendWhere(&strOut, outcome.nToken, outcome.pszToken);
      strOut.append(outcome.strText, static_cast<size_t>(outcome.strText.GetLength()));
    }
    strOut += '\n';
    if ((bNul || !outcome.bOk) && options.bBail) {
      return WriteOut(&strOut) ? kCalcFailed : CannotWrite();
    }
    if (strOut.size() >= (1 << 16) && !WriteOut(&strOut)) return CannotWrite();
  }
  if (!WriteOut(&strOut)) return CannotWrite();
  if (reader.Error() != 0) {
    std::fprintf(stderr, "wexlcalc: cannot read the standard input: %s\n",
                 std::strerror(reader.Error()));
    return kCalcFailed;
  }
  return kSuccess;
}

int RunBatch(ZUtlCalc& calc, const Options& options) {
  std::string strOut;
  try {
    return AnswerLines(calc, options, &strOut);
  } catch (const std::bad_alloc&) {
    // A line too long to hold ends the run, but the whole answers before it still go out.
    strOut.resize(strOut.rfind('\n') + 1);
    if (!WriteOut(&strOut)) CannotWrite();
    throw;
  }
}

int Run(int argc, char** argv) {
  const int nAutomation = WexlCalcAutomationMain(argc, argv);
  if (nAutomation >= 0) return nAutomation;
  Options options;
  const int nStatus = ParseArguments(argc, argv, &options);
  if (nStatus >= 0) return nStatus;
  ZUtlCalc calc(options.nPrecision, options.nScale);
  if (options.tokens.empty() ||
      (options.tokens.size() == 1 && std::strcmp(options.tokens[0], "-") == 0)) {
    return RunBatch(calc, options);
  }
  Outcome outcome;
  Feeder feeder;
  TokenCursor tokens(options.tokens.data(), options.tokens.size());
  feeder.Evaluate(calc, options.bDiag, &tokens, &outcome);
  if (!outcome.bOk) {
    std::string strWhere;
    AppendWhere(&strWhere, outcome.nToken, outcome.pszToken);
    std::fprintf(stderr, "wexlcalc: %s%s\n", strWhere.c_str(),
                 static_cast<const char*>(outcome.strText));
    return kCalcFailed;
  }
  std::printf("%s\n", static_cast<const char*>(outcome.strText));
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
