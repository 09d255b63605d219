// Replaces the global operator new, and on glibc malloc, calloc and realloc, for the whole test
// program: the library's calls land here too, since the program's definitions come first.
// Every request goes on to the standard function found behind this one, so the standard delete
// and free match it, also where a leak checker replaces them.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "calc/allocation_hook.h"

#if !defined(_WIN32)
#include <dlfcn.h>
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
}  // namespace

long AllocationCount() { return g_nAllocations.load(std::memory_order_relaxed); }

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
  wexlcalc_test::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  long& nLeft = wexlcalc_test::g_nAllocationsLeft;
  if (nLeft >= 0 && nLeft-- == 0) throw std::bad_alloc();
  if (pNext == nullptr) throw std::bad_alloc();
  return pNext(nSize);
}
#endif

// glibc's allocator stays reachable under its own names; free needs no hook.
#if defined(__GLIBC__) && !defined(WEXLCALC_TEST_SANITIZED)
extern "C" {
void* __libc_malloc(std::size_t nSize);
void* __libc_calloc(std::size_t nCount, std::size_t nSize);
void* __libc_realloc(void* p, std::size_t nSize);

void* malloc(std::size_t nSize) {
  wexlcalc_test::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(nSize);
}
void* calloc(std::size_t nCount, std::size_t nSize) {
  wexlcalc_test::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(nCount, nSize);
}
void* realloc(void* p, std::size_t nSize) {
  wexlcalc_test::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, nSize);
}
}
#endif
