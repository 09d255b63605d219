// The words behind a failure HRESULT of registration and class loading, kept per thread for
// WexlComLastErrorText (wexlcalc/com.h).
#ifndef WEXLCALC_PLATFORM_ERROR_TEXT_H_
#define WEXLCALC_PLATFORM_ERROR_TEXT_H_

#include <string>

#include "wexlcalc/platform.h"

// Keeps strText for this thread and returns hr; a text longer than 1023 bytes is kept as its
// start and its end (where the reason is) around "...". A failure reads
//   return WexlFail(REGDB_E_READREGDB, "registry file " + path + ": unreadable");
HRESULT WexlFail(HRESULT hr, const std::string& strText);
// Forgets the kept text: called when an operation that keeps one starts.
void WexlClearErrorText();

#endif  // WEXLCALC_PLATFORM_ERROR_TEXT_H_
