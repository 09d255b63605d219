// The type library of the module as data: generated from server/WexlCalc.idl, the one source
// of its GUIDs, names, DISPIDs and help strings. IDispatch, the type information and the
// type library registration all read it from here.
#ifndef WEXLCALC_SERVER_TYPE_LIBRARY_H_
#define WEXLCALC_SERVER_TYPE_LIBRARY_H_

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"

struct WexlParamInfo {
  const OLECHAR* pszName;
  USHORT wFlags;  // PARAMFLAG_*
  bool bByRef;    // VARIANT* rather than VARIANT
};

struct WexlMethodInfo {
  DISPID dispid;
  const OLECHAR* pszName;
  const OLECHAR* pszHelp;
  const WexlParamInfo* pParams;
  int cParams;  // with the [retval] parameter, which IDispatch callers do not pass
};

struct WexlInterfaceInfo {
  const IID* piid;
  const OLECHAR* pszName;
  const OLECHAR* pszHelp;
  bool bDual;
  const WexlMethodInfo* pMethods;
  int cMethods;
};

struct WexlCoclassInfo {
  const CLSID* pclsid;
  const OLECHAR* pszName;
  const OLECHAR* pszHelp;
  const WexlInterfaceInfo* pDefault;
};

struct WexlTypeLibInfo {
  const GUID* plibid;
  const OLECHAR* pszName;
  const OLECHAR* pszHelp;
  WORD wMajor;
  WORD wMinor;
  const WexlCoclassInfo* pCoclass;
  const WexlInterfaceInfo* pInterface;
};

extern const WexlTypeLibInfo kWexlTypeLib;

#endif  // WEXLCALC_SERVER_TYPE_LIBRARY_H_
