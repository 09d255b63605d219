// UTF-8 text into a BSTR and back: never reads outside the input, and well-formed text comes
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wexlcalc/zbytestring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  BSTR wide = ZGetWBstrFromZBstr(size ? text : "", static_cast<int>(size));
  if (wide == nullptr) return 0;
  char* back = ZGetZBstrFromWBstr(wide, 0);
  const UINT cbBack = ZBinSysStringByteLen(back);
  // Without U+FFFD substitutions or NULs the text must survive unchanged.
  bool replaced = false;
  for (UINT i = 0; i < SysStringLen(wide); ++i) {
    if (wide[i] == 0xFFFD || wide[i] == 0) replaced = true;
  }
  if (!replaced && (cbBack != size || std::memcmp(back, text, size) != 0)) std::abort();
  ZBinSysFreeString(back);
  SysFreeString(wide);
  return 0;
}
