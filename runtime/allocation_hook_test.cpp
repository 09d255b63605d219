// Replaces the global operator new, and on glibc malloc, calloc, realloc and free, for the whole
// test program: the library's calls land here too, since the program's definitions come first.
// Every request goes on to the standard function found behind this one, so the standard delete
// and free match it, also where a leak checker replaces them.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/allocation_hook.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WEXLCALC_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WEXLCALC_TEST_SANITIZED 1
#endif

namespace wexlcalc_test {

long g_nAllocationsLeft = -1;

namespace {

std::atomic<long> g_nAllocations{0};
std::atomic<std::ptrdiff_t> g_nLiveBytes{0};
std::atomic<std::ptrdiff_t> g_nPeakBytes{0};
#if !defined(_WIN32)
// Set while operator new runs: the malloc it makes is the same allocation.
thread_local bool t_bInsideNew = false;

// Counts one allocation; true when this one is to fail.
bool CountAllocation() {
  g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  if (t_bInsideNew) return false;
  long& nLeft = g_nAllocationsLeft;
  return nLeft >= 0 && nLeft-- == 0;
}
#endif

}  // namespace

long AllocationCount() { return g_nAllocations.load(std::memory_order_relaxed); }

std::ptrdiff_t LiveBytes() { return g_nLiveBytes.load(std::memory_order_relaxed); }

std::ptrdiff_t PeakBytes() { return g_nPeakBytes.load(std::memory_order_relaxed); }

void ResetPeakBytes() { g_nPeakBytes.store(LiveBytes(), std::memory_order_relaxed); }

bool AllocationsAreCounted() {
#if defined(_WIN32) || !defined(__GLIBC__) || defined(WEXLCALC_TEST_SANITIZED)
  return false;
#else
  // Valgrind preloads its own allocator, which takes the place of these hooks.
  const char* pszPreload = std::getenv("LD_PRELOAD");
  return pszPreload == nullptr || std::strstr(pszPreload, "vgpreload") == nullptr;
#endif
}

}  // namespace wexlcalc_test

#if !defined(_WIN32)
void* operator new(std::size_t nSize) {
  using NewFunction = void* (*)(std::size_t);
  static const NewFunction pNext =
      reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, sizeof(std::size_t) == 8 ? "_Znwm" : "_Znwj"));
  if (wexlcalc_test::CountAllocation()) throw std::bad_alloc();
  if (pNext == nullptr) throw std::bad_alloc();
  struct InsideNew {
    InsideNew() { wexlcalc_test::t_bInsideNew = true; }
    ~InsideNew() { wexlcalc_test::t_bInsideNew = false; }
  } inside;
  return pNext(nSize);
}
#endif

// glibc's allocator stays reachable under its own names.
#if defined(__GLIBC__) && !defined(WEXLCALC_TEST_SANITIZED)
namespace {

void AddLive(void* p) {
  if (p == nullptr) return;
  using wexlcalc_test::g_nLiveBytes;
  using wexlcalc_test::g_nPeakBytes;
  const std::ptrdiff_t nLive =
      g_nLiveBytes.fetch_add(static_cast<std::ptrdiff_t>(malloc_usable_size(p)),
                             std::memory_order_relaxed) +
      static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  std::ptrdiff_t nPeak = g_nPeakBytes.load(std::memory_order_relaxed);
  while (nLive > nPeak &&
         !g_nPeakBytes.compare_exchange_weak(nPeak, nLive, std::memory_order_relaxed)) {
  }
}

void SubtractLive(void* p) {
  if (p == nullptr) return;
  wexlcalc_test::g_nLiveBytes.fetch_sub(static_cast<std::ptrdiff_t>(malloc_usable_size(p)),
                                        std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t nSize);
void* __libc_calloc(std::size_t nCount, std::size_t nSize);
void* __libc_realloc(void* p, std::size_t nSize);
void __libc_free(void* p);

void* malloc(std::size_t nSize) {
  if (wexlcalc_test::CountAllocation()) return nullptr;
  void* p = __libc_malloc(nSize);
  AddLive(p);
  return p;
}
void* calloc(std::size_t nCount, std::size_t nSize) {
  if (wexlcalc_test::CountAllocation()) return nullptr;
  void* p = __libc_calloc(nCount, nSize);
  AddLive(p);
  return p;
}
void* realloc(void* p, std::size_t nSize) {
  if (wexlcalc_test::CountAllocation()) return nullptr;
  const std::ptrdiff_t nOld = p ? static_cast<std::ptrdiff_t>(malloc_usable_size(p)) : 0;
  void* pNew = __libc_realloc(p, nSize);
  if (pNew != nullptr || nSize == 0) {
    wexlcalc_test::g_nLiveBytes.fetch_sub(nOld, std::memory_order_relaxed);
    AddLive(pNew);
  }
  return pNew;
}
void free(void* p) {
  SubtractLive(p);
  __libc_free(p);
}
}
#endif
