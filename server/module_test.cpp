/*
 * Drives the in-process server as a COM client does, from DllGetClassObject through the class
 * factory to the calculator object, and checks after the steps whether DllCanUnloadNow would let
 * the module go. The tests share one process-wide module, so its lock count and its cached factory
 * carry over from one test to the next. A test therefore has to give back each reference and
 * server lock it takes, or the unload checks of a later one fail. Outer stands in for a client
 * object that aggregates the calculator.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/com_test_util.h"
#include "wexlcalc/com.h"
#include "wexlcalc/wexl_utl_calc.h"

namespace {

COleVariant I4(LONG n) { return COleVariant(n); }

// The caller owns the returned reference, which keeps the module locked until it is released. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
IClassFactory* ClassFactory() {
  IClassFactory* pFactory = nullptr;
  EXPECT_EQ(
      DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)),
      S_OK);
  return pFactory;
}

// An outer object that aggregates the calculator: it holds the inner unknown and answers
// IWexlUtlCalc and IDispatch from it, everything else itself.
class Outer final : public IUnknown {
 public:
  // Asks for IUnknown because creation inside an aggregate refuses any other interface; what comes
  // back is the inner object's non-delegating unknown. The factory can go at once, as the inner
  // object holds its own lock on the module.
  HRESULT Init() {
    IClassFactory* pFactory = ClassFactory();
    const HRESULT hr =
        pFactory->CreateInstance(this, IID_IUnknown, reinterpret_cast<void**>(&m_pInner));
    pFactory->Release();
    return hr;
  }
  // Drops the reference that keeps the inner object alive. Call it only after the interfaces
  // obtained through this object are released: they point into the inner object, though their
  // counts are kept here.
  void ReleaseInner() {
    if (m_pInner != nullptr) m_pInner->Release();
    m_pInner = nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // No AddRef here: the inner object adds the reference to the interface it hands out, and that
    // interface delegates it back to m_nRef.
    if (riid == IID_IWexlUtlCalc || riid == IID_IDispatch)
      return m_pInner->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
  // Never deletes, since the tests keep this object on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return --m_nRef; }

  // Starts at 1 for the test's own reference, so a value of 1 means that nobody else holds the
  // object.
  ULONG m_nRef = 1;
  IUnknown* m_pInner = nullptr;
};

TEST(WexlServerTest, ClassObjectIsCachedAndServesOnlyItsClass) {
  IClassFactory* pFirst = ClassFactory();
  IClassFactory* pSecond = ClassFactory();
  EXPECT_EQ(pFirst, pSecond);
  IUnknown* pUnknown = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_WexlUtlCalc, IID_IUnknown, reinterpret_cast<void**>(&pUnknown)),
            S_OK);
  EXPECT_EQ(pUnknown, static_cast<IUnknown*>(pFirst));
  pUnknown->Release();
  pFirst->Release();
  pSecond->Release();

  // A non-null start value, so that the null check below proves the failed call cleared the
  // pointer.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(IID_IWexlUtlCalc, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_WexlUtlCalc, IID_IDispatch, &pv), E_NOINTERFACE);
  EXPECT_EQ(DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory, nullptr), E_POINTER);
  // The factory is still cached here; the module's own reference to it does not count as a lock.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The lock count counts living objects, server locks and held class objects.
TEST(WexlServerTest, CanUnloadOnlyWhenNothingIsHeld) {
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  IClassFactory* pFactory = ClassFactory();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a class object is held";
  IDispatch* pFirst = nullptr;
  IDispatch* pSecond = nullptr;
  ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pFirst)),
            S_OK);
  ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pSecond)),
            S_OK);
  EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
  // Four locks are held before this line: the factory reference, two objects and the server lock.
  // The releases take them away one kind at a time, so each check below has a single reason left.
  pFactory->Release();
  pFirst->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object lives";
  pSecond->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the server is locked";
  // A server lock belongs to the module, not to the pointer it was taken through, so a newly
  // fetched reference can give it back.
  pFactory = ClassFactory();
  EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
  pFactory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// A client that unlocks or releases once too often breaks nothing: the lock count keeps
// what the module holds, and the cached class object stays.
TEST(WexlServerTest, UnbalancedClientsCannotUnloadOrFreeTheModule) {
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  IClassFactory* pFactory = ClassFactory();
  IDispatch* pObject = nullptr;
  ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pObject)),
            S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object lives";
  // The 1 that remains is the module's cached reference. This call returns the client's only one;
  // the next two are the excess and must leave both the count and the factory alone.
  EXPECT_EQ(pFactory->Release(), 1u);
  EXPECT_EQ(pFactory->Release(), 1u) << "the module's own reference is not the client's";
  EXPECT_EQ(pFactory->Release(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object lives";

  // The same factory, alive and counting; locks taken after the excess still count.
  IClassFactory* pAgain = ClassFactory();
  ASSERT_EQ(pAgain, pFactory);
  EXPECT_EQ(pAgain->LockServer(TRUE), S_OK);
  pObject->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a class object is held and the server is locked";
  IDispatch* pSecond = nullptr;
  ASSERT_EQ(pAgain->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pSecond)),
            S_OK);
  EXPECT_EQ(WexlTestInvoke(pSecond, 1, {I4(4), I4(5), COleVariant(OLESTR("+"))}).hr, S_OK);
  pSecond->Release();
  EXPECT_EQ(pAgain->Release(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the server is locked";
  EXPECT_EQ(pAgain->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(pAgain->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  // Had the excess unlock taken the lock count to -1, this new reference would only bring it back
  // to 0 and the module would look unloadable while in use.
  pAgain = ClassFactory();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an unlock without a lock left no debt behind";
  pAgain->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The same on many threads at once, balanced and unbalanced clients mixed: at no moment may
// the module be unloaded while an object lives.
TEST(WexlServerTest, UnbalancedClientsOnManyThreads) {
  IClassFactory* pFactory = ClassFactory();
  IDispatch* pObject = nullptr;
  ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pObject)),
            S_OK);
  // From here pObject alone guarantees a lock count of at least 1, so an S_OK from DllCanUnloadNow
  // in any thread is an error.
  pFactory->Release();
  std::atomic<int> nUnloadable{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        IClassFactory* p = nullptr;
        if (DllGetClassObject(CLSID_WexlUtlCalc, IID_IClassFactory, reinterpret_cast<void**>(&p)) !=
            S_OK) {
          ++nUnloadable;
          return;
        }
        p->LockServer(TRUE);
        p->AddRef();
        if (t % 2 == 0) {  // an unbalanced client
          // Server locks are one shared count, so this extra unlock may use up another thread's
          // lock; that thread's own unlock then finds nothing and is ignored.
          p->LockServer(FALSE);
          p->Release();
        }
        p->LockServer(FALSE);
        p->Release();
        p->Release();
        if (DllCanUnloadNow() == S_OK) ++nUnloadable;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(nUnloadable.load(), 0);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object lives";
  pObject->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(WexlServerTest, RefusedCreationLeavesNothing) {
  IClassFactory* pFactory = ClassFactory();
  Outer outer;
  void* pv = reinterpret_cast<void*>(1);
  // The object is created before it refuses the interface, so it must also be destroyed again; the
  // unload check at the end would show a leftover.
  EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IClassFactory, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(pFactory->CreateInstance(&outer, IID_IDispatch, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pFactory->CreateInstance(&outer, IID_IWexlUtlCalc, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
  EXPECT_EQ(outer.m_nRef, 1u);
  pFactory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(WexlServerTest, Aggregation) {
  Outer outer;
  ASSERT_EQ(outer.Init(), S_OK);
  ASSERT_NE(outer.m_pInner, nullptr);
  EXPECT_EQ(outer.m_nRef, 1u) << "the inner object holds no reference on the outer one";
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

  // The inner interfaces delegate their IUnknown to the outer object.
  IWexlUtlCalc* pCalc = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK);
  // The new interface's reference is counted on the outer object: 1 + 1 = 2.
  EXPECT_EQ(outer.m_nRef, 2u);
  IUnknown* pIdentity = nullptr;
  ASSERT_EQ(pCalc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)), S_OK);
  EXPECT_EQ(pIdentity, static_cast<IUnknown*>(&outer));
  pIdentity->Release();
  void* pv = nullptr;
  // The request is delegated to the outer object, which does not forward this interface and
  // refuses it itself.
  EXPECT_EQ(pCalc->QueryInterface(IID_IClassFactory, &pv), E_NOINTERFACE);

  // The inner unknown answers its own interfaces, and itself for IUnknown.
  IUnknown* pInnerAgain = nullptr;
  ASSERT_EQ(outer.m_pInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pInnerAgain)),
            S_OK);
  EXPECT_EQ(pInnerAgain, outer.m_pInner);
  // This reference was counted by the inner object, not by the outer one; left in place, it would
  // keep the inner object alive past ReleaseInner.
  pInnerAgain->Release();

  // It calculates as a stand-alone object does.
  IDispatch* pDispatch = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch)), S_OK);
  EXPECT_EQ(WexlTestInvoke(pDispatch, 1, {I4(2), I4(3), COleVariant(OLESTR("*"))}).hr, S_OK);
  const WexlInvokeResult r = WexlTestInvoke(pDispatch, 2, {COleVariant(LONG{1}, VT_BOOL)});
  // Currency values are integers scaled by 10,000, so the product 2 * 3 = 6 reads as 60000. The
  // second call passes no operands: the object kept the result of the first.
  EXPECT_EQ(r.result.cyVal.int64, 60000);
  pDispatch->Release();
  pCalc->Release();
  EXPECT_EQ(outer.m_nRef, 1u);

  outer.ReleaseInner();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
