// Runtime byte strings: counted 8-bit byte strings with the BSTR layout.
#ifndef WEXLCALC_ZBYTESTRING_H_
#define WEXLCALC_ZBYTESTRING_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// A byte string is a writable char* of n bytes followed by a NUL, its length kept in front of
// it. It is owned by whoever holds it and freed with ZBinSysFreeString.

// n bytes, copied from pszText, or zero-filled when pszText is null, for the caller to free with
// ZBinSysFreeString. Returns null only when memory runs out.
WEXL_API char* ZBinSysAllocStringByteLen(const char* pszText, UINT n);
// The byte count; 0 for null.
WEXL_API UINT ZBinSysStringByteLen(const char* pBytes);
// Frees a byte string; null is ignored.
WEXL_API void ZBinSysFreeString(char* pBytes);

// UTF-16 text (up to its NUL; null gives null) to a byte string of UTF-8 text, which the caller
// frees with ZBinSysFreeString. Unpaired surrogates become U+FFFD. nFlags is reserved and must
// be 0.
//   ZGetZBstrFromWBstr(u"12.5", 0)      -> "12.5"      (4 bytes)
//   ZGetZBstrFromWBstr(u"z\u0142", 0)   -> "z\xC5\x82" (3 bytes)
WEXL_API char* ZGetZBstrFromWBstr(const OLECHAR* pwszText, int nFlags);
// The reverse: nBytes of UTF-8 (-1: up to the NUL; null gives null) to a BSTR, which the caller
// frees with SysFreeString. Malformed sequences become U+FFFD.
WEXL_API BSTR ZGetWBstrFromZBstr(const char* pszText, int nBytes);

#endif  // WEXLCALC_ZBYTESTRING_H_
