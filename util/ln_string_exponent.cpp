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

// Value of the digit run at p, capped at kCap: far above the length of any text, so that a
// mantissa's leading or trailing zeros can never bring a capped exponent back into range.
long long RunValue(const char* p) {
  constexpr long long kCap = 1000000000000000;
  long long n = 0;
  for (; IsDigit(*p); ++p) n = n < kCap ? n * 10 + (*p - '0') : kCap;
  return n;
}

// The most integer digits a value may have for CompactRewrite to write it: far beyond every
// target's range, and with room left for more fraction digits than any target keeps.
constexpr long long kMaxIntegerDigits = 200;

// The plain text of a value whose full expansion would not fit the area, of the same value as
// far as any conversion reads it: leading zeros are dropped, and fraction digits beyond the
// area are cut, the rest standing as one digit 1 when any of them is not 0 (so that a value just
// above a half still rounds up, and one just at it still counts as a tie). A value of more
// than kMaxIntegerDigits integer digits is too long: it lies outside every target's range.
ZExpansion CompactRewrite(const Scan& s, long long E, char* pszArea) {
  const long long J = s.nInteger, F = s.nFraction;
  // The mantissa's digits as one run D of J + F digits; the point stands after nPoint of them.
  const auto digit = [&](long long k) { return k < J ? s.pInteger[k] : s.pFraction[k - J]; };
  const long long nDigits = J + F;
  long long nLead = 0;
  while (nLead < nDigits && digit(nLead) == '0') ++nLead;
  char* out = pszArea;
  if (nLead == nDigits) {  // zero, at any exponent
    std::memcpy(out, "0", 2);
    return ZExpansion::kRewritten;
  }
  // From the first significant digit on: nPoint of them stand before the point.
  const long long nPoint = (s.bNegativeExponent ? J - E : J + E) - nLead;
  if (nPoint > kMaxIntegerDigits) return ZExpansion::kTooLong;
  const long long nSignificant = nDigits - nLead;
  if (s.bNegative) *out++ = '-';
  if (nPoint <= 0) {
    *out++ = '0';
  } else {
    for (long long k = 0; k < nPoint; ++k) *out++ = k < nSignificant ? digit(nLead + k) : '0';
  }
  // The fraction: -nPoint zeros when the point stands before the digits, then the digits after
  // the point.
  const long long nZeros = nPoint < 0 ? -nPoint : 0;
  const long long nFrom = nPoint > 0 ? nPoint : 0;  // the first fraction digit of the run
  const long long nFraction = nZeros + (nSignificant > nFrom ? nSignificant - nFrom : 0);
  const auto fraction = [&](long long k) {
    return k < nZeros ? '0' : digit(nLead + nFrom + k - nZeros);
  };
  if (nFraction > 0) {
    *out++ = '.';
    const long long nRoom = (kExpansionAreaSize - 1) - (out - pszArea);
    if (nFraction <= nRoom) {
      for (long long k = 0; k < nFraction; ++k) *out++ = fraction(k);
    } else {
      for (long long k = 0; k < nRoom - 1; ++k) *out++ = fraction(k);
      bool bRest = false;
      // The zeros before the digits are no digits to look at.
      for (long long k = nRoom - 1 > nZeros ? nRoom - 1 : nZeros; k < nFraction && !bRest; ++k) {
        bRest = fraction(k) != '0';
      }
      *out++ = bRest ? '1' : '0';
    }
  }
  *out = '\0';
  return ZExpansion::kRewritten;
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
    if (next == State::kExponentDigits && state != next) pExponent = p;
    state = next;
  }
  if (state != State::kExponentDigits || s.bBroken) return ZExpansion::kUnchanged;
  s.nExponent = RunValue(pExponent);

  const long long J = s.nInteger, F = s.nFraction, E = s.nExponent;
  long long nLength = s.bNegative ? 1 : 0;
  if (!s.bNegativeExponent) {
    nLength += E > F ? J + E : J + F + (E < F ? 1 : 2);
  } else {
    nLength += E > J ? 2 + E + F : (E == J ? 2 + J + F : J + 1 + F);
  }
  if (nLength > kExpansionAreaSize - 1) return CompactRewrite(s, E, pszArea);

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
    zeros(E - J);
    put(s.pInteger, J);
    put(s.pFraction, F);
  } else {
    put(s.pInteger, J - E);
    *out++ = '.';
    put(s.pInteger + J - E, E);
    put(s.pFraction, F);
  }
  *out = '\0';
  return ZExpansion::kRewritten;
}
