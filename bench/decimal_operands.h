// The decimal operands and operations measured by the timing benchmarks and the instruction
// rows alike: numbers of 42 digits with ten fraction digits.
#ifndef WEXLCALC_BENCH_DECIMAL_OPERANDS_H_
#define WEXLCALC_BENCH_DECIMAL_OPERANDS_H_

#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"

namespace wexlcalc_bench {

constexpr int kDecimalPrecision = 42;
constexpr int kDecimalScale = 10;

// Each pair's product and quotient fits 42 digits (and the timing peer's 160 bits).
inline constexpr char kDecimalSmallA[] = "12345.6789";
inline constexpr char kDecimalSmallB[] = "0.1234567891";
inline constexpr char kDecimalLarge[] = "98765432109876543210.5";

inline ZNumericString ParseDecimal(const char* pszText) {
  return ZNumericString(pszText, kDecimalPrecision, kDecimalScale);
}

enum class DecimalOp { kAdd, kSubtract, kMultiply, kDivide };

// x = x op y. The operation consumes both operands (the right one is compacted), so a
// caller repeating it starts each round from fresh copies, as the calculator's stack would
// hold them.
inline void ApplyDecimal(ZNumericString& x, ZNumericString& y, DecimalOp op) {
  switch (op) {
    case DecimalOp::kAdd:
      x.AddSubtract(&y, FALSE);
      break;
    case DecimalOp::kSubtract:
      x.AddSubtract(&y, TRUE);
      break;
    case DecimalOp::kMultiply:
      x.Multiply(&y);
      break;
    case DecimalOp::kDivide:
      x.Divide(&y);
      break;
  }
}

}  // namespace wexlcalc_bench

#endif  // WEXLCALC_BENCH_DECIMAL_OPERANDS_H_
