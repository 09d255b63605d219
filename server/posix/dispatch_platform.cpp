// Dispatch on POSIX: our type information has no Invoke of its own, so the module binds the
// calls itself (server/dispatch.h), and there is no thread error information to set.
#include "server/module_platform.h"

bool WexlTypeInfoInvoke(REFIID /*riid*/, void* /*pInstance*/, DISPID /*dispIdMember*/,
                        WORD /*wFlags*/, DISPPARAMS* /*pDispParams*/, VARIANT* /*pVarResult*/,
                        EXCEPINFO* /*pExcepInfo*/, UINT* /*puArgErr*/, HRESULT* /*phr*/) {
  return false;
}

void WexlSetErrorInfo(const char* /*pszSource*/, const char* /*pszDescription*/) {}
