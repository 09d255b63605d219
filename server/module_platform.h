// What the server module needs from the platform. These are the seams between the portable
// server framework and the system: on POSIX they live in server/posix/ (our registry file,
// our type information, dladdr); on Windows server/win32/ hands them to the system
// (GetModuleFileName, RegisterTypeLib, LoadTypeLib).
#ifndef WEXLCALC_SERVER_MODULE_PLATFORM_H_
#define WEXLCALC_SERVER_MODULE_PLATFORM_H_

#include <string>

#include "server/registry.h"
#include "wexlcalc/com.h"

// The full path of the module's own file, UTF-8; false when it cannot be found.
bool WexlGetModuleFileName(std::string* pstrPath);

// Registers the module's type library, described by kWexlTypeLib, as loaded from
// strModulePath: the standard TypeLib and Interface keys of HKEY_CLASSES_ROOT. On POSIX they
// go into pRegistry (opened for writing), which the caller commits together with the class
// keys, so that a registration is written whole or not at all. Where the system registers
// type libraries itself (Windows), the changes made to pRegistry so far are committed first
// and the system writes its keys as it goes.
HRESULT WexlRegisterTypeLibrary(const std::string& strModulePath, WexlRegistry* pRegistry);
// Removes what WexlRegisterTypeLibrary wrote, in the same way.
HRESULT WexlUnregisterTypeLibrary(WexlRegistry* pRegistry);

// The type information of the interface riid of the module's type library (with AddRef);
// TYPE_E_ELEMENTNOTFOUND for an interface it does not describe. Where loading is dear
// (Windows: the registered type library), the module's interface is loaded once and held.
HRESULT WexlLoadTypeInfo(REFIID riid, ITypeInfo** ppTypeInfo);
// Gives back the type information held since its first use; the module calls it when it stops.
void WexlReleaseTypeInfo();

// Invoke of pInstance, an object with the module's dual interface riid, served by the
// platform's own type information where it has one (Windows: the registered type library, as
// ITypeInfo::Invoke, which finds the slot and calls it). The caller has checked the call
// (server/dispatch.h) first. False, touching nothing, where the module calls the methods
// itself; otherwise *phr is the call's result, as doc/automation-server.md gives it: without an
// EXCEPINFO, the error's own HRESULT.
bool WexlTypeInfoInvoke(REFIID riid, void* pInstance, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr, HRESULT* phr);

// Makes an error the calling thread's error information where the platform keeps one
// (Windows: SetErrorInfo), so that ITypeInfo::Invoke and callers of the interface's own
// methods can read its source and description. Texts are UTF-8.
void WexlSetErrorInfo(const char* pszSource, const char* pszDescription);

#endif  // WEXLCALC_SERVER_MODULE_PLATFORM_H_
