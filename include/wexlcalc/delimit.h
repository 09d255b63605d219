// Delimiting, stripping and replacing texts.
#ifndef WEXLCALC_DELIMIT_H_
#define WEXLCALC_DELIMIT_H_

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zstring.h"

// The returned pointers are the string's own characters, valid until it is next changed or
// destroyed. Characters are counted over the whole length, NULs inside included.

// Wraps the text in chDelimiter, doubling every chDelimiter inside it. Only ' and " are
// allowed; any other delimiter returns null and leaves the text unchanged.
//   O'Brien, '  -> 'O''Brien'        O'Brien, "  -> "O'Brien"        "", '  -> ''
WEXL_API const char* UtlDelimitString(ZString& strText, char chDelimiter);

// Undoes UtlDelimitString for any delimiter character: a text that starts with chDelimiter
// loses it, doubled delimiters become single, and the first single delimiter ends the text
// (the rest is dropped). A two-character text starting with the delimiter becomes empty; a
// text shorter than 2 or not starting with the delimiter is left unchanged.
//   'O''Brien'  -> O'Brien      'abc'def -> abc      'abc -> abc      abc -> abc      'x -> ""
WEXL_API const char* UtlStripDelimiter(ZString& strText, char chDelimiter);

// Replaces every occurrence of pszOld by pszNew (ZString::Replace):  a-b-c, -, +  -> a+b+c
WEXL_API void UtlCStringReplace(ZString& strText, const char* pszOld, const char* pszNew);

#endif  // WEXLCALC_DELIMIT_H_
