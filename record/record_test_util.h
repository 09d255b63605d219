// Test helpers for the record tests.
#ifndef WEXLCALC_RECORD_RECORD_TEST_UTIL_H_
#define WEXLCALC_RECORD_RECORD_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "wexlcalc/zerr.h"

// "operation: message" of the record error that f raises, or "no error". A ZErr of another
// code than the record errors' 145752269 (0x08B000CD) fails the test.
template <class F>
std::string RecordErrorOf(F f) {
  try {
    f();
  } catch (ZErr* e) {
    EXPECT_EQ(e->GetErrorCode(), 145752269);
    std::string text = std::string(e->GetOperation()) + ": " + e->GetErrorMessage();
    delete e;
    return text;
  }
  return "no error";
}

constexpr const char* kIllegalAccessError = "ZUtlRecord::GetCellIndex: Illegal access";

#endif  // WEXLCALC_RECORD_RECORD_TEST_UTIL_H_
