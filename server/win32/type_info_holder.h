// The type information that the module holds for its interface on Windows.
#ifndef WEXLCALC_SERVER_WIN32_TYPE_INFO_HOLDER_H_
#define WEXLCALC_SERVER_WIN32_TYPE_INFO_HOLDER_H_

#include "wexlcalc/com.h"

// The type information of the module's dual interface, loaded on the first call from any
// thread and held until WexlReleaseTypeInfo: *ppTypeInfo is borrowed (no AddRef), valid while
// the module runs.
HRESULT WexlHeldTypeInfo(ITypeInfo** ppTypeInfo);

#endif  // WEXLCALC_SERVER_WIN32_TYPE_INFO_HOLDER_H_
