/*
 * Runs the calculator through its COM automation object, as a script host would, and registers or
 * unregisters the server behind it. WexlCalcAutomationMain picks the action from the first
 * argument. For a calculation, RunAutomation starts COM and creates the object from its ProgID,
 * then Calculate finds the methods by name, feeds the tokens in groups and prints the currency
 * result. Errors go to standard error where they occur, and only an exit status travels back up.
 */
#include "tools/wexlcalc_automation.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wexlcalc/com.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/wexl_utl_calc.h"
#include "wexlcalc/zbytestring.h"

namespace {

enum ExitStatus { kSuccess = 0, kFailed = 1, kUsageError = 2 };

constexpr int kArgsPerCall = 7;

int Fail(const char* pszOperation, const std::string& strMessage, HRESULT hr) {
  std::fprintf(stderr, "wexlcalc: %s: %s (0x%08X)\n", pszOperation,
               strMessage.empty() ? "failed" : strMessage.c_str(), static_cast<unsigned>(hr));
  return kFailed;
}

int FailWithCause(const char* pszOperation, HRESULT hr) {
  return Fail(pszOperation, WexlComLastErrorText(), hr);
}

std::string Utf8(BSTR bstr) {
  char* p = ZGetZBstrFromWBstr(bstr, 0);
  // The text is copied so that the library's byte string can be freed here; callers own nothing.
  std::string s(p != nullptr ? p : "", ZBinSysStringByteLen(p));
  ZBinSysFreeString(p);
  return s;
}

// One call by DISPID; an engine error prints its operation and message.
class Caller {
 public:
  explicit Caller(IDispatch* pDispatch) : m_pDispatch(pDispatch) {}

  // The DISPID of a method, found by name as a script host finds it.
  bool Find(const OLECHAR* pszName, DISPID* pDispid) {
    LPOLESTR name = const_cast<LPOLESTR>(pszName);
    const HRESULT hr = m_pDispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, pDispid);
    if (FAILED(hr)) Fail("IDispatch::GetIDsOfNames", Utf8(name), hr);
    return SUCCEEDED(hr);
  }

  // REQUIRES: args in their natural order; they are passed reversed, as the protocol wants.
  bool Invoke(DISPID dispid, std::vector<VARIANT> args, VARIANT* pResult) {
    // For the tokens 8 2 / the array holds "/", "2", "8". The copied VARIANTs share their strings
    // with the caller's, so they are not cleared here.
    std::vector<VARIANT> rgvarg(args.rbegin(), args.rend());
    DISPPARAMS params = {rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
    EXCEPINFO excep = {};
    UINT uArgErr = 0;
    const HRESULT hr = m_pDispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, pResult,
                                           &excep, &uArgErr);
    if (hr == DISP_E_EXCEPTION) {
      std::fprintf(stderr, "wexlcalc: %s: %s\n", Utf8(excep.bstrSource).c_str(),
                   Utf8(excep.bstrDescription).c_str());
    } else if (FAILED(hr)) {
      Fail("IDispatch::Invoke", "", hr);
    }
    // The strings of an EXCEPINFO belong to the caller. It was zeroed above, so unfilled ones are
    // null, which SysFreeString accepts.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return SUCCEEDED(hr);
  }

 private:
  // Borrowed without AddRef: RunAutomation holds the reference and must outlast this object.
  IDispatch* m_pDispatch;
};

int Calculate(IDispatch* pDispatch, int nTokens, char** ppTokens) {
  Caller caller(pDispatch);
  DISPID idCalculate = 0;
  DISPID idResult = 0;
  if (!caller.Find(OLESTR("Calculate"), &idCalculate) ||
      !caller.Find(OLESTR("GetCalcResult"), &idResult)) {
    return kFailed;
  }
  // Ten tokens go out as 7 and then 3; the object keeps its operands between the calls.
  for (int i = 0; i < nTokens; i += kArgsPerCall) {
    std::vector<VARIANT> args;
    for (int j = i; j < nTokens && j < i + kArgsPerCall; ++j) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = ZGetWBstrFromZBstr(ppTokens[j], -1);
      args.push_back(v);
    }
    const bool bOk = caller.Invoke(idCalculate, args, nullptr);
    // Cleared before bOk is tested, so that a failed call frees its strings too.
    for (VARIANT& v : args) VariantClear(&v);
    if (!bOk) return kFailed;
  }
  VARIANT clear;
  VariantInit(&clear);
  clear.vt = VT_BOOL;
  clear.boolVal = VARIANT_TRUE;
  VARIANT result;
  VariantInit(&result);
  if (!caller.Invoke(idResult, {clear}, &result)) return kFailed;
  // cyVal shares its storage with the other value types, so it may be read only when vt says
  // currency.
  if (result.vt != VT_CY) {
    VariantClear(&result);
    return Fail("IWexlUtlCalc::GetCalcResult", "the result is not currency", E_UNEXPECTED);
  }
  std::printf("%s\n", static_cast<const char*>(UtlCurrencyToLnString(result.cyVal)));
  return kSuccess;
}

int RunAutomation(int nTokens, char** ppTokens) {
  if (nTokens == 0) {
    std::fputs("wexlcalc: --automation needs at least one token\n", stderr);
    return kUsageError;
  }
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return FailWithCause("CoInitialize", hr);
  int nStatus = kFailed;
  CLSID clsid;
  IDispatch* pDispatch = nullptr;
  hr = CLSIDFromProgID(OLESTR("WexlCalc.WexlUtlCalc.1"), &clsid);
  if (FAILED(hr)) {
    FailWithCause("CLSIDFromProgID", hr);
  } else if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                          reinterpret_cast<void**>(&pDispatch)))) {
    FailWithCause("CoCreateInstance", hr);
  } else {
    nStatus = Calculate(pDispatch, nTokens, ppTokens);
    // The object must be released before COM is shut down, since its interface pointer is not
    // usable after CoUninitialize.
    pDispatch->Release();
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
  return nStatus;
}

}  // namespace

// Returns -1 when the first argument is none of the three options handled here, which tells the
// caller to treat the command line as its own; otherwise the result is the exit status.
int WexlCalcAutomationMain(int argc, char** argv) {
  if (argc < 2) return -1;
  const char* pszOption = argv[1];
  if (std::strcmp(pszOption, "--automation") == 0) return RunAutomation(argc - 2, argv + 2);
  const bool bRegister = std::strcmp(pszOption, "--register") == 0;
  if (!bRegister && std::strcmp(pszOption, "--unregister") != 0) return -1;
  if (argc > 2) {
    std::fprintf(stderr, "wexlcalc: %s takes no arguments\n", pszOption);
    return kUsageError;
  }
  const HRESULT hr = bRegister ? DllRegisterServer() : DllUnregisterServer();
  if (FAILED(hr)) return FailWithCause(bRegister ? "DllRegisterServer" : "DllUnregisterServer", hr);
  return kSuccess;
}
