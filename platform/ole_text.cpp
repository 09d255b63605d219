#include "platform/ole_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Writes the UTF-8 form of cp at out (when not null); returns its length.
size_t PutUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    if (out != nullptr) out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    if (out != nullptr) {
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return 2;
  }
  if (cp < 0x10000) {
    if (out != nullptr) {
      out[0] = static_cast<char>(0xE0 | (cp >> 12));
      out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return 3;
  }
  if (out != nullptr) {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return 4;
}

// The UTF-8 form of the UTF-16 text written at out (when not null); returns its length. The
// text ends at its NUL, or with bCounted after cch units (NULs inside included). Measured first
// and then written, so that the byte string is allocated once.
size_t WideToUtf8(const OLECHAR* pwszText, size_t cch, bool bCounted, char* out) {
  size_t n = 0;
  for (size_t i = 0; bCounted ? i < cch : pwszText[i] != 0; ++i) {
    uint32_t cu = pwszText[i];
    if (cu < 0x80) {
      if (out != nullptr) out[n] = static_cast<char>(cu);
      ++n;
      continue;
    }
    const bool bNext = bCounted ? i + 1 < cch : pwszText[i + 1] != 0;
    if (cu >= 0xD800 && cu <= 0xDBFF && bNext && pwszText[i + 1] >= 0xDC00 &&
        pwszText[i + 1] <= 0xDFFF) {
      cu = 0x10000 + ((cu - 0xD800) << 10) + (static_cast<uint32_t>(pwszText[i + 1]) - 0xDC00);
      ++i;
    } else if (cu >= 0xD800 && cu <= 0xDFFF) {
      cu = 0xFFFD;
    }
    n += PutUtf8(out != nullptr ? out + n : nullptr, cu);
  }
  return n;
}

// Decodes one UTF-8 sequence at s[i] (i < n); advances i. Malformed input gives U+FFFD and
// consumes one byte.
uint32_t NextCodePoint(const unsigned char* s, size_t n, size_t& i) {
  const unsigned char b0 = s[i];
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  uint32_t cp;
  uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<size_t>(extra) >= n) {  // sequence cut short
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = s[i + static_cast<size_t>(k)];
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

// The UTF-16 form of n bytes of UTF-8 written at out (when not null); returns its length.
size_t Utf8ToWide(const unsigned char* s, size_t n, OLECHAR* out) {
  size_t count = 0;
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      if (out != nullptr) out[count] = s[i];
      ++count;
      ++i;
      continue;
    }
    uint32_t cp = NextCodePoint(s, n, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (out != nullptr) {
        out[count] = static_cast<OLECHAR>(0xD800 + (cp >> 10));
        out[count + 1] = static_cast<OLECHAR>(0xDC00 + (cp & 0x3FF));
      }
      count += 2;
    } else {
      if (out != nullptr) out[count] = static_cast<OLECHAR>(cp);
      ++count;
    }
  }
  return count;
}

}  // namespace

char* WexlAllocUtf8FromOle(const OLECHAR* pwszText) {
  if (pwszText == nullptr) return nullptr;
  size_t ascii = 0;
  while (pwszText[ascii] != 0 && pwszText[ascii] < 0x80) ++ascii;
  if (pwszText[ascii] == 0 && ascii <= 0xFFFFFFF0u) {  // ASCII: narrowed as it is
    char* pBytes =
        reinterpret_cast<char*>(SysAllocStringByteLen(nullptr, static_cast<UINT>(ascii)));
    if (pBytes != nullptr) std::copy(pwszText, pwszText + ascii, pBytes);
    return pBytes;
  }
  const size_t n = WideToUtf8(pwszText, 0, false, nullptr);
  if (n > 0xFFFFFFF0u) return nullptr;
  char* pBytes = reinterpret_cast<char*>(SysAllocStringByteLen(nullptr, static_cast<UINT>(n)));
  if (pBytes != nullptr) WideToUtf8(pwszText, 0, false, pBytes);
  return pBytes;
}

std::string WexlUtf8FromOle(const OLECHAR* pwszText, size_t cch) {
  if (pwszText == nullptr || cch == 0) return std::string();
  std::string strText(WideToUtf8(pwszText, cch, true, nullptr), '\0');
  WideToUtf8(pwszText, cch, true, &strText[0]);
  return strText;
}

BSTR WexlAllocBstrFromUtf8(const char* pszText, size_t n) {
  if (pszText == nullptr) return nullptr;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(pszText);
  size_t ascii = 0;
  while (ascii < n && s[ascii] < 0x80) ++ascii;
  if (ascii == n && n <= 0x7FFFFFF0u) {  // ASCII (every number's text): widened as it is
    BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (bstr != nullptr) std::copy(s, s + n, bstr);
    return bstr;
  }
  const size_t count = Utf8ToWide(s, n, nullptr);
  if (count > 0x7FFFFFF0u) return nullptr;
  BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if (bstr != nullptr) Utf8ToWide(s, n, bstr);
  return bstr;
}
