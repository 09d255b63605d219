// The one way the tests look at a ZErr: run the code, keep what it raised, delete the error.
#ifndef WEXLCALC_RUNTIME_ZERR_TEST_UTIL_H_
#define WEXLCALC_RUNTIME_ZERR_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wexlcalc/zerr.h"

// What a ZErr carried; bThrown is false when nothing was raised.
struct ZErrCaught {
  bool bThrown = false;
  LONG nCode = 0;
  HRESULT hrStatus = S_OK;
  std::string strOperation;
  std::string strMessage;

  // "OPERATION: MESSAGE"
  std::string Text() const { return strOperation + ": " + strMessage; }
};

// Runs f and returns what the ZErr it raises carried (the ZErr is deleted). Any other
// exception passes through.
template <class F>
ZErrCaught CatchZErr(F&& f) {
  ZErrCaught caught;
  try {
    f();
  } catch (ZErr* e) {
    const std::unique_ptr<ZErr> owned(e);
    caught.bThrown = true;
    caught.nCode = e->GetErrorCode();
    caught.hrStatus = e->GetStatus();
    caught.strOperation = e->GetOperation();
    caught.strMessage = e->GetErrorMessage();
  }
  return caught;
}

// "OPERATION: MESSAGE" of the ZErr that f raises, or pszNone when it raises none. A ZErr of
// another code than nCode fails the test.
template <class F>
std::string ZErrTextOf(LONG nCode, F&& f, const char* pszNone = "") {
  const ZErrCaught caught = CatchZErr(f);
  if (!caught.bThrown) return pszNone;
  EXPECT_EQ(caught.nCode, nCode) << caught.strOperation;
  return caught.Text();
}

// f must raise exactly this error: code, operation and message.
template <class F>
void ExpectZErr(F&& f, LONG nCode, const char* pszOperation, const char* pszMessage) {
  const ZErrCaught caught = CatchZErr(f);
  if (!caught.bThrown) {
    ADD_FAILURE() << "no error; expected " << pszOperation << ": " << pszMessage;
    return;
  }
  EXPECT_EQ(caught.nCode, nCode) << caught.Text();
  EXPECT_EQ(caught.strOperation, pszOperation);
  EXPECT_EQ(caught.strMessage, pszMessage);
}

#endif  // WEXLCALC_RUNTIME_ZERR_TEST_UTIL_H_
