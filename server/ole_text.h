// UTF-8 <-> OLE text for the server's own strings.
#ifndef WEXLCALC_SERVER_OLE_TEXT_H_
#define WEXLCALC_SERVER_OLE_TEXT_H_

#include <string>

#include "wexlcalc/com.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zbytestring.h"

// u"{2D58...}" -> "{2D58...}"; null gives "".
inline std::string WexlUtf8FromOle(const OLECHAR* psz) {
  char* pBytes = ZGetZBstrFromWBstr(psz, 0);
  std::string strText(pBytes != nullptr ? pBytes : "", ZBinSysStringByteLen(pBytes));
  ZBinSysFreeString(pBytes);
  return strText;
}

// A new BSTR of the UTF-8 text; the caller frees it with SysFreeString.
inline BSTR WexlBstrFromUtf8(const std::string& strText) {
  return ZGetWBstrFromZBstr(strText.data(), static_cast<int>(strText.size()));
}

// The GUID in braces, upper case: "{2D58732D-50F7-4C44-A0E7-D7F2EA4CDF12}".
inline std::string WexlGuidText(REFGUID guid) {
  OLECHAR sz[40];
  StringFromGUID2(guid, sz, 40);
  return WexlUtf8FromOle(sz);
}

#endif  // WEXLCALC_SERVER_OLE_TEXT_H_
