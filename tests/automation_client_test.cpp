// A client of the in-process server, on its own as a script host is: it registers a copy of
// the module the way a registration tool does (load it, call DllRegisterServer), then finds
// the class by ProgID in the registry, lets the COM runtime load the module named by
// InprocServer32, calls the object by name through IDispatch, and unloads the module once it
// may be unloaded.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "server/com_test_util.h"
#include "wexlcalc/com.h"
#include "wexlcalc/wexl_utl_calc.h"

// The registered module is a second copy of the library this program links, loaded beside
// it on purpose: AddressSanitizer's check for one definition of each global would refuse it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_odr_violation=0";
}

namespace {

typedef HRESULT (*EntryPoint)(void);

bool IsLoaded(const std::string& strPath) {
  // RTLD_NOLOAD yields a handle only for a module that is already loaded, but it still adds a
  // reference; without the dlclose the question itself would keep the module in memory.
  void* pHandle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (pHandle != nullptr) dlclose(pHandle);
  return pHandle != nullptr;
}

class WexlAutomationClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/wexlcalc-client-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    s_strDir = szTemplate;
    s_strModule = s_strDir + "/WexlCalc.so";
    ASSERT_EQ(std::system(("cp '" WEXLCALC_MODULE_FILE "' '" + s_strModule + "'").c_str()), 0);
    // Must be set before DllRegisterServer runs: the registration then lands in a file of this
    // directory, which LookupFailures reads and rewrites.
    setenv("WEXLCALC_REGISTRY", (s_strDir + "/registry").c_str(), 1);
    ASSERT_EQ(CallEntryPoint("DllRegisterServer"), S_OK) << WexlComLastErrorText();
    // Registering must leave the copy unloaded, or the later IsLoaded checks could not show that
    // the COM runtime loaded it.
    ASSERT_FALSE(IsLoaded(s_strModule));
  }
  static void TearDownTestSuite() {
    // Comes before the variable is unset and the directory removed, because it loads the module
    // copy from there and needs the same registry.
    EXPECT_EQ(CallEntryPoint("DllUnregisterServer"), S_OK);
    unsetenv("WEXLCALC_REGISTRY");
    std::system(("rm -rf '" + s_strDir + "'").c_str());
  }

  // As a registration tool calls the module.
  static HRESULT CallEntryPoint(const char* pszName) {
    void* pHandle = dlopen(s_strModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pHandle == nullptr) return E_FAIL;
    EntryPoint pfn = reinterpret_cast<EntryPoint>(dlsym(pHandle, pszName));
    // The entry point's result is taken before dlclose, which may unmap its code. E_FAIL stands
    // for a module that does not load as well as for a missing entry point.
    const HRESULT hr = pfn != nullptr ? pfn() : E_FAIL;
    dlclose(pHandle);
    return hr;
  }

  static std::string s_strDir;
  static std::string s_strModule;
};

std::string WexlAutomationClientTest::s_strDir;
std::string WexlAutomationClientTest::s_strModule;

DISPID IdOf(IDispatch* pDispatch, const OLECHAR* pszName) {
  LPOLESTR name = const_cast<LPOLESTR>(pszName);
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(pDispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  return id;
}

TEST_F(WexlAutomationClientTest, CreatesByProgIdCallsByNameAndUnloads) {
  // The second pass starts with the module unloaded by the first, so both ProgIDs go through
  // look-up, load and unload.
  for (const OLECHAR* pszProgID :
       {OLESTR("WexlCalc.WexlUtlCalc.1"), OLESTR("WexlCalc.WexlUtlCalc")}) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(pszProgID, &clsid), S_OK) << WexlComLastErrorText();
    EXPECT_EQ(clsid, CLSID_WexlUtlCalc);
    IDispatch* pDispatch = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&pDispatch)),
              S_OK)
        << WexlComLastErrorText();
    EXPECT_TRUE(IsLoaded(s_strModule)) << "the registered copy serves the object";

    const DISPID idCalculate = IdOf(pDispatch, OLESTR("calculate"));
    const DISPID idResult = IdOf(pDispatch, OLESTR("GetCalcResult"));
    ASSERT_EQ(WexlTestInvoke(
                  pDispatch, idCalculate,
                  {COleVariant(OLESTR("12.5")), COleVariant(OLESTR("2")), COleVariant(OLESTR("*"))})
                  .hr,
              S_OK);
    // 1 / 0 fails on purpose between two good calculations: the client must get source and
    // description, and the object must go on working.
    const WexlInvokeResult failed = WexlTestInvoke(
        pDispatch, idCalculate,
        {COleVariant(OLESTR("1")), COleVariant(OLESTR("0")), COleVariant(OLESTR("/"))});
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.strSource, "ZUtlCalc::Divide");
    EXPECT_EQ(failed.strDescription, "Divide by zero.");
    // Repeated after the failure, so that the result read below comes from a calculation made
    // after the exception.
    ASSERT_EQ(WexlTestInvoke(
                  pDispatch, idCalculate,
                  {COleVariant(OLESTR("12.5")), COleVariant(OLESTR("2")), COleVariant(OLESTR("*"))})
                  .hr,
              S_OK);
    const WexlInvokeResult r = WexlTestInvoke(pDispatch, idResult, {COleVariant(LONG{1}, VT_BOOL)});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.result.vt, VT_CY);
    // A currency is an integer in ten-thousandths: 12.5 * 2 = 25, stored as 25 * 10000 = 250000.
    EXPECT_EQ(r.result.cyVal.int64, 250000);

    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(s_strModule)) << "an object lives: the module stays";
    pDispatch->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(s_strModule)) << "nothing is held: the module is unloaded";
  }
}

TEST_F(WexlAutomationClientTest, HeldClassObjectKeepsTheModule) {
  IClassFactory* pFactory = nullptr;
  // No object is created from the factory, so the reference to the factory alone has to keep the
  // module loaded.
  ASSERT_EQ(CoGetClassObject(CLSID_WexlUtlCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&pFactory)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(s_strModule));
  pFactory->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(s_strModule));
}

// One thread creates objects that the class refuses to hand out (made and destroyed inside
// CoCreateInstance) while another frees unused libraries without pause. The module says it
// may be unloaded before its class object is handed out and while its last Release runs; it
// is never unloaded under the runtime's own call, which once crashed or found no class.
TEST_F(WexlAutomationClientTest, FreeingLibrariesNeverUnloadsUnderACall) {
  std::atomic<bool> bDone{false};
  std::thread freer([&] {
    while (!bDone) CoFreeUnusedLibraries();
  });
  int nWrong = 0;
  HRESULT hrWrong = S_OK;
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < tEnd; ++i) {
    void* pv = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_WexlUtlCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &pv);
    if (hr != E_NOINTERFACE && nWrong++ == 0) hrWrong = hr;
  }
  bDone = true;
  freer.join();
  EXPECT_EQ(nWrong, 0) << std::hex << hrWrong;
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(s_strModule));
}

TEST_F(WexlAutomationClientTest, LookupFailures) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(OLESTR("WexlCalc.Nothing"), &clsid), CO_E_CLASSSTRING);
  EXPECT_NE(std::string(WexlComLastErrorText()).find("\"WexlCalc.Nothing\" is not registered"),
            std::string::npos);

  void* pv = nullptr;
  // An interface identifier stands in for a class that nobody registered.
  EXPECT_EQ(CoCreateInstance(IID_IWexlUtlCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
            REGDB_E_CLASSNOTREG);
  // This class is registered, but as an in-process server, so asking for a local server must find
  // nothing.
  EXPECT_EQ(CoCreateInstance(CLSID_WexlUtlCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &pv),
            REGDB_E_CLASSNOTREG);

  // A class whose module is gone.
  const std::string strRegistry = s_strDir + "/registry";
  // The whole text is read before anything is written, and strText keeps it for the restore at the
  // end.
  std::ifstream in(strRegistry);
  std::ostringstream text;
  text << in.rdbuf();
  std::string strText = text.str();
  const size_t nAt = strText.find(s_strModule);
  ASSERT_NE(nAt, std::string::npos);
  std::string strBroken = strText;
  strBroken.replace(nAt, s_strModule.size(), s_strDir + "/missing.so");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before CoCreateInstance looks the class up.
  std::ofstream(strRegistry) << strBroken;
  EXPECT_EQ(CoCreateInstance(CLSID_WexlUtlCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
            CO_E_DLLNOTFOUND);
  EXPECT_NE(std::string(WexlComLastErrorText()).find("missing.so"), std::string::npos);
  // Puts the registration back for the other tests and for DllUnregisterServer in the teardown.
  std::ofstream(strRegistry) << strText;
  // pv began as null, and none of the failed creations may have stored a pointer in it.
  EXPECT_EQ(pv, nullptr);
}

}  // namespace
