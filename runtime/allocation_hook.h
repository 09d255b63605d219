// The test program's own operator new and malloc, which count every allocation and can make
// one fail on demand (runtime/allocation_hook_test.cpp).
#ifndef WEXLCALC_RUNTIME_ALLOCATION_HOOK_H_
#define WEXLCALC_RUNTIME_ALLOCATION_HOOK_H_

#include <cstddef>

namespace wexlcalc_test {

// While not negative, each allocation (operator new, malloc, calloc, realloc) counts it down
// and the one that finds it at 0 fails: operator new throws std::bad_alloc, the C functions
// return NULL. -1 (the start) lets every allocation through. An operator new counts once,
// also for the malloc it makes.
extern long g_nAllocationsLeft;

// Allocations made so far by operator new, malloc, calloc and realloc in this process (one
// operator new may count twice, as it calls malloc). Compare two readings around the code in
// question.
long AllocationCount();

// Bytes of heap blocks now in use (their usable sizes), and the most that were in use at once
// since the last ResetPeakBytes. Compare readings around the code in question.
std::ptrdiff_t LiveBytes();
std::ptrdiff_t PeakBytes();
void ResetPeakBytes();

// False where the hooks cannot see the library's allocations (a Windows DLL has its own heap
// functions; the sanitizers and valgrind bring their own allocator): a test that counts should
// skip itself.
bool AllocationsAreCounted();

}  // namespace wexlcalc_test

#endif  // WEXLCALC_RUNTIME_ALLOCATION_HOOK_H_
