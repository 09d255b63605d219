// Test helpers over the published OLE Automation API (no internals), usable on Windows too,
// where OLECHAR is wchar_t: texts are written as char16_t and cast.
#ifndef WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_
#define WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_

#include <cstdio>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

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

// Not const: some of the system's declarations (mingw-w64's Var*FromStr) take OLECHAR*,
// though none of them writes to the text.
inline OLECHAR* Ole(const char16_t* s) {
  return const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(s));
}
inline OLECHAR* Ole(const std::u16string& s) { return Ole(s.c_str()); }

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

// Runs check(). Where differs is true (a known difference of the system's library, named by
// reason), the failures of check are caught and at least one is required: the case is still
// run and reported, and a library that comes to agree with our rules is noticed.
template <typename Check>
void ExpectKnownDifference(bool differs, const char* reason, Check check) {
  if (!differs) {
    check();
    return;
  }
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    check();
  }
  int failures = 0;
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) ++failures;
  }
  EXPECT_GT(failures, 0) << "the system's library now agrees; drop the mark: " << reason;
  if (failures > 0) std::printf("[  KNOWN   ] %s (%d checks differ)\n", reason, failures);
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
  explicit ScopedThreadLocale(LCID lcid) : m_lcidSaved(GetThreadLocale()) { SetThreadLocale(lcid); }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
  ~ScopedThreadLocale() { SetThreadLocale(m_lcidSaved); }

 private:
  LCID m_lcidSaved;
};

}  // namespace wexl_test

#endif  // WEXLCALC_PLATFORM_OLEAUT_TEST_UTIL_H_
