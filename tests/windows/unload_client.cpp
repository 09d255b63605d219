// A native client of the registered DLL, as a host process meets it: creates the calculator by
// ProgID, calls it by name through IDispatch (which loads and holds the type information),
// lets COM unload the module once nothing is held, and does it all again on the reloaded
// module. Run by scripts/test-windows-server after regsvr32; the last line is
// UNLOAD-CLIENT-OK only when every check passed. It links nothing of the library: a program
// that imports from the DLL would keep it loaded.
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
  CoUninitialize();
  std::printf("unload client: %d passed, %d failed\n", g_nPassed, g_nFailed);
  if (g_nFailed > 0) return 1;
  std::printf("UNLOAD-CLIENT-OK\n");
  return 0;
}
