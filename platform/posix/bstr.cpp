// BSTRs with the published layout: a 32-bit byte count, the text, then a NUL code unit.
#include <cstdlib>
#include <cstring>

#include "wexlcalc/platform.h"

namespace {

// Allocates, replaces, measures and frees strings whose byte count sits just before the pointer
// handed out. The allocating functions all end in AllocBytes, which writes that count.
// SysFreeString and SysStringByteLen step back kPrefix bytes to reach the block or its count, so
// apart from null they need the exact pointer an allocator here returned.
constexpr size_t kPrefix = sizeof(uint32_t);

// REQUIRES: bytes fits in 32 bits. Returns null when memory runs out. An odd count of bytes
// (SysAllocStringByteLen) is followed by a zero byte and then a NUL code unit, as the platform
// ends it: a reader that looks for the NUL code unit finds it inside the block.
BSTR AllocBytes(const void* src, size_t bytes) {
  if (bytes > 0xFFFFFFF0u) return nullptr;
  const size_t nEnd = sizeof(OLECHAR) + (bytes & 1);
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + nEnd));
  if (block == nullptr) return nullptr;
  const uint32_t count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, kPrefix);
  char* data = block + kPrefix;
  if (src != nullptr) {
    std::memcpy(data, src, bytes);
  } else {
    std::memset(data, 0, bytes);
  }
  std::memset(data + bytes, 0, nEnd);
  return reinterpret_cast<BSTR>(data);
}

size_t Utf16Length(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n] != 0) ++n;
  return n;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return AllocBytes(psz, Utf16Length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  return AllocBytes(pch, static_cast<size_t>(cch) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  // Copying before freeing lets psz point into the old string, and leaves *pbstr unchanged when
  // memory runs out.
  BSTR fresh = SysAllocString(psz);
  if (psz != nullptr && fresh == nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr == nullptr) return;
  std::free(reinterpret_cast<char*>(bstr) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t count;
  std::memcpy(&count, reinterpret_cast<char*>(bstr) - kPrefix, kPrefix);
  return count;
}

// An odd byte count rounds down: 5 bytes give a length of 2.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

}  // extern "C"
