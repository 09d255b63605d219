// ZString: a value string of 8-bit text.
#ifndef WEXLCALC_ZSTRING_H_
#define WEXLCALC_ZSTRING_H_

#include <string>

#include "wexlcalc/export.h"

// A growable 8-bit text with value semantics. It always holds a NUL after its last character,
// so it reads as a C text (`const char*`); it may also hold NUL characters inside.
//
//   ZString s("12,5");  s.Replace(",", ".");      -> "12.5"
//   ZString n(nullptr);                           -> ""  (a null text is the empty text)
//   ZString p("abcdef", 3);                       -> "abc"
class WEXL_API ZString {
 public:
  ZString() = default;
  // nLength -1 copies up to the NUL; otherwise exactly nLength characters (REQUIRES: readable).
  ZString(const char* psz, int nLength = -1);  // NOLINT(runtime/explicit): text converts freely
  ZString(char ch, int nRepeat);
  ZString(const ZString& other) = default;
  ZString(ZString&& other) noexcept = default;
  ~ZString() = default;

  ZString& operator=(const ZString& other) = default;
  ZString& operator=(ZString&& other) noexcept = default;
  ZString& operator=(const char* psz);  // a null text empties the string
  ZString& operator=(char ch);

  ZString& operator+=(const ZString& other);
  ZString& operator+=(const char* psz);  // a null text adds nothing
  ZString& operator+=(char ch);

  operator const char*() const { return m_str.c_str(); }  // NOLINT: read as a C text
  const char* GetString() const { return m_str.c_str(); }

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // REQUIRES: 0 <= nIndex < GetLength().
  char GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
  void SetAt(int nIndex, char ch) { m_str[static_cast<size_t>(nIndex)] = ch; }

  // printf-style formatting; replaces the content.
  void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

  // Remove blanks (space, \t, \n, \v, \f, \r) at the start or the end.
  void TrimLeft();
  void TrimRight();

  // Replaces every occurrence of pszOld (scanning left to right, without overlap) by pszNew
  // and returns how many were replaced. An empty or null pszOld replaces nothing; a null
  // pszNew counts as the empty text.
  int Replace(const char* pszOld, const char* pszNew);
  int Replace(char chOld, char chNew);

  // Index of the first character that is one of pszCharSet, or -1.
  int FindOneOf(const char* pszCharSet) const;
  // Index of the first occurrence at or after nStart, or -1.
  int Find(const char* pszSub, int nStart = 0) const;
  int Find(char ch, int nStart = 0) const;

  // Gives a writable buffer of at least nMinBufLength characters plus a NUL. The content is
  // kept. After writing, ReleaseBuffer fixes the length: -1 means up to the first NUL.
  char* GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);

  ZString Left(int nCount) const;
  ZString Mid(int nFirst, int nCount = -1) const;
  ZString Right(int nCount) const;
  void MakeUpper();
  void MakeLower();

  // strcmp-like results (only the sign matters); CompareNoCase ignores ASCII case.
  int Compare(const char* psz) const;
  int CompareNoCase(const char* psz) const;

  const std::string& str() const { return m_str; }

 private:
  std::string m_str;
};

WEXL_API ZString operator+(const ZString& a, const ZString& b);
WEXL_API ZString operator+(const ZString& a, const char* b);
WEXL_API ZString operator+(const char* a, const ZString& b);
inline bool operator==(const ZString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const ZString& b) { return b.Compare(a) == 0; }
inline bool operator==(const ZString& a, const ZString& b) { return a.str() == b.str(); }
inline bool operator!=(const ZString& a, const char* b) { return !(a == b); }
inline bool operator!=(const ZString& a, const ZString& b) { return !(a == b); }

#endif  // WEXLCALC_ZSTRING_H_
