/*
 * Moves the decimal point of an exponent-form number by copying digits, so no rounding can occur.
 * One pass feeds the characters to Step, which notes in a Scan where the integer and fraction
 * digits start and how many there are; the exponent's value is read afterwards. The length of the
 * result is worked out before the first write, so a refusal leaves the area untouched. The
 * branches that write must match the length formulas case by case.
 */
#include <cstring>

#include "util/ln_string_internal.h"

namespace {

enum class State { kStart, kInteger, kPoint, kFraction, kLetter, kExponentSign, kExponentDigits };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the digit runs of an exponent-form text lie.
struct Scan {
  bool bNegative = false;
  bool bNegativeExponent = false;
  bool bBroken = false;  // something other than digits inside a run
  const char* pInteger = nullptr;
  long long nInteger = 0;  // J
  const char* pFraction = nullptr;
  long long nFraction = 0;  // F
  long long nExponent = 0;  // E, capped: anything past the cap is too long anyway
};

// Returns the state after the character at p. An unexpected one sets bBroken, which is not cleared
// again, and keeps the state: "1E5" breaks at the E, since a letter is accepted only after
// fraction digits.
State Step(State state, const char* p, Scan& s) {
  const char c = *p;
  const bool bSign = c == '+' || c == '-';
  const bool bLetter = c == 'e' || c == 'E';
  switch (state) {
    case State::kStart:
      if (bSign) {
        s.bNegative = c == '-';
        // The sign is not counted as a digit, so "-.5E3" goes on with J = 0.
        s.pInteger = p + 1;
        return State::kInteger;
      }
      if (IsDigit(c)) {
        s.pInteger = p;
        s.nInteger = 1;
        return State::kInteger;
      }
      return state;
    case State::kInteger:
      if (IsDigit(c)) {
        ++s.nInteger;
        return state;
      }
      if (c == '.') {
        s.pFraction = p + 1;
        return State::kPoint;
      }
      break;
    case State::kPoint:
      if (IsDigit(c)) {
        s.nFraction = 1;
        return State::kFraction;
      }
      break;
    case State::kFraction:
      if (IsDigit(c)) {
        ++s.nFraction;
        return state;
      }
      if (bLetter) return State::kLetter;
      break;
    case State::kLetter:
      if (bSign) {
        s.bNegativeExponent = c == '-';
        return State::kExponentSign;
      }
      if (IsDigit(c)) return State::kExponentDigits;
      break;
    case State::kExponentSign:
      if (IsDigit(c)) return State::kExponentDigits;
      break;
    case State::kExponentDigits:
      return state;
  }
  s.bBroken = true;
  return state;
}

// Value of the digit run at p, capped at kCap.
long long RunValue(const char* p) {
  constexpr long long kCap = 1000000;
  long long n = 0;
  // The cap is tested before multiplying, so n stays below 10 * kCap and 400 nines cannot overflow
  // it.
  for (; IsDigit(*p); ++p) n = n < kCap ? n * 10 + (*p - '0') : kCap;
  return n;
}

}  // namespace

ZExpansion ZExpandExponent(const char* pszText, char* pszArea) {
  // Only a scan that passes a letter can end among exponent digits: most texts have none.
  const char* q = pszText;
  while (*q != '\0' && *q != 'e' && *q != 'E') ++q;
  if (*q == '\0') return ZExpansion::kUnchanged;
  Scan s;
  State state = State::kStart;
  const char* pExponent = nullptr;
  for (const char* p = pszText; *p != '\0'; ++p) {
    const State next = Step(state, p, s);
    // Catches the first exponent digit alone; later digits keep the state.
    if (next == State::kExponentDigits && state != next) pExponent = p;
    state = next;
  }
  if (state != State::kExponentDigits || s.bBroken) return ZExpansion::kUnchanged;
  s.nExponent = RunValue(pExponent);

  const long long J = s.nInteger, F = s.nFraction, E = s.nExponent;
  long long nLength = s.bNegative ? 1 : 0;
  if (!s.bNegativeExponent) {
    // For "1.5E3", J = 1, F = 1 and E = 3 give 4 characters, "1500". With E < F one is added for
    // the point, with E = F two for ".0".
    nLength += E > F ? J + E : J + F + (E < F ? 1 : 2);
  } else {
    // For "1.5E-3" this is 2 + 3 + 1 = 6, the length of "0.0015".
    nLength += E > J ? 2 + E + F : (E == J ? 2 + J + F : J + 1 + F);
  }
  if (nLength > kExpansionAreaSize - 1) return ZExpansion::kTooLong;

  char* out = pszArea;
  auto put = [&out](const char* p, long long n) {
    std::memcpy(out, p, static_cast<size_t>(n));
    out += n;
  };
  auto zeros = [&out](long long n) {
    std::memset(out, '0', static_cast<size_t>(n));
    out += n;
  };
  if (s.bNegative) *out++ = '-';
  if (!s.bNegativeExponent) {
    put(s.pInteger, J);
    if (E > F) {
      put(s.pFraction, F);
      zeros(E - F);
    } else if (E < F) {
      put(s.pFraction, E);
      *out++ = '.';
      put(s.pFraction + E, F - E);
    } else {
      put(s.pFraction, F);
      put(".0", 2);
    }
  } else if (E >= J) {
    put("0.", 2);
    // Writes nothing when E = J, as in "12.5E-2", which becomes "0.125".
    zeros(E - J);
    put(s.pInteger, J);
    put(s.pFraction, F);
  } else {
    // The point moves into the integer digits: "123.45E-1" has J = 3 and E = 1, so "12", ".", "3"
    // and "45" are joined to "12.345".
    put(s.pInteger, J - E);
    *out++ = '.';
    put(s.pInteger + J - E, E);
    put(s.pFraction, F);
  }
  *out = '\0';
  return ZExpansion::kRewritten;
}
