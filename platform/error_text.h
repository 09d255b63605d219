// The words behind a failure HRESULT of registration and class loading, kept per thread for
// WexlComLastErrorText (wexlcalc/com.h).
#ifndef WEXLCALC_PLATFORM_ERROR_TEXT_H_
#define WEXLCALC_PLATFORM_ERROR_TEXT_H_

#include <string>

#include "wexlcalc/platform.h"

// Keeps strText (its first 1023 bytes) for this thread and returns hr, so that a failure reads
//   return WexlFail(REGDB_E_READREGDB, "registry file " + path + ": unreadable");
HRESULT WexlFail(HRESULT hr, const std::string& strText);
// Forgets the kept text: called when an operation that keeps one starts.
void WexlClearErrorText();

#endif  // WEXLCALC_PLATFORM_ERROR_TEXT_H_
