// A native host that uses the DLL without registration, as the package's README.txt tells:
// its application manifest (wexlcalc_regfree_host.exe.manifest) depends on the private
// assembly WexlCalc, whose WexlCalc.dll and WexlCalc.manifest lie beside it. It creates the
// calculator by ProgID and by CLSID, calls it through the interface of the package's header
// WexlCalc.h (so the header, the manifest and the DLL must agree) and by name through
// IDispatch (which finds the type library through the manifest). Run by
// scripts/test-windows-package with nothing in the registry; the last line is
// REGFREE-HOST-OK only when every check passed.
//   wexlcalc_regfree_host                 the object comes from the assembly beside the host
//   wexlcalc_regfree_host --unregistered  no manifest and no registration: nothing is found
//   wexlcalc_regfree_host --typelib PATH  also: the type library file holds what the header says
// It links nothing of the library: the DLL is found as COM finds it.
#include <windows.h>

#include <initguid.h>  // the header's GUIDs are defined in this file

#include <cstdio>
#include <cwchar>

#include "WexlCalc.h"
#include "host_check.h"

namespace {

const HRESULT kWexlECalc = static_cast<HRESULT>(0x800402C9);

void CheckHr(HRESULT hr, HRESULT hrExpected, const char* pszWhat) {
  if (hr != hrExpected) std::printf("  %s: 0x%08lX\n", pszWhat, static_cast<unsigned long>(hr));
  Check(hr == hrExpected, pszWhat);
}

VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

// The folder of a module, with its last backslash.
bool FolderOf(HMODULE hModule, wchar_t* pszFolder, DWORD cch) {
  const DWORD n = GetModuleFileNameW(hModule, pszFolder, cch);
  if (n == 0 || n >= cch) return false;
  wchar_t* pSlash = std::wcsrchr(pszFolder, L'\\');
  if (pSlash == nullptr) return false;
  pSlash[1] = L'\0';
  return true;
}

// The module that COM loaded is the DLL beside the host, not one found anywhere else.
void LoadedBesideTheHost() {
  wchar_t szHost[MAX_PATH];
  wchar_t szDll[MAX_PATH];
  const HMODULE hDll = GetModuleHandleW(L"WexlCalc.dll");
  Check(hDll != nullptr && FolderOf(nullptr, szHost, MAX_PATH) && FolderOf(hDll, szDll, MAX_PATH) &&
            lstrcmpiW(szHost, szDll) == 0,
        "WexlCalc.dll is loaded from the host's folder");
}

// Calculate and GetCalcResult through the interface of the header (its vtable).
void ThroughTheInterface(IWexlUtlCalc* pCalc) {
  VARIANT text = Text(L"*");
  CheckHr(
      pCalc->Calculate(Number(12.5), Number(2), text, Missing(), Missing(), Missing(), Missing()),
      S_OK, "IWexlUtlCalc::Calculate(12.5, 2, \"*\")");
  VariantClear(&text);
  VARIANT result;
  VariantInit(&result);
  CheckHr(pCalc->GetCalcResult(Bool(true), &result), S_OK, "IWexlUtlCalc::GetCalcResult");
  Check(result.vt == VT_CY && result.cyVal.int64 == 250000, "12.5 * 2 is the currency 25");
  VariantClear(&result);

  text = Text(L"/");
  CheckHr(pCalc->Calculate(Number(1), Number(0), text, Missing(), Missing(), Missing(), Missing()),
          kWexlECalc, "1 / 0 fails with WEXL_E_CALC");
  VariantClear(&text);
  CheckHr(pCalc->GetCalcResult(Bool(false), &result), S_OK, "GetCalcResult after the error");
  Check(result.vt == VT_CY && result.cyVal.int64 == 0, "the failed calculation left nothing");
  VariantClear(&result);
}

// Calculate and GetCalcResult by name, as a script calls them: the type information is found
// without the registry.
void ThroughIDispatch(IDispatch* pDispatch) {
  LPOLESTR rgszNames[] = {const_cast<LPOLESTR>(L"Calculate"),
                          const_cast<LPOLESTR>(L"GetCalcResult")};
  DISPID rgId[2] = {DISPID_UNKNOWN, DISPID_UNKNOWN};
  for (int i = 0; i < 2; ++i) {
    CheckHr(pDispatch->GetIDsOfNames(IID_NULL, &rgszNames[i], 1, LOCALE_USER_DEFAULT, &rgId[i]),
            S_OK, "GetIDsOfNames");
  }
  Check(rgId[0] == 1 && rgId[1] == 2, "Calculate is DISPID 1, GetCalcResult 2");

  VARIANT rgvarg[3] = {Text(L"+"), Number(3), Number(2)};  // reversed: 2, 3, "+"
  DISPPARAMS params = {rgvarg, nullptr, 3, 0};
  VARIANT result;
  VariantInit(&result);
  CheckHr(pDispatch->Invoke(rgId[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                            &result, nullptr, nullptr),
          S_OK, "Invoke Calculate(2, 3, \"+\")");
  VariantClear(&rgvarg[0]);
  VARIANT clear = Bool(true);
  params = {&clear, nullptr, 1, 0};
  CheckHr(
      pDispatch->Invoke(rgId[1], IID_NULL, LOCALE_USER_DEFAULT,
                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr),
      S_OK, "Invoke GetCalcResult(True)");
  Check(result.vt == VT_CY && result.cyVal.int64 == 50000, "2 + 3 is the currency 5");
  VariantClear(&result);

  ITypeInfo* pInfo = nullptr;
  ITypeLib* pLib = nullptr;
  UINT nIndex = 0;
  TLIBATTR* pAttr = nullptr;
  Check(pDispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &pInfo) == S_OK &&
            pInfo->GetContainingTypeLib(&pLib, &nIndex) == S_OK &&
            pLib->GetLibAttr(&pAttr) == S_OK && IsEqualGUID(pAttr->guid, LIBID_WEXLCALCLib),
        "the type information belongs to LIBID_WEXLCALCLib");
  if (pAttr != nullptr) pLib->ReleaseTLibAttr(pAttr);
  if (pLib != nullptr) pLib->Release();
  if (pInfo != nullptr) pInfo->Release();
}

void WithoutRegistration() {
  // By ProgID, as a script's CreateObject does, through IDispatch. The activation context may
  // answer a ProgID with an alias of the class's CLSID, which creates the same class: what it
  // creates is checked, not the GUID.
  const wchar_t* const rgszProgIds[] = {L"WexlCalc.WexlUtlCalc.1", L"WexlCalc.WexlUtlCalc"};
  for (const wchar_t* pszProgId : rgszProgIds) {
    std::printf("  -- by ProgID %ls\n", pszProgId);
    CLSID clsid = CLSID_NULL;
    CheckHr(CLSIDFromProgID(pszProgId, &clsid), S_OK, "CLSIDFromProgID");
    IDispatch* pDispatch = nullptr;
    CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&pDispatch)),
            S_OK, "CoCreateInstance by ProgID");
    if (pDispatch == nullptr) continue;
    LoadedBesideTheHost();
    ThroughIDispatch(pDispatch);
    IWexlUtlCalc* pCalc = nullptr;
    CheckHr(pDispatch->QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK,
            "QueryInterface(IID_IWexlUtlCalc)");
    if (pCalc != nullptr) pCalc->Release();
    pDispatch->Release();
  }

  // By the header's CLSID and interface, as a C++ host does.
  std::printf("  -- by CLSID_WexlUtlCalc\n");
  IWexlUtlCalc* pCalc = nullptr;
  CheckHr(CoCreateInstance(CLSID_WexlUtlCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IWexlUtlCalc,
                           reinterpret_cast<void**>(&pCalc)),
          S_OK, "CoCreateInstance(CLSID_WexlUtlCalc, IID_IWexlUtlCalc)");
  if (pCalc != nullptr) {
    ThroughTheInterface(pCalc);
    pCalc->Release();
  }
}

// The control: without the manifest, nothing in the registry leads to the class.
void Unregistered() {
  CLSID clsid = CLSID_NULL;
  Check(FAILED(CLSIDFromProgID(L"WexlCalc.WexlUtlCalc.1", &clsid)),
        "without the manifest the ProgID is unknown");
  IUnknown* pUnknown = nullptr;
  CheckHr(CoCreateInstance(CLSID_WexlUtlCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                           reinterpret_cast<void**>(&pUnknown)),
          REGDB_E_CLASSNOTREG, "without the manifest the class is not registered");
  if (pUnknown != nullptr) pUnknown->Release();
  Check(GetModuleHandleW(L"WexlCalc.dll") == nullptr, "and the DLL is not loaded");
}

// The type library file describes the library, class and interface of the header.
void TypeLibraryFile(const wchar_t* pszPath) {
  ITypeLib* pLib = nullptr;
  CheckHr(LoadTypeLibEx(pszPath, REGKIND_NONE, &pLib), S_OK, "LoadTypeLibEx(WexlCalc.tlb)");
  if (pLib == nullptr) return;
  TLIBATTR* pAttr = nullptr;
  Check(pLib->GetLibAttr(&pAttr) == S_OK && IsEqualGUID(pAttr->guid, LIBID_WEXLCALCLib) &&
            pAttr->wMajorVerNum == 1 && pAttr->wMinorVerNum == 0,
        "WexlCalc.tlb is LIBID_WEXLCALCLib 1.0");
  if (pAttr != nullptr) pLib->ReleaseTLibAttr(pAttr);
  const GUID* rgGuid[] = {&CLSID_WexlUtlCalc, &IID_IWexlUtlCalc};
  for (const GUID* pGuid : rgGuid) {
    ITypeInfo* pInfo = nullptr;
    Check(pLib->GetTypeInfoOfGuid(*pGuid, &pInfo) == S_OK, "WexlCalc.tlb describes the GUID");
    if (pInfo != nullptr) pInfo->Release();
  }
  pLib->Release();
}

}  // namespace

int main(int argc, char** argv) {
  bool bUnregistered = false;
  const wchar_t* pszTypeLib = nullptr;
  int nArgs = 0;
  LPWSTR* rgszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
  for (int i = 1; rgszArgs != nullptr && i < nArgs; ++i) {
    if (std::wcscmp(rgszArgs[i], L"--unregistered") == 0) {
      bUnregistered = true;
    } else if (std::wcscmp(rgszArgs[i], L"--typelib") == 0 && i + 1 < nArgs) {
      pszTypeLib = rgszArgs[++i];
    } else {
      std::printf("usage: %s [--unregistered] [--typelib PATH]\n", argc > 0 ? argv[0] : "");
      return 2;
    }
  }
  if (FAILED(CoInitialize(nullptr))) {
    std::printf("FAIL CoInitialize\n");
    return 1;
  }
  if (bUnregistered) {
    Unregistered();
  } else {
    WithoutRegistration();
  }
  if (pszTypeLib != nullptr) TypeLibraryFile(pszTypeLib);
  CoUninitialize();
  LocalFree(rgszArgs);
  std::printf("registration-free host (%d-bit%s): %d passed, %d failed\n",
              static_cast<int>(sizeof(void*) * 8), bUnregistered ? ", unregistered" : "", g_nPassed,
              g_nFailed);
  if (g_nFailed > 0) return 1;
  std::printf("REGFREE-HOST-OK\n");
  return 0;
}
