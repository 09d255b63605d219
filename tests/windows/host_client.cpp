// A native host of the registered DLL: creates the calculator by ProgID, calls it by name
// through IDispatch (which loads and holds the type information), lets COM unload the module
// once nothing is held, and does it all again on the reloaded module; then, with a thread
// locale other than the user's default, checks that numbers and texts are read in the
// thread's. Run by scripts/test-windows-server after regsvr32, in en-US and de-DE; the last
// line is HOST-CLIENT-OK only when every check passed. It links nothing of the library: a
// program that imports from the DLL would keep it loaded.
#include <windows.h>

#include <cstdio>

namespace {

int g_nPassed = 0;
int g_nFailed = 0;

void Check(bool bOk, const char* pszWhat) {
  if (bOk) {
    ++g_nPassed;
  } else {
    ++g_nFailed;
    std::printf("FAIL %s\n", pszWhat);
  }
}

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

VARIANT Number(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

VARIANT Text(const wchar_t* psz) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(psz);
  return v;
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
  VARIANT clear;
  VariantInit(&clear);
  clear.vt = VT_BOOL;
  clear.boolVal = VARIANT_TRUE;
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
  VARIANT clear;
  VariantInit(&clear);
  clear.vt = VT_BOOL;
  clear.boolVal = VARIANT_TRUE;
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
  CoUninitialize();
  std::printf("host client in %s: %d passed, %d failed\n",
              (GetUserDefaultLCID() & 0xFFFF) == 1031 ? "de-DE" : "en-US", g_nPassed, g_nFailed);
  if (g_nFailed > 0) return 1;
  std::printf("HOST-CLIENT-OK\n");
  return 0;
}
