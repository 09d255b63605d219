// Helpers of the calculator tests.
#ifndef WEXLCALC_CALC_CALC_TEST_UTIL_H_
#define WEXLCALC_CALC_CALC_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/zerr_test_util.h"
#include "wexlcalc/utl_calc.h"
#include "wexlcalc/zerr.h"

// Runs f; returns "OPERATION: MESSAGE" of the ZErr it throws, or "" if none. Every calculator
// error carries ZErr::kCalcError; another code fails the test.
template <class F>
std::string ErrorOf(F&& f) {
  return ZErrTextOf(ZErr::kCalcError, f);
}

// Feeds the tokens to the engine as VT_BSTR strings, seven per Calc call.
inline void Feed(ZUtlCalc& calc, const std::vector<const char*>& tokens) {
  for (size_t i = 0; i < tokens.size(); i += 7) {
    COleVariant args[7];
    COleVariant* p[7] = {};
    for (size_t j = 0; j < 7 && i + j < tokens.size(); ++j) {
      args[j] = COleVariant(tokens[i + j]);
      p[j] = &args[j];
    }
    calc.Calc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  }
}

// DiagInfo(0, 0) after the tokens, or "OPERATION: MESSAGE" of the error they raise.
inline std::string Evaluate(const std::vector<const char*>& tokens, LONG nPrecision = 42,
                            LONG nScale = 10) {
  ZUtlCalc calc(nPrecision, nScale);
  std::string error = ErrorOf([&] { Feed(calc, tokens); });
  return error.empty() ? std::string(calc.DiagInfo(0, 0)) : error;
}

#endif  // WEXLCALC_CALC_CALC_TEST_UTIL_H_
