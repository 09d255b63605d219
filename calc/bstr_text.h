// The 8-bit text of a wide string, as the calculator reads its arguments.
#ifndef WEXLCALC_CALC_BSTR_TEXT_H_
#define WEXLCALC_CALC_BSTR_TEXT_H_

#include "wexlcalc/platform.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zstring.h"

// UTF-8 text of the wide string up to its first NUL; a null string gives "".
//   u"12.5" -> "12.5"
inline ZString BstrToZString(const OLECHAR* pwszText) {
  struct Bytes {
    char* p;
    ~Bytes() { ZBinSysFreeString(p); }
  } bytes{ZGetZBstrFromWBstr(pwszText, 0)};
  return ZString(bytes.p);
}

#endif  // WEXLCALC_CALC_BSTR_TEXT_H_
