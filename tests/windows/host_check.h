// What the native hosts of the DLL share: the tally of their checks and the VARIANTs they pass.
// Each host is one program of one file, so the tally lives here.
#ifndef WEXLCALC_TESTS_WINDOWS_HOST_CHECK_H_
#define WEXLCALC_TESTS_WINDOWS_HOST_CHECK_H_

#include <windows.h>

#include <cstdio>

namespace {

int g_nPassed = 0;
int g_nFailed = 0;

inline void Check(bool bOk, const char* pszWhat) {
  if (bOk) {
    ++g_nPassed;
  } else {
    ++g_nFailed;
    std::printf("FAIL %s\n", pszWhat);
  }
}

inline VARIANT Number(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

inline VARIANT Text(const wchar_t* psz) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(psz);
  return v;
}

inline VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

}  // namespace

#endif  // WEXLCALC_TESTS_WINDOWS_HOST_CHECK_H_
