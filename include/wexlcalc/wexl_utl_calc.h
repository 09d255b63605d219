// The automation face: IWexlUtlCalc, its GUIDs and the server entry points.
//
// A client creates the calculator by ProgID "WexlCalc.WexlUtlCalc.1" (or
// "WexlCalc.WexlUtlCalc") and drives it through IDispatch or this interface:
//
//   Calculate("12.5", "2", "*")     -> S_OK
//   GetCalcResult(true, &result)    -> S_OK, result VT_CY 25, and the calculator is empty
//   Calculate(5, "*")               -> WEXL_E_CALC; through IDispatch::Invoke DISP_E_EXCEPTION
//                                      with source "ZUtlCalc::AddToStack" and description
//                                      "Unary operation not allowed."
#ifndef WEXLCALC_WEXL_UTL_CALC_H_
#define WEXLCALC_WEXL_UTL_CALC_H_

#include "wexlcalc/com.h"
#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

// The failure HRESULT of an error of the library: MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF,
// 0x0200 + (ZErr code & 0xFF)), so calculator errors (ZErr::kCalcError, 0x08B000C9) give
// 0x800402C9 and record errors (ZErr::kRecordError, 0x08B000CD) give 0x800402CD.
#define WEXL_E_CALC ((HRESULT)0x800402C9L)
#define WEXL_E_RECORD ((HRESULT)0x800402CDL)

extern "C" {
// Generated from server/WexlCalc.idl.
WEXL_API extern const CLSID CLSID_WexlUtlCalc;
WEXL_API extern const IID IID_IWexlUtlCalc;
WEXL_API extern const GUID LIBID_WEXLCALCLib;
}

// The dual interface of the calculator (slots after IDispatch's: Calculate, GetCalcResult).
// Both methods answer S_OK, or the failure HRESULT of the engine's error (WEXL_E_CALC).
struct IWexlUtlCalc : public IDispatch {
  // Pushes operands and applies the operators "+", "-", "*", "/" in Reverse Polish Notation,
  // P1 first, until the first absent argument (VT_EMPTY, or VT_ERROR for an omitted one).
  // An error empties the calculator.
  virtual HRESULT STDMETHODCALLTYPE Calculate(VARIANT P1, VARIANT P2, VARIANT P3, VARIANT P4,
                                              VARIANT P5, VARIANT P6, VARIANT P7) = 0;
  // The top of the stack as VT_CY in *ReturnVal (VT_EMPTY on failure; E_POINTER when
  // ReturnVal is null); empties the calculator when Clear converts to true. An error leaves
  // the calculator unchanged. Clear itself is never changed.
  virtual HRESULT STDMETHODCALLTYPE GetCalcResult(VARIANT Clear, VARIANT* ReturnVal) = 0;

 protected:
  ~IWexlUtlCalc() = default;
};

// The in-process server entry points, exported with C linkage (on Windows the system headers
// declare them).
//   DllCanUnloadNow      S_OK when no object, class factory reference or server lock is left
//   DllGetClassObject    the cached class factory of CLSID_WexlUtlCalc;
//                        CLASS_E_CLASSNOTAVAILABLE for any other class
//   DllRegisterServer    runs the registry script and registers the type library
//   DllUnregisterServer  removes what registration wrote; keys marked NoRemove stay
//   DllInstall           with the command line "user" (any case; regsvr32 /n /i:user), the
//                        same registration, or with bInstall false its removal, in the
//                        current user's classes (HKEY_CURRENT_USER\Software\Classes); with
//                        none (null or ""), as DllRegisterServer / DllUnregisterServer;
//                        E_INVALIDARG for any other. A failed installation is undone.
// Registration fails without a change when the registry cannot be read or written
// (WexlComLastErrorText says why).
#if !defined(_WIN32)
extern "C" {
WEXL_SERVER_API HRESULT DllCanUnloadNow(void);
WEXL_SERVER_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
WEXL_SERVER_API HRESULT DllRegisterServer(void);
WEXL_SERVER_API HRESULT DllUnregisterServer(void);
WEXL_SERVER_API HRESULT DllInstall(BOOL bInstall, LPCOLESTR pszCmdLine);
}
#else
// The system headers declare the others; this one only shlwapi.h, which we do not include.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCOLESTR pszCmdLine);
#endif

#endif  // WEXLCALC_WEXL_UTL_CALC_H_
