// The published GUIDs of the standard interfaces, GUID texts and the apartment calls.
#include <cstdio>

#include "wexlcalc/com.h"

namespace {

// Defines a set of interface ids and converts GUIDs to and from their braced text. CLSIDFromString
// reads the five groups through ReadHex and HexDigit, then packs them into the struct;
// StringFromGUID2 prints the same form in upper case, so its output reads back to the same GUID.
// HexDigit takes either case and gives -1 for other units, the NUL included, which makes ReadHex
// fail. No state is kept between calls.
int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// n hex digits at psz into *pValue.
bool ReadHex(const OLECHAR* psz, int n, ULONGLONG* pValue) {
  *pValue = 0;
  for (int i = 0; i < n; ++i) {
    const int d = HexDigit(psz[i]);
    if (d < 0) return false;
    *pValue = (*pValue << 4) | static_cast<ULONGLONG>(d);
  }
  return true;
}

}  // namespace

extern "C" {
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_PSOAInterface = {0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HRESULT CoInitialize(LPVOID /*pvReserved*/) { return S_OK; }

void CoUninitialize(void) {}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  static const int kGroups[] = {8, 4, 4, 4, 12};
  ULONGLONG groups[5];
  const OLECHAR* p = lpsz;
  if (*p++ != u'{') return CO_E_CLASSSTRING;
  for (int g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g]; ++i) {
      if (p[i] == 0) return CO_E_CLASSSTRING;
    }
    if (!ReadHex(p, kGroups[g], &groups[g])) return CO_E_CLASSSTRING;
    p += kGroups[g];
    // Groups 0 to 3 must end in a dash and group 4 in the closing brace; p then stands on the next
    // group.
    if (*p++ != (g < 4 ? u'-' : u'}')) return CO_E_CLASSSTRING;
  }
  if (*p != 0) return CO_E_CLASSSTRING;
  // Nothing is stored until the whole text has parsed, so a failure leaves *pclsid as it was.
  pclsid->Data1 = static_cast<ULONG>(groups[0]);
  pclsid->Data2 = static_cast<USHORT>(groups[1]);
  pclsid->Data3 = static_cast<USHORT>(groups[2]);
  pclsid->Data4[0] = static_cast<BYTE>(groups[3] >> 8);
  pclsid->Data4[1] = static_cast<BYTE>(groups[3]);
  // The last group's 48 bits are stored from the top byte down: 010203040506 puts 01 in Data4[2]
  // (shift 40) and 06 in Data4[7] (shift 0).
  for (int i = 0; i < 6; ++i) pclsid->Data4[2 + i] = static_cast<BYTE>(groups[4] >> (40 - 8 * i));
  return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // The text is 38 characters and a NUL; a smaller buffer is left untouched rather than given a
  // cut text.
  if (lpsz == nullptr || cchMax < 39) return 0;
  char sz[40];
  std::snprintf(sz, sizeof sz, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(rguid.Data1), rguid.Data2, rguid.Data3, rguid.Data4[0],
                rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4], rguid.Data4[5],
                rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<OLECHAR>(sz[i]);
  return 39;
}

}  // extern "C"
