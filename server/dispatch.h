// IDispatch over a described interface (server/type_library.h): name lookup and argument
// binding as automation clients expect them, for objects that dispatch by hand.
#ifndef WEXLCALC_SERVER_DISPATCH_H_
#define WEXLCALC_SERVER_DISPATCH_H_

#include "server/type_library.h"
#include "wexlcalc/com.h"

// The largest number of parameters a described method has.
constexpr int kWexlMaxParams = 8;

// rgszNames[0] is a method name, the others names of its parameters, all without regard to
// case; a parameter's DISPID is its position (0 for the first). An unknown name gets
// DISPID_UNKNOWN and the call answers DISP_E_UNKNOWNNAME; the known ones are still filled.
HRESULT WexlDispGetIDsOfNames(const WexlInterfaceInfo& iface, LPOLESTR* rgszNames, UINT cNames,
                              DISPID* rgDispId);

// The method with the DISPID, or null.
const WexlMethodInfo* WexlDispFindMethod(const WexlInterfaceInfo& iface, DISPID dispid);

// Binds the arguments of an Invoke to the method's parameters (the [retval] one excepted):
// rgpArgs[i] points at the argument of parameter i, in pDispParams or, for an omitted
// optional one, at *pMissing, set to VT_ERROR with DISP_E_PARAMNOTFOUND. Positional
// arguments come last first in rgvarg, named ones (by parameter DISPID) first.
//   DISP_E_MEMBERNOTFOUND   wFlags without DISPATCH_METHOD (a property get or put)
//   DISP_E_BADPARAMCOUNT    more arguments than parameters, or too few for the required ones
//   DISP_E_PARAMNOTOPTIONAL a required parameter left out by a call with named arguments
//   DISP_E_PARAMNOTFOUND    a named argument with no such parameter, or given twice
//                           (*puArgErr is its index in rgvarg)
//   DISP_E_BADVARTYPE       an argument of a type no VARIANT holds (VT_VOID, VT_VECTOR | ...,
//                           VT_BYREF | VT_EMPTY, 15, 0x0FFF, ...)
//   E_INVALIDARG            pDispParams null, or arrays missing for their counts
// Entries past the parameters are left as they were. REQUIRES: rgpArgs has room for
// kWexlMaxParams pointers.
HRESULT WexlDispBindArguments(const WexlMethodInfo& method, WORD wFlags, DISPPARAMS* pDispParams,
                              VARIANT* pMissing, VARIANT** rgpArgs, UINT* puArgErr);

#endif  // WEXLCALC_SERVER_DISPATCH_H_
