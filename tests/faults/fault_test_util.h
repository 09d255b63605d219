// Helpers of the fault tests: heap measurement, image building, error classification.
#ifndef WEXLCALC_TESTS_FAULTS_FAULT_TEST_UTIL_H_
#define WEXLCALC_TESTS_FAULTS_FAULT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "runtime/allocation_hook.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zerr.h"

namespace wexlcalc_fault {

#define WEXL_SKIP_UNLESS_COUNTED()                                      \
  if (!wexlcalc_test::AllocationsAreCounted()) {                        \
    GTEST_SKIP() << "the library's allocations cannot be counted here"; \
  }

// The most heap that fn had in use at once beyond what was in use before it.
template <class Fn>
std::ptrdiff_t PeakHeapOf(Fn&& fn) {
  const std::ptrdiff_t nBase = wexlcalc_test::LiveBytes();
  wexlcalc_test::ResetPeakBytes();
  fn();
  return wexlcalc_test::PeakBytes() - nBase;
}

// How a call ended: "ok", "bad_alloc", "ZErr", or "other" (which no test accepts).
template <class Fn>
std::string OutcomeOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (ZErr* e) {
    delete e;
    return "ZErr";
  } catch (...) {
    return "other";
  }
  return "ok";
}

// A result set image long field: 8 letters, 4 bits each from the top.
inline std::string LongField(int32_t nValue) {
  std::string text;
  const uint32_t u = static_cast<uint32_t>(nValue);
  for (int nShift = 28; nShift >= 0; nShift -= 4)
    text += static_cast<char>('A' + ((u >> nShift) & 0xF));
  return text;
}

// A runtime byte string holding exactly the bytes of image.
class ByteString {
 public:
  explicit ByteString(const std::string& image)
      : m_p(ZBinSysAllocStringByteLen(image.data(), static_cast<UINT>(image.size()))) {}
  ~ByteString() { ZBinSysFreeString(m_p); }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  char* get() const { return m_p; }

 private:
  char* m_p;
};

}  // namespace wexlcalc_fault

#endif  // WEXLCALC_TESTS_FAULTS_FAULT_TEST_UTIL_H_
