// The runtime's C text functions (zstrcpy and kin).
#ifndef WEXLCALC_ZTEXT_H_
#define WEXLCALC_ZTEXT_H_

#include <cstddef>

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// Texts are NUL-terminated 8-bit texts; multibyte characters are UTF-8. None of these depend
// on the C library's locale. Unless a function says otherwise its text arguments must not be
// null, and the caller guarantees room in a destination (REQUIRES).

// Copies pszSrc with its NUL to pszDest and returns pszDest.
WEXL_API char* zstrcpy(char* pszDest, const char* pszSrc);
// Appends pszSrc to pszDest and returns pszDest.
WEXL_API char* zstrcat(char* pszDest, const char* pszSrc);
// Appends at most nCount characters of pszSrc (fewer when its NUL comes first), then a NUL:
//   zstrncat("ab", "cdef", 2) -> "abcd"
WEXL_API char* zstrncat(char* pszDest, const char* pszSrc, size_t nCount);
WEXL_API size_t zstrlen(const char* psz);
// Byte-wise comparison as unsigned characters: < 0, 0 or > 0.
WEXL_API int zstrcmp(const char* psz1, const char* psz2);
// The same ignoring ASCII case; only the sign of the result is meaningful:
//   zstricmp("Abc", "aBC") -> 0;  zstricmp("abc", "abd") < 0
WEXL_API int zstricmp(const char* psz1, const char* psz2);

// The position after the one character at psz. A UTF-8 lead byte takes its continuation
// bytes with it; a stray or truncated byte counts as one character. Never steps past the NUL:
// at the end of the text it returns psz itself.
//   zstrinc("\xC5\x82x") -> "x"
WEXL_API char* zstrinc(const char* psz);
// The code point of the character at psz (0 at the end); a malformed byte gives its own value.
//   zstrnextc("\xC5\x82") -> 0x142
WEXL_API unsigned int zstrnextc(const char* psz);

// Reads a number as the C library does in the "C" locale, whatever locale is set: leading
// blanks are skipped, the longest valid prefix is read, and no digits give 0. A null text
// gives 0.
//   zatof(" 2.5xyz") -> 2.5;  zatof("1,5") -> 1.0;  zatof("-1e3") -> -1000.0
WEXL_API double zatof(const char* psz);
// Decimal integer: blanks, an optional sign, digits. Values beyond the LONG range are clamped
// to -2147483648 / 2147483647 (no undefined behaviour). A null text gives 0.
//   zatol(" -42abc") -> -42;  zatol("99999999999") -> 2147483647
WEXL_API LONG zatol(const char* psz);
// Writes nValue in nRadix (2..36, lower-case digits) to pszBuffer and returns it. Negative
// values get a "-" in radix 10; in other radices the 32-bit pattern is written unsigned, as
// the C runtime's _itoa does. An unsupported radix writes the empty text.
// REQUIRES: pszBuffer holds at least 34 characters.
//   zitoa(-42, buf, 10) -> "-42";  zitoa(255, buf, 16) -> "ff";  zitoa(-1, buf, 16) -> "ffffffff"
WEXL_API char* zitoa(int nValue, char* pszBuffer, int nRadix);
// True for the ASCII digits 0 to 9 only.
WEXL_API int zisdigit(int ch);
// printf-style formatting into a buffer of nBufferSize characters (NUL included). The output
// is cut to fit and always NUL-terminated when nBufferSize > 0, so it never writes past the
// buffer. Returns the length written, or -1 when the text had to be cut or was malformed.
WEXL_API int zsprintf(char* pszBuffer, size_t nBufferSize, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

#endif  // WEXLCALC_ZTEXT_H_
