// The 8-bit text of a wide string, as the calculator reads its arguments.
#ifndef WEXLCALC_CALC_BSTR_TEXT_H_
#define WEXLCALC_CALC_BSTR_TEXT_H_

#include "wexlcalc/platform.h"
#include "wexlcalc/zbytestring.h"
#include "wexlcalc/zstring.h"

// UTF-8 text of the wide string up to its first NUL; a null string gives "".
//   u"12.5" -> "12.5"
// Short ASCII texts (every operand and operator of a calculation) skip the byte string.
inline ZString BstrToZString(const OLECHAR* pwszText) {
  if (pwszText == nullptr) return ZString();
  char ascii[64];
  int n = 0;
  for (; n < static_cast<int>(sizeof ascii) && pwszText[n] != 0 && pwszText[n] < 0x80; ++n) {
    ascii[n] = static_cast<char>(pwszText[n]);
  }
  if (n < static_cast<int>(sizeof ascii) && pwszText[n] == 0) return ZString(ascii, n);
  struct Bytes {
    char* p;
    ~Bytes() { ZBinSysFreeString(p); }
  } bytes{ZGetZBstrFromWBstr(pwszText, 0)};
  return ZString(bytes.p);
}

#endif  // WEXLCALC_CALC_BSTR_TEXT_H_
