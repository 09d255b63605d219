// Resource lookup in the table the build embeds from server/WexlCalc.rc.in.
#include "server/module_resources.h"

#include <cstring>

// Scans the table in order and returns the first entry whose id and type name both match; a miss
// leaves both outputs untouched.
bool WexlFindResource(const char* pszType, UINT nId, const void** ppData, DWORD* pcbData) {
  for (unsigned i = 0; i < kWexlResourceCount; ++i) {
    const WexlResource& res = kWexlResources[i];
    if (res.nId == nId && std::strcmp(res.pszType, pszType) == 0) {
      *ppData = res.pData;
      *pcbData = res.cbData;
      return true;
    }
  }
  return false;
}

bool WexlLoadString(UINT nId, std::string* pstrText) {
  const void* pData = nullptr;
  DWORD cbData = 0;
  if (!WexlFindResource("STRING", nId, &pData, &cbData)) return false;
  // The length comes from the table, so the text needs no terminating NUL.
  pstrText->assign(static_cast<const char*>(pData), cbData);
  return true;
}
