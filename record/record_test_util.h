// Test helpers for the record tests.
#ifndef WEXLCALC_RECORD_RECORD_TEST_UTIL_H_
#define WEXLCALC_RECORD_RECORD_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "runtime/zerr_test_util.h"
#include "wexlcalc/zerr.h"

// "operation: message" of the record error that f raises, or "no error". A ZErr of another
// code than ZErr::kRecordError fails the test.
template <class F>
std::string RecordErrorOf(F&& f) {
  return ZErrTextOf(ZErr::kRecordError, f, "no error");
}

constexpr const char* kIllegalAccessError = "ZUtlRecord::GetCellIndex: Illegal access";

#endif  // WEXLCALC_RECORD_RECORD_TEST_UTIL_H_
