// Helpers shared by the fuzz targets.
#ifndef WEXLCALC_FUZZ_FUZZ_UTIL_H_
#define WEXLCALC_FUZZ_FUZZ_UTIL_H_

#include <cstdio>
#include <cstdlib>

#include "wexlcalc/zerr.h"

namespace fuzz {

// Stops the run as a finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const char* pszWhat) {
  std::fprintf(stderr, "fuzz finding: %s\n", pszWhat);
  std::abort();
}

// Runs fn; true when it returned, false when it refused the input with a ZErr of nCode (the
// normal refusal, deleted here). A ZErr of another code is a finding; any other exception
// escapes and ends the run as one too.
template <typename Fn>
bool Accepts(LONG nCode, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (ZErr* e) {
    const bool expected = e->GetErrorCode() == nCode;
    delete e;
    if (!expected) Fail("error with an unexpected code");
    return false;
  }
}

}  // namespace fuzz

#endif  // WEXLCALC_FUZZ_FUZZ_UTIL_H_
