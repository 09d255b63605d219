// VarParseNumFromStr with any flags, locale and digit room, then VarNumFromParseNum with any
// type bits: the digits written stay within the room, the output fields are consistent, and
// both answer with one of their documented HRESULTs.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/platform.h"

namespace {

constexpr LCID kLocales[] = {1033, 1031, 1036, 1045, 1053, 127, 0x0416 /* not in the table */};
constexpr size_t kGuard = 16;

}  // namespace

// Bytes: [locale] [room] [flags lo] [flags hi] [vt bits lo] [vt bits hi] then the text as
// UTF-16 code units (two bytes each).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 2048) return 0;
  const LCID lcid = kLocales[data[0] % (sizeof(kLocales) / sizeof(kLocales[0]))];
  const INT room = data[1] % 64 + 1;
  const ULONG dwInFlags = static_cast<ULONG>(data[2] | (data[3] & 0x1F) << 8);
  const ULONG dwVtBits = static_cast<ULONG>(data[4] | data[5] << 8) << 2 |
                         (data[5] & 0x80 ? VTBIT_I8 | VTBIT_UI8 | VTBIT_DECIMAL : 0);
  std::u16string text;
  for (size_t i = 6; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }

  BYTE digits[64 + kGuard];
  std::memset(digits, 0xA5, sizeof(digits));
  NUMPARSE np;
  std::memset(&np, 0, sizeof(np));
  np.cDig = room;
  np.dwInFlags = dwInFlags;
  const HRESULT hr = VarParseNumFromStr(text.c_str(), lcid, LOCALE_NOUSEROVERRIDE, &np, digits);
  for (size_t i = static_cast<size_t>(room); i < sizeof(digits); ++i) {
    if (digits[i] != 0xA5) fuzz::Fail("a digit was written beyond the room given");
  }
  if (hr != S_OK) {
    if (hr != DISP_E_TYPEMISMATCH && hr != DISP_E_OVERFLOW) fuzz::Fail("unexpected parse result");
    return 0;
  }
  if (np.cDig < 1 || np.cDig > room) fuzz::Fail("cDig outside the room");
  if (np.cchUsed < 1 || np.cchUsed > static_cast<INT>(text.size())) fuzz::Fail("bad cchUsed");
  if ((dwInFlags & NUMPRS_USE_ALL) && np.cchUsed != static_cast<INT>(text.size())) {
    fuzz::Fail("USE_ALL left characters over");
  }
  if ((np.dwOutFlags & ~(dwInFlags | NUMPRS_NEG | NUMPRS_INEXACT)) != 0) {
    fuzz::Fail("a flag was reported that was not allowed");
  }
  const int base = np.nBaseShift == 0 ? 10 : 1 << np.nBaseShift;
  for (INT i = 0; i < np.cDig; ++i) {
    if (digits[i] >= base) fuzz::Fail("a digit outside its base");
  }

  VARIANT v;
  VariantInit(&v);
  const HRESULT num = VarNumFromParseNum(&np, digits, dwVtBits, &v);
  if (num == S_OK) {
    if (v.vt >= 32 || (dwVtBits & (1u << v.vt)) == 0) fuzz::Fail("a type outside the bits");
  } else if (num != DISP_E_OVERFLOW && num != DISP_E_TYPEMISMATCH) {
    fuzz::Fail("unexpected VarNumFromParseNum result");
  }
  return 0;
}
