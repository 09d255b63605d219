/*
 * Works on plain NUL-terminated text: copying, comparing, stepping through UTF-8 and converting
 * numbers both ways. The number readers skip blanks, stop at the first character that does not fit
 * and ignore the C locale; zatof hands results beyond double's range to OutOfRange. Only zsprintf
 * is told the buffer size, so callers of the other writing functions must provide enough room.
 */
#include "wexlcalc/ztext.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Length of the well-formed UTF-8 sequence at p (1 for anything malformed or truncated).
int Utf8Length(const unsigned char* p) {
  // The lead byte proposes the length: C5 gives 2, E2 gives 3, F0 gives 4. Bytes 80 to C1 cannot
  // start a character and give 1.
  int n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 1;
  // F5 and above would otherwise pass the >= 0xE0 test and count as 3.
  if (p[0] >= 0xF5) n = 1;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;  // also stops at the NUL
  }
  return n;
}

// The value of a decimal text that from_chars found out of range: +-HUGE_VAL when it is too
// large, a signed 0 when it is too small, as the C library gives. The text's decimal exponent
// (position of its first significant digit plus its exponent) tells which.
double OutOfRange(const char* p, const char* pEnd) {
  bool bNegative = *p == '-';
  if (bNegative) ++p;
  long long nExponent = 0;
  bool bSignificant = false;
  bool bPoint = false;
  for (; p < pEnd && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      bPoint = true;
    } else if (!bSignificant && *p == '0') {
      // Zeros between the point and the first significant digit lower the exponent: "0.001" ends
      // at -2.
      if (bPoint) --nExponent;
    } else {
      bSignificant = true;
      if (!bPoint) ++nExponent;
    }
  }
  if (p < pEnd) {
    ++p;
    bool bNegExp = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long e = 0;
    // The bound keeps e from overflowing on a long run of digits.
    for (; p < pEnd && e < 100000; ++p) e = e * 10 + (*p - '0');
    nExponent += bNegExp ? -e : e;
  }
  // "1e400" arrives with 1 + 400 = 401 and becomes HUGE_VAL; "1e-400" arrives with -399 and
  // becomes 0.
  double d = nExponent > 0 ? HUGE_VAL : 0.0;
  return bNegative ? -d : d;
}

}  // namespace

char* zstrcpy(char* pszDest, const char* pszSrc) { return std::strcpy(pszDest, pszSrc); }

char* zstrcat(char* pszDest, const char* pszSrc) { return std::strcat(pszDest, pszSrc); }

char* zstrncat(char* pszDest, const char* pszSrc, size_t nCount) {
  return std::strncat(pszDest, pszSrc, nCount);
}

size_t zstrlen(const char* psz) { return std::strlen(psz); }

int zstrcmp(const char* psz1, const char* psz2) { return std::strcmp(psz1, psz2); }

int zstricmp(const char* psz1, const char* psz2) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(psz1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz2);
  // Testing *a is enough: if b ends first, the bytes differ and the loop stops.
  while (*a != 0 && AsciiLower(*a) == AsciiLower(*b)) {
    ++a;
    ++b;
  }
  return static_cast<int>(AsciiLower(*a)) - static_cast<int>(AsciiLower(*b));
}

char* zstrinc(const char* psz) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
  if (*p == 0) return const_cast<char*>(psz);
  return const_cast<char*>(psz + Utf8Length(p));
}

unsigned int zstrnextc(const char* psz) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
  int n = Utf8Length(p);
  // A malformed byte comes back as its own value, and the end of the text as 0.
  if (n == 1) return p[0];
  // The mask drops the length bits: for n = 2 it is 0x1F, so C5 82 gives (5 << 6) | 2 = 0x142.
  unsigned int cp = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

double zatof(const char* psz) {
  if (psz == nullptr) return 0.0;
  while (IsBlank(*psz)) ++psz;
  if (*psz == '+' && psz[1] != '-') ++psz;  // from_chars takes "-" but not "+"
  double d = 0.0;
  std::from_chars_result r = std::from_chars(psz, psz + std::strlen(psz), d);
  if (r.ec == std::errc::result_out_of_range) return OutOfRange(psz, r.ptr);
  return r.ec == std::errc() ? d : 0.0;
}

LONG zatol(const char* psz) {
  if (psz == nullptr) return 0;
  while (IsBlank(*psz)) ++psz;
  bool bNegative = *psz == '-';
  if (*psz == '-' || *psz == '+') ++psz;
  long long n = 0;
  for (; *psz >= '0' && *psz <= '9'; ++psz) {
    n = n * 10 + (*psz - '0');
    // Holds n at 2147483648, one above INT32_MAX, so that INT32_MIN stays reachable after negation
    // and long digit runs cannot overflow.
    if (n > static_cast<long long>(INT32_MAX) + 1) n = static_cast<long long>(INT32_MAX) + 1;
  }
  if (bNegative) n = -n;
  if (n > INT32_MAX) n = INT32_MAX;
  return static_cast<LONG>(n);
}

char* zitoa(int nValue, char* pszBuffer, int nRadix) {
  if (nRadix < 2 || nRadix > 36) {
    pszBuffer[0] = '\0';
    return pszBuffer;
  }
  bool bNegative = nRadix == 10 && nValue < 0;
  unsigned int u = static_cast<unsigned int>(nValue);
  // Unsigned negation gives the magnitude even of INT_MIN. In other radixes the 32-bit pattern is
  // written instead, so -1 in radix 16 is "ffffffff".
  if (bNegative) u = 0u - u;
  char digits[34];
  int n = 0;
  // Runs at least once so that 0 gives "0"; digits come out lowest first and are copied in
  // reverse.
  do {
    unsigned int d = u % static_cast<unsigned int>(nRadix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= static_cast<unsigned int>(nRadix);
  } while (u != 0);
  char* p = pszBuffer;
  if (bNegative) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
  return pszBuffer;
}

int zisdigit(int ch) { return ch >= '0' && ch <= '9'; }

int zsprintf(char* pszBuffer, size_t nBufferSize, const char* pszFormat, ...) {
  if (nBufferSize == 0) return -1;
  va_list args;
  va_start(args, pszFormat);
  int n = std::vsnprintf(pszBuffer, nBufferSize, pszFormat, args);
  va_end(args);
  if (n < 0) {
    pszBuffer[0] = '\0';
    return -1;
  }
  // n is the full length wanted. If it equals nBufferSize, the NUL had no room and the text was
  // cut, which returns -1.
  return static_cast<size_t>(n) < nBufferSize ? n : -1;
}
