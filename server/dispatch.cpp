#include "server/dispatch.h"

namespace {

OLECHAR Lower(OLECHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<OLECHAR>(c + 32) : c; }

bool EqualsNoCase(const OLECHAR* a, const OLECHAR* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // The loop stops at the shorter text, so this is true only when both ended together: "ab" does
  // not match "abc".
  return *a == *b;
}

// Whether a VARIANT may hold vt at all, as the platform's own argument copy judges it: a base
// type of VT_I2 to VT_UINT (15 excepted) or VT_RECORD, by value, by reference or as an array;
// VT_EMPTY and VT_NULL by value only. A value without flags takes one look.
bool IsVariantType(VARTYPE vt) {
  constexpr unsigned long long kBases =
      (0x1FFFull << VT_I2) | (0xFFull << VT_I1) | (1ull << VT_RECORD);  // 2 to 14, 16 to 23, 36
  constexpr unsigned long long kByValue = kBases | (1ull << VT_EMPTY) | (1ull << VT_NULL);
  if (vt < 64) return ((kByValue >> vt) & 1) != 0;
  const unsigned nBase = vt & VT_TYPEMASK;
  return (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) == 0 && nBase < 64 &&
         ((kBases >> nBase) & 1) != 0;
}

// WexlDispBindArguments uses 0 to n - 1 as indices into pParams, so a [retval] parameter has to
// stand last in the description.
int InParamCount(const WexlMethodInfo& method) {
  int n = 0;
  for (int i = 0; i < method.cParams; ++i) {
    if ((method.pParams[i].wFlags & PARAMFLAG_FRETVAL) == 0) ++n;
  }
  return n;
}

}  // namespace

HRESULT WexlDispGetIDsOfNames(const WexlInterfaceInfo& iface, LPOLESTR* rgszNames, UINT cNames,
                              DISPID* rgDispId) {
  if (cNames == 0) return S_OK;
  if (rgszNames == nullptr || rgDispId == nullptr) return E_INVALIDARG;
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  const WexlMethodInfo* pMethod = nullptr;
  for (int m = 0; m < iface.cMethods && rgszNames[0] != nullptr; ++m) {
    if (EqualsNoCase(rgszNames[0], iface.pMethods[m].pszName)) pMethod = &iface.pMethods[m];
  }
  if (pMethod == nullptr) return DISP_E_UNKNOWNNAME;
  rgDispId[0] = pMethod->dispid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    for (int p = 0; p < pMethod->cParams && rgszNames[i] != nullptr; ++p) {
      if (EqualsNoCase(rgszNames[i], pMethod->pParams[p].pszName)) rgDispId[i] = p;
    }
    if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

const WexlMethodInfo* WexlDispFindMethod(const WexlInterfaceInfo& iface, DISPID dispid) {
  for (int m = 0; m < iface.cMethods; ++m) {
    if (iface.pMethods[m].dispid == dispid) return &iface.pMethods[m];
  }
  return nullptr;
}

HRESULT WexlDispBindArguments(const WexlMethodInfo& method, WORD wFlags, DISPPARAMS* pDispParams,
                              VARIANT* pMissing, VARIANT** rgpArgs, UINT* puArgErr) {
  if ((wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (pDispParams == nullptr) return E_INVALIDARG;
  const UINT cArgs = pDispParams->cArgs;
  const UINT cNamed = pDispParams->cNamedArgs;
  if (cNamed > cArgs || (cArgs > 0 && pDispParams->rgvarg == nullptr) ||
      (cNamed > 0 && pDispParams->rgdispidNamedArgs == nullptr)) {
    return E_INVALIDARG;
  }
  const int cIn = InParamCount(method);
  if (cArgs > static_cast<UINT>(cIn)) return DISP_E_BADPARAMCOUNT;

  const UINT cPositional = cArgs - cNamed;
  bool bBadType = false;  // reported after the names, as a type is judged last
  for (UINT i = 0; i < cPositional; ++i) {
    VARIANT* pArg = &pDispParams->rgvarg[cArgs - 1 - i];
    bBadType |= !IsVariantType(pArg->vt);
    rgpArgs[i] = pArg;
  }
  if (cNamed > 0) {
    for (int i = static_cast<int>(cPositional); i < cIn; ++i) rgpArgs[i] = nullptr;
    for (UINT i = 0; i < cNamed; ++i) {
      const DISPID id = pDispParams->rgdispidNamedArgs[i];
      if (id < 0 || id >= cIn || rgpArgs[id] != nullptr) {
        if (puArgErr != nullptr) *puArgErr = i;
        return DISP_E_PARAMNOTFOUND;
      }
      bBadType |= !IsVariantType(pDispParams->rgvarg[i].vt);
      rgpArgs[id] = &pDispParams->rgvarg[i];
    }
  }
  if (bBadType) return DISP_E_BADVARTYPE;

  *pMissing = VARIANT{};
  pMissing->vt = VT_ERROR;
  pMissing->scode = DISP_E_PARAMNOTFOUND;
  // The positional arguments fill the first places; only those after them can be missing
  // (without named arguments, all of them are).
  for (int i = static_cast<int>(cPositional); i < cIn; ++i) {
    if (cNamed > 0 && rgpArgs[i] != nullptr) continue;
    if ((method.pParams[i].wFlags & PARAMFLAG_FOPT) == 0) {
      return cNamed > 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
    }
    rgpArgs[i] = pMissing;
  }
  return S_OK;
}
