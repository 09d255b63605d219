// A native host of the registered DLL: creates the calculator by ProgID, calls it by name
// through IDispatch (which loads and holds the type information), lets COM unload the module
// once nothing is held, and does it all again on the reloaded module; then, with a thread
// locale other than the user's default, checks that numbers and texts are read in the
// thread's. Run by scripts/test-windows-server after regsvr32, in en-US and de-DE; the last
// line is HOST-CLIENT-OK only when every check passed. It links nothing of the library: a
// program that imports from the DLL would keep it loaded.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "host_check.h"

namespace {

bool ModuleLoaded() { return GetModuleHandleW(L"WexlCalc.dll") != nullptr; }

DISPID IdOf(IDispatch* pDispatch, const wchar_t* pszName) {
  LPOLESTR name = const_cast<LPOLESTR>(pszName);
  DISPID id = DISPID_UNKNOWN;
  Check(pDispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) == S_OK,
        "GetIDsOfNames");
  return id;
}

// Calls the method with args in the client's order (reversed into rgvarg).
HRESULT Call(IDispatch* pDispatch, DISPID id, VARIANT* rgArgs, UINT cArgs, VARIANT* pResult) {
  VARIANT rgvarg[8];
  for (UINT i = 0; i < cArgs; ++i) rgvarg[i] = rgArgs[cArgs - 1 - i];
  DISPPARAMS params = {rgvarg, nullptr, cArgs, 0};
  return pDispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, pResult,
                           nullptr, nullptr);
}

// Calculate(a, b, op), then GetCalcResult(True) in currency units; -1 when a call failed.
LONGLONG Calculate(IDispatch* pDispatch, VARIANT a, VARIANT b, const wchar_t* pszOp) {
  VARIANT args[3] = {a, b, Text(pszOp)};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Call(pDispatch, IdOf(pDispatch, L"Calculate"), args, 3, &result);
  for (VARIANT& v : args) VariantClear(&v);
  VariantClear(&result);
  if (FAILED(hr)) return -1;
  VARIANT clear = Bool(true);
  hr = Call(pDispatch, IdOf(pDispatch, L"GetCalcResult"), &clear, 1, &result);
  return SUCCEEDED(hr) && result.vt == VT_CY ? result.cyVal.int64 : -1;
}

// The thread takes whichever of en-US and de-DE the user's default is not.
void ThreadLocaleOverUserLocale() {
  const bool bGerman = (GetUserDefaultLCID() & 0xFFFF) != 1031;
  if (!SetThreadLocale(bGerman ? 1031 : 1033)) {
    Check(false, "SetThreadLocale");
    return;
  }
  IDispatch* pDispatch = nullptr;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"WexlCalc.WexlUtlCalc.1", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&pDispatch)))) {
    Check(false, "CoCreateInstance");
    return;
  }
  Check(Calculate(pDispatch, Number(1.5), Text(L"2"), L"*") == 30000,
        "the double 1.5 in the thread's locale");
  Check(Calculate(pDispatch, Text(bGerman ? L"12,5" : L"12.5"), Text(L"2"), L"*") == 250000,
        "a text with the thread's separator");
  Check(Calculate(pDispatch, Text(bGerman ? L"1.000,5" : L"1,000.5"), Text(L"2"), L"*") == 20010000,
        "a text with the thread's grouping");
  pDispatch->Release();
}

// What doc/automation-server.md promises of IDispatch, from a careless or hostile client: the
// object answers itself, before the system's type information sees the call.
void DispatchPromises() {
  CLSID clsid;
  IDispatch* pDispatch = nullptr;
  if (FAILED(CLSIDFromProgID(L"WexlCalc.WexlUtlCalc.1", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&pDispatch)))) {
    Check(false, "CoCreateInstance");
    return;
  }
  LPOLESTR name = const_cast<LPOLESTR>(L"Calculate");
  DISPID id = 0;
  Check(pDispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id) == E_INVALIDARG,
        "GetIDsOfNames without names");
  Check(pDispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr) == E_INVALIDARG,
        "GetIDsOfNames without rgDispId");
  Check(pDispatch->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr) == S_OK,
        "GetIDsOfNames of no names");
  for (const wchar_t* psz : {L"QueryInterface", L"Invoke"}) {
    LPOLESTR member = const_cast<LPOLESTR>(psz);
    Check(pDispatch->GetIDsOfNames(IID_NULL, &member, 1, 0, &id) == DISP_E_UNKNOWNNAME &&
              id == DISPID_UNKNOWN,
          "IDispatch's own members are unknown names");
  }

  VARIANT rgvarg[8];
  for (VARIANT& v : rgvarg) {
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 1;
  }
  const auto invoke = [&](UINT cArgs, DISPID* rgNamed, UINT cNamed, EXCEPINFO* pExcep) {
    DISPPARAMS params = {rgvarg, rgNamed, cArgs, cNamed};
    return pDispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, pExcep, nullptr);
  };
  Check(invoke(2, nullptr, 1, nullptr) == E_INVALIDARG, "named arguments without their array");
  Check(invoke(0xFFFFFFFFu, nullptr, 0, nullptr) == DISP_E_BADPARAMCOUNT, "cArgs 0xFFFFFFFF");
  Check(invoke(8, nullptr, 0, nullptr) == DISP_E_BADPARAMCOUNT, "eight arguments to Calculate");
  for (DISPID named : {DISPID(7), DISPID(-1), DISPID(DISPID_PROPERTYPUT)}) {
    Check(invoke(2, &named, 1, nullptr) == DISP_E_PARAMNOTFOUND, "a named argument of no P");
  }
  DISPID twice[2] = {1, 1};
  Check(invoke(3, twice, 2, nullptr) == DISP_E_PARAMNOTFOUND, "a named argument twice");
  DISPID second = 1;
  Check(invoke(1, &second, 1, nullptr) == DISP_E_PARAMNOTOPTIONAL, "P1 left out");
  rgvarg[0].vt = VT_VOID;
  Check(invoke(1, nullptr, 0, nullptr) == DISP_E_BADVARTYPE, "an argument of no VARIANT type");
  // An argument that does not convert is the engine's error, its own HRESULT without an
  // EXCEPINFO.
  rgvarg[0].vt = VT_BYREF | VT_I4;
  rgvarg[0].plVal = nullptr;
  Check(invoke(1, nullptr, 0, nullptr) == static_cast<HRESULT>(0x800402C9),
        "a reference to nothing without an EXCEPINFO");
  EXCEPINFO excep = {};
  Check(invoke(1, nullptr, 0, &excep) == DISP_E_EXCEPTION &&
            excep.scode == static_cast<HRESULT>(0x800402C9) && excep.bstrDescription != nullptr &&
            lstrcmpW(excep.bstrDescription, L"Input Value") == 0,
        "a reference to nothing with an EXCEPINFO");
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  pDispatch->Release();
}

void OneLife() {
  CLSID clsid;
  Check(CLSIDFromProgID(L"WexlCalc.WexlUtlCalc.1", &clsid) == S_OK, "CLSIDFromProgID");
  IDispatch* pDispatch = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&pDispatch)))) {
    Check(false, "CoCreateInstance");
    return;
  }
  Check(ModuleLoaded(), "the module is loaded while the object lives");

  VARIANT args[3];
  for (VARIANT& v : args) VariantInit(&v);
  args[0].vt = VT_I4;
  args[0].lVal = 2;
  args[1].vt = VT_I4;
  args[1].lVal = 3;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = SysAllocString(L"+");
  VARIANT result;
  VariantInit(&result);
  Check(Call(pDispatch, IdOf(pDispatch, L"Calculate"), args, 3, &result) == S_OK, "Calculate");
  VariantClear(&result);
  VariantClear(&args[2]);
  VARIANT clear = Bool(true);
  Check(Call(pDispatch, IdOf(pDispatch, L"GetCalcResult"), &clear, 1, &result) == S_OK &&
            result.vt == VT_CY && result.cyVal.int64 == 50000,
        "GetCalcResult gives the currency 5");

  ITypeInfo* pInfo = nullptr;
  Check(pDispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &pInfo) == S_OK && pInfo != nullptr,
        "GetTypeInfo");
  if (pInfo != nullptr) pInfo->Release();

  CoFreeUnusedLibrariesEx(0, 0);
  Check(ModuleLoaded(), "an object lives: the module stays");
  pDispatch->Release();
  CoFreeUnusedLibrariesEx(0, 0);
  Check(!ModuleLoaded(), "nothing is held: the module is unloaded");
}

}  // namespace

int main() {
  if (FAILED(CoInitialize(nullptr))) {
    std::printf("FAIL CoInitialize\n");
    return 1;
  }
  OneLife();
  OneLife();  // the reloaded module loads its type information again
  ThreadLocaleOverUserLocale();
  DispatchPromises();
  CoUninitialize();
  std::printf("host client in %s: %d passed, %d failed\n",
              (GetUserDefaultLCID() & 0xFFFF) == 1031 ? "de-DE" : "en-US", g_nPassed, g_nFailed);
  if (g_nFailed > 0) return 1;
  std::printf("HOST-CLIENT-OK\n");
  return 0;
}
