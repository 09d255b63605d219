// The calculator's arithmetic works in the numbers' own digit arrays: no operation asks the
// heap for anything, on any path that succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/allocation_hook.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"

namespace {

using wexlcalc_test::AllocationCount;

// An escape the optimiser cannot see through, so the calls below stay real.
void* (*volatile g_pMalloc)(std::size_t) = std::malloc;

TEST(NumericArithmeticTest, AllocatesNothing) {
  if (!wexlcalc_test::AllocationsAreCounted()) {
    GTEST_SKIP() << "the library's allocations cannot be counted here";
  }
  // The hooks see the allocations they should, or a count of 0 below would prove nothing.
  long nBefore = AllocationCount();
  void* p = g_pMalloc(16);
  std::free(p);
  ASSERT_GT(AllocationCount(), nBefore);
  nBefore = AllocationCount();
  SysFreeString(SysAllocString(OLESTR("inside the library")));
  ASSERT_GT(AllocationCount(), nBefore);

  const char* const kOperands[][2] = {
      {"12345.6789", "0.1234567891"},
      {"98765432109876543210.5", "12345.6789"},
      {"-7", "2"},
      {"0.0000000005", "-0.1"},
      {"3", "5"},
      {"0", "-5"},
      {"1", "3"},
  };
  for (const auto& operands : kOperands) {
    const ZNumericString a(operands[0], 42, 10);
    const ZNumericString b(operands[1], 42, 10);
    const auto count = [&](const char* pszWhat, auto op) {
      ZNumericString x = a;
      ZNumericString y = b;
      const long nStart = AllocationCount();
      op(x, y);
      EXPECT_EQ(AllocationCount() - nStart, 0)
          << pszWhat << " of " << operands[0] << ", " << operands[1];
    };
    count("AddSubtract +", [](ZNumericString& x, ZNumericString& y) { x.AddSubtract(&y, FALSE); });
    count("AddSubtract -", [](ZNumericString& x, ZNumericString& y) { x.AddSubtract(&y, TRUE); });
    count("Multiply", [](ZNumericString& x, ZNumericString& y) { x.Multiply(&y); });
    count("Divide", [](ZNumericString& x, ZNumericString& y) { x.Divide(&y); });
    count("LeftShift", [](ZNumericString& x, ZNumericString&) { x.LeftShift(1, 42); });
    count("RightShift", [](ZNumericString& x, ZNumericString&) { x.RightShift(3, 42); });
  }
}

}  // namespace
