/*
 * Puts a text between quote characters, doubling each such quote inside it, and undoes this again,
 * working in the caller's string.
 */
#include "wexlcalc/delimit.h"

#include <climits>
#include <new>

const char* UtlDelimitString(ZString& strText, char chDelimiter) {
  if (chDelimiter != '\'' && chDelimiter != '"') return nullptr;
  const int n = strText.GetLength();
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (strText.GetAt(i) == chDelimiter) ++k;
  }
  // Summed in 64 bits, since a long text of mostly delimiters can push n + k past INT_MAX.
  if (static_cast<long long>(n) + k + 4 > INT_MAX) throw std::bad_alloc();
  ZString strNew;
  char* p = strNew.GetBuffer(n + k + 4);
  *p++ = chDelimiter;
  for (int i = 0; i < n; ++i) {
    const char ch = strText.GetAt(i);
    *p++ = ch;
    if (ch == chDelimiter) *p++ = ch;
  }
  *p = chDelimiter;
  strNew.ReleaseBuffer(n + k + 2);
  strText = strNew;
  return strText;
}

const char* UtlStripDelimiter(ZString& strText, char chDelimiter) {
  const int n = strText.GetLength();
  if (n < 2 || strText.GetAt(0) != chDelimiter) return strText;
  if (n == 2) {
    strText.Empty();
    return strText;
  }
  char* p = strText.GetBuffer(n);
  int nOut = 0;
  // The write index nOut stays behind i, so the text is compacted within its own buffer; in 'a''b'
  // the pair at 2 and 3 yields one quote.
  for (int i = 1; i < n; ++i) {
    if (p[i] == chDelimiter) {
      if (i + 1 >= n || p[i + 1] != chDelimiter) break;  // the closing delimiter
      ++i;
    }
    p[nOut++] = p[i];
  }
  strText.ReleaseBuffer(nOut);
  return strText;
}

void UtlCStringReplace(ZString& strText, const char* pszOld, const char* pszNew) {
  strText.Replace(pszOld, pszNew);
}
