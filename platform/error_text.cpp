#include "platform/error_text.h"

#include <cstring>

#include "wexlcalc/com.h"

namespace {
// A plain buffer, not a std::string: thread-local objects with destructors would keep the
// module from being unloaded while the thread lives.
thread_local char t_szLastError[1024];
}  // namespace

HRESULT WexlFail(HRESULT hr, const std::string& strText) {
  const size_t n =
      strText.size() < sizeof t_szLastError - 1 ? strText.size() : sizeof t_szLastError - 1;
  std::memcpy(t_szLastError, strText.data(), n);
  t_szLastError[n] = '\0';
  return hr;
}

void WexlClearErrorText() { t_szLastError[0] = '\0'; }

extern "C" const char* WexlComLastErrorText(void) { return t_szLastError; }
