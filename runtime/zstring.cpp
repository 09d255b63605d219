/*
 * Edits, searches and compares byte text held in m_str, with int positions and -1 for "not found".
 * A null text pointer counts as empty text, or as nothing to find, while Format needs a real
 * format string. Left and Right rely on Mid for the cutting. Code that writes into the text
 * directly calls GetBuffer first and ReleaseBuffer afterwards, which sets the length again.
 */
#include "wexlcalc/zstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Shifts by 32, the distance between the ASCII cases ('A' 65, 'a' 97). Bytes of multibyte UTF-8
// characters lie outside both ranges and pass unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Built in place rather than assigned to an empty string: texts are made often.
ZString::ZString(const char* psz, int nLength)
    : m_str(psz == nullptr ? std::string()
            : nLength < 0  ? std::string(psz)
                           : std::string(psz, static_cast<size_t>(nLength))) {}

ZString::ZString(char ch, int nRepeat) {
  // A negative count cast to size_t would become a huge length, so it leaves the text empty, as
  // zero does.
  if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

ZString& ZString::operator=(const char* psz) {
  if (psz == nullptr) {
    m_str.clear();
  } else {
    m_str.assign(psz);
  }
  return *this;
}

ZString& ZString::operator=(char ch) {
  m_str.assign(1, ch);
  return *this;
}

ZString& ZString::operator+=(const ZString& other) {
  m_str += other.m_str;
  return *this;
}

ZString& ZString::operator+=(const char* psz) {
  if (psz != nullptr) m_str += psz;
  return *this;
}

ZString& ZString::operator+=(char ch) {
  m_str += ch;
  return *this;
}

void ZString::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof(small), pszFormat, args);
  va_end(args);
  if (n < 0) {
    // n excludes the NUL: 255 characters still fit in small, 256 take the branch with big.
    m_str.clear();
  } else if (static_cast<size_t>(n) < sizeof(small)) {
    m_str.assign(small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), pszFormat, copy);
    big.resize(static_cast<size_t>(n));
    // m_str changes only after the last vsnprintf, so an argument may point into this string's own
    // text.
    m_str.swap(big);
  }
  va_end(copy);
}

void ZString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsBlank(m_str[i])) ++i;
  m_str.erase(0, i);
}

void ZString::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && IsBlank(m_str[n - 1])) --n;
  m_str.resize(n);
}

int ZString::Replace(const char* pszOld, const char* pszNew) {
  // An empty pszOld would match without moving from forward, and the loop would never end.
  if (pszOld == nullptr || *pszOld == '\0') return 0;
  const size_t old_len = std::strlen(pszOld);
  const char* repl = pszNew != nullptr ? pszNew : "";
  size_t pos = m_str.find(pszOld, 0, old_len);
  if (pos == std::string::npos) return 0;
  // The result grows in a separate string, so pszOld and pszNew may point into m_str. Inserted
  // text is not searched again: "aaa" with "aa" to "b" gives "ba" and a count of 1.
  std::string out;
  out.reserve(m_str.size());
  size_t from = 0;
  int count = 0;
  while (pos != std::string::npos) {
    out.append(m_str, from, pos - from);
    out += repl;
    from = pos + old_len;
    ++count;
    pos = m_str.find(pszOld, from, old_len);
  }
  out.append(m_str, from, std::string::npos);
  m_str.swap(out);
  return count;
}

int ZString::Replace(char chOld, char chNew) {
  int count = 0;
  for (char& c : m_str) {
    if (c == chOld) {
      c = chNew;
      ++count;
    }
  }
  return count;
}

int ZString::FindOneOf(const char* pszCharSet) const {
  if (pszCharSet == nullptr) return -1;
  size_t pos = m_str.find_first_of(pszCharSet);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int ZString::Find(const char* pszSub, int nStart) const {
  if (pszSub == nullptr || nStart < 0) return -1;
  size_t pos = m_str.find(pszSub, static_cast<size_t>(nStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int ZString::Find(char ch, int nStart) const {
  if (nStart < 0) return -1;
  size_t pos = m_str.find(ch, static_cast<size_t>(nStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

char* ZString::GetBuffer(int nMinBufLength) {
  // Growing changes the length too, and it stays at nMinBufLength until ReleaseBuffer cuts it.
  if (nMinBufLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufLength));
  return &m_str[0];
}

void ZString::ReleaseBuffer(int nNewLength) {
  if (nNewLength < 0) {
    // Cuts at the first NUL; if the caller wrote none, the string's own terminator stops the
    // count.
    m_str.resize(std::strlen(m_str.c_str()));
  } else if (static_cast<size_t>(nNewLength) <= m_str.size()) {
    m_str.resize(static_cast<size_t>(nNewLength));
  }
}

ZString ZString::Left(int nCount) const {
  if (nCount <= 0) return ZString();
  return Mid(0, nCount);
}

ZString ZString::Mid(int nFirst, int nCount) const {
  if (nFirst < 0) nFirst = 0;
  if (nFirst >= GetLength()) return ZString();
  // npos makes substr take the rest. A count past the end is cut as well: Mid(4, 10) of "abcdef"
  // gives "ef".
  size_t count = nCount < 0 ? std::string::npos : static_cast<size_t>(nCount);
  std::string part = m_str.substr(static_cast<size_t>(nFirst), count);
  // Passing the size keeps NULs inside the part, which a plain C string would end at.
  return ZString(part.data(), static_cast<int>(part.size()));
}

ZString ZString::Right(int nCount) const {
  if (nCount <= 0) return ZString();
  if (nCount >= GetLength()) return *this;
  return Mid(GetLength() - nCount);
}

void ZString::MakeUpper() {
  for (char& c : m_str) c = AsciiUpper(c);
}

void ZString::MakeLower() {
  for (char& c : m_str) c = AsciiLower(c);
}

int ZString::Compare(const char* psz) const {
  return std::strcmp(m_str.c_str(), psz != nullptr ? psz : "");
}

int ZString::CompareNoCase(const char* psz) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz != nullptr ? psz : "");
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    // Zero is tested only once both bytes are equal, so neither pointer runs past its NUL. The
    // unsigned values put bytes from 0x80 up after ASCII.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

ZString operator+(const ZString& a, const ZString& b) {
  ZString r(a);
  r += b;
  return r;
}

ZString operator+(const ZString& a, const char* b) {
  ZString r(a);
  r += b;
  return r;
}

ZString operator+(const char* a, const ZString& b) {
  ZString r(a);
  r += b;
  return r;
}
