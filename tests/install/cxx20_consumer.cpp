// A consumer in C++20: the package states C++17 as its minimum and must not hold a newer
// standard back (a forced -std=c++17 would hide std::span).
#include <wexlcalc/wexlcalc.hpp>

#include <span>

static_assert(__cplusplus >= 202002L, "the consumer's own standard applies");

int main() {
  const LONG values[] = {ZErr::kCalcError, ZErr::kRecordError};
  const std::span<const LONG> span(values);
  return span.size() == 2 && wexl::Evaluate("1 1 +") == "2.0" ? 0 : 1;
}
