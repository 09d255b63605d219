// Test helpers over the published OLE Automation API (no internals), usable on Windows too,
// where OLECHAR is wchar_t: texts are written as char16_t and cast.
#ifndef WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_
#define WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_

#include <string>

#include "wexlcalc/platform.h"

namespace wexl_test {

// True when the tests run on the system's OLE Automation library (the Windows build) rather
// than on our own layer. Where the two are meant to differ, tests say so with this.
inline bool OnSystemLibrary() {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

// True under Wine (the Windows build run by make test-windows). Wine 8.0's oleaut32 differs
// from Windows in a few places; a test marks each such case as a known difference of Wine
// and checks what Wine does, rather than dropping the case.
inline bool OnWine() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

inline const OLECHAR* Ole(const char16_t* s) { return reinterpret_cast<const OLECHAR*>(s); }
inline const OLECHAR* Ole(const std::u16string& s) { return Ole(s.c_str()); }

inline std::u16string Text(const OLECHAR* s, size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}
inline std::u16string Text(BSTR b) { return b == nullptr ? u"" : Text(b, SysStringLen(b)); }

// UTF-16 to printable ASCII with \uXXXX escapes, for failure messages.
inline std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      static const char kHex[] = "0123456789abcdef";
      buf[0] = '\\', buf[1] = 'u';
      for (int i = 0; i < 4; ++i) buf[2 + i] = kHex[(c >> (12 - 4 * i)) & 0xF];
      out.append(buf, 6);
    }
  }
  return out;
}

// A VARIANT cleared at scope end.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v); }
  VARIANT* operator&() { return &v; }
  VARIANT* operator->() { return &v; }
};

inline void SetBstr(VARIANT* v, const std::u16string& s) {
  VariantClear(v);
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocStringLen(Ole(s), static_cast<UINT>(s.size()));
}

// A BSTR freed at scope end.
struct Bstr {
  BSTR b = nullptr;
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b); }
  BSTR* operator&() { return &b; }
  std::u16string str() const { return Text(b); }
};

// Sets the calling thread's locale for a scope.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(LCID lcid) : saved_(GetThreadLocale()) { SetThreadLocale(lcid); }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
  ~ScopedThreadLocale() { SetThreadLocale(saved_); }

 private:
  LCID saved_;
};

}  // namespace wexl_test

#endif  // WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_
