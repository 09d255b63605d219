#include "wexlcalc/zbytestring.h"

#include <cstring>
#include <string>

char* ZBinSysAllocStringByteLen(const char* pszText, UINT n) {
  return reinterpret_cast<char*>(SysAllocStringByteLen(pszText, n));
}

UINT ZBinSysStringByteLen(const char* pBytes) {
  return SysStringByteLen(reinterpret_cast<BSTR>(const_cast<char*>(pBytes)));
}

void ZBinSysFreeString(char* pBytes) { SysFreeString(reinterpret_cast<BSTR>(pBytes)); }

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

}  // namespace

char* ZGetZBstrFromWBstr(const OLECHAR* pwszText, int /*nFlags*/) {
  if (pwszText == nullptr) return nullptr;
  std::string out;
  for (size_t i = 0; pwszText[i] != 0; ++i) {
    uint32_t cu = pwszText[i];
    if (cu >= 0xD800 && cu <= 0xDBFF && pwszText[i + 1] >= 0xDC00 && pwszText[i + 1] <= 0xDFFF) {
      cu = 0x10000 + ((cu - 0xD800) << 10) + (static_cast<uint32_t>(pwszText[i + 1]) - 0xDC00);
      ++i;
    } else if (cu >= 0xD800 && cu <= 0xDFFF) {
      cu = 0xFFFD;
    }
    AppendUtf8(out, cu);
  }
  return ZBinSysAllocStringByteLen(out.data(), static_cast<UINT>(out.size()));
}

BSTR ZGetWBstrFromZBstr(const char* pszText, int nBytes) {
  if (pszText == nullptr) return nullptr;
  const size_t n = nBytes < 0 ? std::strlen(pszText) : static_cast<size_t>(nBytes);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(pszText);
  std::basic_string<OLECHAR> out;  // char16_t here, wchar_t on Windows: both UTF-16
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint32_t cp = NextCodePoint(s, n, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<OLECHAR>(0xD800 + (cp >> 10));
      out += static_cast<OLECHAR>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<OLECHAR>(cp);
    }
  }
  return SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
}
