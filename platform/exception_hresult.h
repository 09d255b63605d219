// The one mapping of a C++ exception to a failure HRESULT, for every entry point that answers
// HRESULTs and must let no exception out.
#ifndef WEXLCALC_PLATFORM_EXCEPTION_HRESULT_H_
#define WEXLCALC_PLATFORM_EXCEPTION_HRESULT_H_

#include <new>

#include "wexlcalc/platform.h"

// REQUIRES: called inside a catch block. The exception being handled as a failure HRESULT:
// E_OUTOFMEMORY for std::bad_alloc, E_UNEXPECTED for anything else.
inline HRESULT WexlHResultFromException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Runs body (which answers an HRESULT); an exception it lets out becomes
// WexlHResultFromException().
template <typename Body>
HRESULT WexlGuarded(Body&& body) {
  try {
    return body();
  } catch (...) {
    return WexlHResultFromException();
  }
}

#endif  // WEXLCALC_PLATFORM_EXCEPTION_HRESULT_H_
