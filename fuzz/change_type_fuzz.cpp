// Any text as a VT_BSTR converted to every numeric type, in en-US and de-DE: the conversion
// succeeds with the asked type or fails leaving the destination empty, and what it reads
// prints as a text that reads back: to the same text again but for floats, and for integers
// and CY to the same value.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/platform.h"

namespace {

constexpr LCID kLocales[] = {0x0409, 0x0407};  // en-US, de-DE
constexpr USHORT kFlags[] = {0, VARIANT_NOUSEROVERRIDE, VARIANT_ALPHABOOL, VARIANT_LOCALBOOL};
constexpr VARTYPE kTypes[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,     VT_INT,  VT_UINT,
                              VT_I8, VT_UI8, VT_R4, VT_R8,  VT_CY, VT_DECIMAL, VT_BOOL, VT_DATE};

// Bytes of the payload that an exactly compared type defines.
size_t PayloadSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
      return 4;
    default:
      return 8;
  }
}

// Converts src to vt into a fresh destination; a failure must leave it VT_EMPTY.
HRESULT Convert(const VARIANT& src, LCID lcid, USHORT wFlags, VARTYPE vt, VARIANT* pOut) {
  std::memset(static_cast<void*>(pOut), 0, sizeof(*pOut));
  VariantInit(pOut);
  const HRESULT hr = VariantChangeTypeEx(pOut, &src, lcid, wFlags, vt);
  if (FAILED(hr)) {
    if (pOut->vt != VT_EMPTY) fuzz::Fail("a failed conversion changed its destination");
    return hr;
  }
  if (pOut->vt != vt) fuzz::Fail("a conversion gave another type than asked");
  return hr;
}

// value -> text; a value that was read from text must print.
std::u16string Print(const VARIANT& value, LCID lcid, USHORT wFlags) {
  VARIANT text;
  if (FAILED(Convert(value, lcid, wFlags, VT_BSTR, &text)))
    fuzz::Fail("a value read from text does not print");
  std::u16string s(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  return s;
}

bool SameValue(const VARIANT& a, const VARIANT& b) {
  return std::memcmp(&a.bVal, &b.bVal, PayloadSize(a.vt)) == 0;
}

// A plain number, [+-]digits[<decimal separator>digits], read exactly: its integer value in
// units of 10^-nFractionDigits, when the digits without leading zeros are few enough for that.
struct Plain {
  bool ok = false;
  __int128 units = 0;
  int nFractionDigits = 0;
};

Plain ReadPlain(const std::u16string& t, LCID lcid) {
  Plain p;
  const char16_t point = lcid == 0x0407 ? u',' : u'.';
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == u'-';
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
  int significant = 0, digits = 0;
  bool bInFraction = false;
  for (; i < t.size(); ++i) {
    if (t[i] == point && !bInFraction && digits > 0) {
      bInFraction = true;
      continue;
    }
    if (t[i] < u'0' || t[i] > u'9') return p;
    ++digits;
    if (p.units != 0 || t[i] != u'0') ++significant;
    if (significant > 30) return p;
    p.units = p.units * 10 + (t[i] - u'0');
    if (bInFraction) ++p.nFractionDigits;
  }
  if (digits == 0 || (bInFraction && p.nFractionDigits == 0)) return p;
  if (negative) p.units = -p.units;
  p.ok = true;
  return p;
}

// What the conversion of a plain number must give: for integer types one of the range, for CY
// (up to four fraction digits) the exact amount, for doubles (up to 15 digits, no fraction) the
// exact integer; outside the range DISP_E_OVERFLOW.
void CheckPlain(const std::u16string& text, LCID lcid, VARTYPE vt, HRESULT hr, const VARIANT& v) {
  const Plain p = ReadPlain(text, lcid);
  if (!p.ok) return;
  __int128 lo, hi, got;
  switch (vt) {
    case VT_I1:
      lo = -128, hi = 127, got = v.cVal;
      break;
    case VT_UI1:
      lo = 0, hi = 255, got = v.bVal;
      break;
    case VT_I2:
      lo = -32768, hi = 32767, got = v.iVal;
      break;
    case VT_UI2:
      lo = 0, hi = 65535, got = v.uiVal;
      break;
    case VT_I4:
    case VT_INT:
      lo = INT32_MIN, hi = INT32_MAX, got = v.lVal;
      break;
    case VT_UI4:
    case VT_UINT:
      lo = 0, hi = UINT32_MAX, got = v.ulVal;
      break;
    case VT_I8:
      lo = INT64_MIN, hi = INT64_MAX, got = v.llVal;
      break;
    case VT_UI8:
      lo = 0, hi = UINT64_MAX, got = v.ullVal;
      break;
    case VT_CY: {
      if (p.nFractionDigits > 4) return;
      __int128 units = p.units;
      for (int i = p.nFractionDigits; i < 4; ++i) units *= 10;
      const bool fits = units >= INT64_MIN && units <= INT64_MAX;
      if (fits ? hr != S_OK || v.cyVal.int64 != units : hr != DISP_E_OVERFLOW) {
        fuzz::Fail("a plain amount reads as another currency value");
      }
      return;
    }
    case VT_R8:
      if (p.nFractionDigits == 0 && p.units > -1000000000000000 && p.units < 1000000000000000 &&
          (hr != S_OK || v.dblVal != static_cast<double>(p.units))) {
        fuzz::Fail("a plain integer reads as another double");
      }
      return;
    default:
      return;
  }
  if (p.nFractionDigits != 0) return;  // rounding is the conversion's own rule
  const bool fits = p.units >= lo && p.units <= hi;
  if (fits ? hr != S_OK || got != p.units : hr != DISP_E_OVERFLOW) {
    fuzz::Fail("a plain integer reads as another value");
  }
}

void Check(const VARIANT& src, LCID lcid, USHORT wFlags, VARTYPE vt) {
  VARIANT first;
  const HRESULT hr = Convert(src, lcid, wFlags, vt, &first);
  CheckPlain(std::u16string(src.bstrVal, SysStringLen(src.bstrVal)), lcid, vt, hr, first);
  if (FAILED(hr)) return;
  const std::u16string printed = Print(first, lcid, wFlags);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocStringLen(printed.data(), static_cast<UINT>(printed.size()));
  VARIANT second;
  if (FAILED(Convert(text, lcid, wFlags, vt, &second)))
    fuzz::Fail("a printed value does not read back");
  // A double prints 15 digits, fewer than it holds: its text is what must stay once printed. A
  // float's 7 digits are too few even for that (1.00000006E+28 prints as 1E+28, which reads as
  // 9.99999944E+27), so a float need only read back. A date's text is the locale's.
  if (vt != VT_R4 && Print(second, lcid, wFlags) != printed) {
    fuzz::Fail("a printed value reads back to another text");
  }
  const bool exact = vt != VT_R4 && vt != VT_R8 && vt != VT_DATE && vt != VT_DECIMAL;
  if (exact && !SameValue(first, second)) fuzz::Fail("a printed value reads back changed");
  VariantClear(&text);
}

}  // namespace

// The first byte picks the form of the rest, its low bit UTF-16 code units (two bytes each)
// instead of one character per byte, and its next two bits the conversion flags; the rest goes
// to every locale and type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) return 0;
  std::u16string chars;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      chars += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  } else {
    for (size_t i = 1; i < size; ++i) chars += static_cast<char16_t>(data[i]);
  }
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
  const USHORT wFlags = kFlags[(data[0] >> 1) & 3];
  for (LCID lcid : kLocales) {
    for (VARTYPE vt : kTypes) Check(src, lcid, wFlags, vt);
  }
  VariantClear(&src);
  return 0;
}
