/*
 * Checks that the type information of the module's interface is loaded once, shared by callers and
 * threads, and loaded afresh after a release. The tests share one process-wide pointer, so they
 * must pass whether or not an earlier test left it filled.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/module_platform.h"
#include "server/win32/type_info_holder.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

ITypeInfo* Held() {
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(WexlHeldTypeInfo(&pInfo), S_OK);
  return pInfo;
}

TEST(WexlTypeInfoHolderTest, LoadsOnceAndServesEveryCaller) {
  ITypeInfo* pHeld = Held();
  ASSERT_NE(pHeld, nullptr);
  EXPECT_EQ(Held(), pHeld);
  ITypeInfo* pCounted = nullptr;
  ASSERT_EQ(WexlLoadTypeInfo(IID_IWexlUtlCalc, &pCounted), S_OK);
  EXPECT_EQ(pCounted, pHeld) << "GetTypeInfo hands out the held one, with a reference";
  pCounted->Release();
  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(pHeld->GetTypeAttr(&pAttr), S_OK) << "still alive after the caller's release";
  EXPECT_EQ(pAttr->guid, IID_IWexlUtlCalc);
  pHeld->ReleaseTypeAttr(pAttr);
}

TEST(WexlTypeInfoHolderTest, ReleasedAtTheModulesEndAndLoadedAgainAfter) {
  // Fills the holder, so that the first release below has something to give back.
  Held();
  WexlReleaseTypeInfo();
  WexlReleaseTypeInfo();  // a second stop finds nothing to release
  ITypeInfo* pAgain = Held();
  ASSERT_NE(pAgain, nullptr);
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(OLESTR("GetCalcResult"));
  EXPECT_EQ(pAgain->GetIDsOfNames(&name, 1, &id), S_OK);
  EXPECT_EQ(id, 2);
}

TEST(WexlTypeInfoHolderTest, ThreadsThatLoadAtOnceShareOne) {
  // Empties the holder, so that the threads can race to load and store their own.
  WexlReleaseTypeInfo();
  constexpr int kThreads = 8;
  std::vector<ITypeInfo*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] {
      ITypeInfo* pInfo = nullptr;
      // A thread writes only the element of its own index and the vector is not resized meanwhile,
      // so no lock is needed; the elements are read after the joins.
      if (SUCCEEDED(WexlHeldTypeInfo(&pInfo))) seen[i] = pInfo;
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (ITypeInfo* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(Held(), seen[0]);
}

TEST(WexlTypeInfoHolderTest, OtherInterfacesAreLoadedEachTime) {
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(WexlLoadTypeInfo(IID_IDispatch, &pInfo), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(pInfo, nullptr);
}

}  // namespace
