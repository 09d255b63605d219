// <wexlcalc/wexlcalc.hpp> with every allocation failed in turn: Evaluate and Call end in the
// right answer, a wexl::Error or std::bad_alloc, and leak nothing, also when the ZErr is
// turned into a wexl::Error while memory runs out.
#include <gtest/gtest.h>

#include <string>

#include "runtime/allocation_hook.h"
#include "tests/faults/fault_test_util.h"
#include "wexlcalc/wexlcalc.hpp"

namespace {

// evaluate() under the n-th allocation failing, for n = 0, 1, ... until nothing fails: each
// outcome is the one without failures or "bad_alloc", and the heap is as before.
template <class Fn>
void FailEachAllocation(const char* pszWhat, Fn&& evaluate) {
  const std::string strWant = evaluate();
  for (long n = 0;; ++n) {
    const std::ptrdiff_t nBefore = wexlcalc_test::LiveBytes();
    bool bFired = false;
    {
      wexlcalc_test::g_nAllocationsLeft = n;
      std::string strGot;
      try {
        strGot = evaluate();
      } catch (const std::bad_alloc&) {
        strGot = "bad_alloc";
      }
      bFired = wexlcalc_test::g_nAllocationsLeft < 0;
      wexlcalc_test::g_nAllocationsLeft = -1;
      if (bFired) {
        EXPECT_TRUE(strGot == strWant || strGot == "bad_alloc")
            << pszWhat << ", allocation " << n << ": " << strGot;
      } else {
        EXPECT_EQ(strGot, strWant) << pszWhat;
        EXPECT_GT(n, 0) << pszWhat;
      }
    }
    ASSERT_EQ(wexlcalc_test::LiveBytes() - nBefore, 0) << pszWhat << ": allocation " << n;
    if (!bFired) return;
    ASSERT_LT(n, 100000) << pszWhat;
  }
}

std::string Answer(const char* pszRpn) {
  try {
    return wexl::Evaluate(pszRpn);
  } catch (const wexl::Error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(CompanionAllocationFailureTest, EvaluateAndErrors) {
  WEXL_SKIP_UNLESS_COUNTED();
  FailEachAllocation("a result", [] { return Answer("1 2 3 4 5 6 7 8 + + + + + + + 3 /"); });
  FailEachAllocation("an engine error", [] { return Answer("1 2 3 4 5 6 7 8 0 /"); });
  FailEachAllocation("a parse error", [] { return Answer("12.5 2x"); });
  FailEachAllocation("Call of a raised ZErr", [] {
    try {
      wexl::Call([] { ZThrowError(ZErr::kRecordError, "Op::Name", "It broke."); });
    } catch (const wexl::Error& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  });
}

}  // namespace
