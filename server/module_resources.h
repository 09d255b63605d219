// The resources the module carries: REGISTRY 102 (the registry script), TYPELIB 1, STRING 100
// ("WexlCalc") and VERSION 1, all in language 1033. On Windows they are the DLL's own
// resources; elsewhere the build embeds them from server/WexlCalc.rc.in (server/generate.py),
// where TYPELIB holds the IDL text and VERSION one "key<TAB>value" line per entry, such as
// "040904B0\FileDescription<TAB>WexlCalc Module".
#ifndef WEXLCALC_SERVER_MODULE_RESOURCES_H_
#define WEXLCALC_SERVER_MODULE_RESOURCES_H_

#include <string>

#include "wexlcalc/export.h"
#include "wexlcalc/platform.h"

struct WexlResource {
  const char* pszType;  // "REGISTRY", "TYPELIB", "STRING", "VERSION"
  UINT nId;
  WORD wLanguage;
  const unsigned char* pData;
  DWORD cbData;
};

// The embedded table where the platform has no resources of its own (generated).
extern const WexlResource kWexlResources[];
extern const unsigned kWexlResourceCount;

// The bytes of one resource, owned by the module and valid while it is loaded; false when
// the module has none of that type and id.
WEXL_API bool WexlFindResource(const char* pszType, UINT nId, const void** ppData, DWORD* pcbData);

// A string table entry as UTF-8; false when there is none.
WEXL_API bool WexlLoadString(UINT nId, std::string* pstrText);

#endif  // WEXLCALC_SERVER_MODULE_RESOURCES_H_
