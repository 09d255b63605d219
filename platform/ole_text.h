// UTF-8 <-> OLE text (UTF-16). Unpaired surrogates and malformed UTF-8 become U+FFFD.
#ifndef WEXLCALC_PLATFORM_OLE_TEXT_H_
#define WEXLCALC_PLATFORM_OLE_TEXT_H_

#include <new>
#include <string>

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"

// The UTF-8 form of the text as a byte string (SysAllocStringByteLen; SysStringByteLen gives
// its length). Null for null, or when it cannot be allocated.
char* WexlAllocUtf8FromOle(const OLECHAR* pwszText);
// A new BSTR of the n bytes of UTF-8 at pszText (NULs inside included). Null for null, or when
// it cannot be allocated.
BSTR WexlAllocBstrFromUtf8(const char* pszText, size_t n);

// The cch UTF-16 units at pwszText (NULs inside included) in UTF-8; null or 0 gives "".
// Throws std::bad_alloc when the text cannot be allocated.
std::string WexlUtf8FromOle(const OLECHAR* pwszText, size_t cch);

// u"{2D58...}" -> "{2D58...}"; null gives "". Throws std::bad_alloc when memory runs out,
// as a std::string does: an empty text in its place would go on as a key name or a value.
inline std::string WexlUtf8FromOle(const OLECHAR* psz) {
  char* pBytes = WexlAllocUtf8FromOle(psz);
  if (pBytes == nullptr) {
    if (psz != nullptr) throw std::bad_alloc();
    return std::string();
  }
  BSTR bstrBytes = reinterpret_cast<BSTR>(pBytes);
  try {
    std::string strText(pBytes, SysStringByteLen(bstrBytes));
    SysFreeString(bstrBytes);
    return strText;
  } catch (...) {
    SysFreeString(bstrBytes);
    throw;
  }
}

// A new BSTR of the UTF-8 text; the caller frees it with SysFreeString.
inline BSTR WexlBstrFromUtf8(const std::string& strText) {
  return WexlAllocBstrFromUtf8(strText.data(), strText.size());
}

// A UTF-8 text as a NUL-terminated OLE text for the system's calls, owned and freed with it:
//   RegOpenKeyExW(hRoot, WexlOleText("CLSID\\{...}").c_str(), ...)
// Throws std::bad_alloc when it cannot be allocated.
class WexlOleText {
 public:
  explicit WexlOleText(const std::string& strText)
      : m_bstr(WexlAllocBstrFromUtf8(strText.data(), strText.size())) {
    if (m_bstr == nullptr) throw std::bad_alloc();
  }
  WexlOleText(const WexlOleText&) = delete;
  WexlOleText& operator=(const WexlOleText&) = delete;
  ~WexlOleText() { SysFreeString(m_bstr); }

  const OLECHAR* c_str() const { return m_bstr; }
  // In UTF-16 units, without the NUL.
  UINT size() const { return SysStringLen(m_bstr); }

 private:
  BSTR m_bstr;
};

// The GUID in braces, upper case: "{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}".
inline std::string WexlGuidText(REFGUID guid) {
  OLECHAR sz[40];
  StringFromGUID2(guid, sz, 40);
  return WexlUtf8FromOle(sz);
}

#endif  // WEXLCALC_PLATFORM_OLE_TEXT_H_
