// The test program's own operator new and malloc, which count every allocation and can make
// one fail on demand (calc/allocation_hook_test.cpp).
#ifndef WEXLCALC_CALC_ALLOCATION_HOOK_H_
#define WEXLCALC_CALC_ALLOCATION_HOOK_H_

namespace wexlcalc_test {

// While not negative, each operator new counts it down and the one that finds it at 0 throws
// std::bad_alloc. -1 (the start) lets every allocation through.
extern long g_nAllocationsLeft;

// Allocations made so far by operator new, malloc, calloc and realloc in this process (one
// operator new may count twice, as it calls malloc). Compare two readings around the code in
// question.
long AllocationCount();

// False where the hooks cannot see the library's allocations (a Windows DLL has its own heap
// functions; the sanitizers and valgrind bring their own allocator): a test that counts should
// skip itself.
bool AllocationsAreCounted();

}  // namespace wexlcalc_test

#endif  // WEXLCALC_CALC_ALLOCATION_HOOK_H_
