#include "platform/error_text.h"

#include <cstring>

#include "wexlcalc/com.h"

namespace {
// A plain buffer, not a std::string: thread-local objects with destructors would keep the
// module from being unloaded while the thread lives.
thread_local char t_szLastError[1024];
}  // namespace

HRESULT WexlFail(HRESULT hr, const std::string& strText) {
  constexpr size_t kRoom = sizeof t_szLastError - 1;
  if (strText.size() <= kRoom) {
    std::memcpy(t_szLastError, strText.data(), strText.size());
    t_szLastError[strText.size()] = '\0';
    return hr;
  }
  // Too long (a path near the system's limit): the start and the end, where the reason is,
  // with the middle left out, cut between UTF-8 characters.
  static const char kGap[] = "...";
  auto isContinuation = [&](size_t i) { return (strText[i] & 0xC0) == 0x80; };
  size_t nHead = (kRoom - (sizeof kGap - 1)) / 2;
  size_t nTail = strText.size() - (kRoom - (sizeof kGap - 1) - nHead);
  while (nHead > 0 && isContinuation(nHead)) --nHead;
  while (nTail < strText.size() && isContinuation(nTail)) ++nTail;
  char* p = t_szLastError;
  std::memcpy(p, strText.data(), nHead);
  p += nHead;
  std::memcpy(p, kGap, sizeof kGap - 1);
  p += sizeof kGap - 1;
  std::memcpy(p, strText.data() + nTail, strText.size() - nTail);
  p[strText.size() - nTail] = '\0';
  return hr;
}

void WexlClearErrorText() { t_szLastError[0] = '\0'; }

extern "C" const char* WexlComLastErrorText(void) { return t_szLastError; }
