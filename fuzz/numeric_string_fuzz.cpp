// Any text through ZNumericString::FromString at any precision and scale: it reads the text or
// refuses it with a calculator error, and a number it reads prints as a text that reads back
// to the same number (and prints the same again) whenever that text has no more digits than a
// text may have.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/numeric_string.h"

namespace {

bool Same(const ZNumericString& a, const ZNumericString& b) {
  return a.m_bNegative == b.m_bNegative && a.m_nPrecision == b.m_nPrecision &&
         a.m_nScale == b.m_nScale && std::memcmp(a.m_digits, b.m_digits, sizeof(a.m_digits)) == 0;
}

int DigitCount(const ZString& text) {
  int n = 0;
  for (int i = 0; i < text.GetLength(); ++i) n += text.GetAt(i) >= '0' && text.GetAt(i) <= '9';
  return n;
}

bool Parse(const char* psz, int nPrecision, int nScale, ZNumericString* pOut) {
  pOut->Reset(nPrecision, nScale);
  return fuzz::Accepts(ZErr::kCalcError, [&] { pOut->FromString(psz); });
}

}  // namespace

// Byte 0 picks the precision (0 to 42) and byte 1 the scale (0 to the precision); the
// calculator's own 42 and 10 when byte 0 is 0xFF. The rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 256) return 0;
  int precision = 42, scale = 10;
  if (data[0] != 0xFF) {
    precision = data[0] % (ZNumericString::kMaxDigits + 1);
    scale = data[1] % (precision + 1);
  }
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);  // to a NUL inside
  ZNumericString first;
  if (!Parse(text.c_str(), precision, scale, &first)) return 0;
  for (int bKeepZeros = 0; bKeepZeros < 2; ++bKeepZeros) {
    const ZString printed = first.ToString(FALSE, bKeepZeros);
    ZNumericString second;
    const bool readable = Parse(printed, precision, scale, &second);
    // A text takes at most 41 digits, leading zeros included, so a number that prints 42
    // (32 integer and 10 fraction digits, or trailing zeros kept) cannot be read back.
    if (DigitCount(printed) > ZNumericString::kMaxDigits - 1) {
      if (readable) fuzz::Fail("a text of 42 digits was read");
      continue;
    }
    if (!readable) fuzz::Fail("a printed number is refused");
    if (!Same(first, second)) fuzz::Fail("a printed number reads back to another number");
    if (second.ToString(FALSE, bKeepZeros) != printed) fuzz::Fail("a number prints two ways");
  }
  return 0;
}
