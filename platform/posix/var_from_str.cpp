// Text to numbers and booleans (Var*FromStr): the number grammar under NUMPRS_STD, the whole
// text used, converted to exactly the one target type.
#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"

using wexl::posix::NumberFromText;

namespace {

// REQUIRES: T is the C type of vt's value field, read through field.
template <typename T>
HRESULT FromText(const OLECHAR* text, LCID lcid, ULONG flags, VARTYPE vt, T* out,
                 T VARIANT::*field) {
  if (out == nullptr) return E_INVALIDARG;
  VARIANT v;
  HRESULT hr = NumberFromText(text, lcid, flags, vt, &v);
  if (SUCCEEDED(hr)) *out = v.*field;
  return hr;
}

// Case-blind comparison for the letters of the locales' boolean words (ASCII, Latin-1 and
// Latin Extended-A pairs such as U+0141/U+0142).
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    const bool bOddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (bOddUpper ? (c & 1) != 0 : (c & 1) == 0) return c + 1;
  }
  return c;
}

bool SameWord(const OLECHAR* text, const std::u16string& word) {
  if (word.empty()) return false;
  size_t i = 0;
  for (; i < word.size(); ++i) {
    if (text[i] == 0 || Fold(text[i]) != Fold(word[i])) return false;
  }
  return text[i] == 0;
}

bool SameText(const OLECHAR* text, const char16_t* word) {
  size_t i = 0;
  for (; word[i] != 0; ++i) {
    if (text[i] != word[i]) return false;
  }
  return text[i] == 0;
}

}  // namespace

extern "C" {

HRESULT VarI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CHAR* pcOut) {
  return FromText(strIn, lcid, dwFlags, VT_I1, pcOut, &VARIANT::cVal);
}
HRESULT VarI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, SHORT* psOut) {
  return FromText(strIn, lcid, dwFlags, VT_I2, psOut, &VARIANT::iVal);
}
HRESULT VarI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONG* plOut) {
  return FromText(strIn, lcid, dwFlags, VT_I4, plOut, &VARIANT::lVal);
}
HRESULT VarI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONGLONG* pOut) {
  return FromText(strIn, lcid, dwFlags, VT_I8, pOut, &VARIANT::llVal);
}
HRESULT VarUI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, BYTE* pbOut) {
  return FromText(strIn, lcid, dwFlags, VT_UI1, pbOut, &VARIANT::bVal);
}
HRESULT VarUI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, USHORT* puiOut) {
  return FromText(strIn, lcid, dwFlags, VT_UI2, puiOut, &VARIANT::uiVal);
}
HRESULT VarUI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut) {
  return FromText(strIn, lcid, dwFlags, VT_UI4, pulOut, &VARIANT::ulVal);
}
HRESULT VarUI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONGLONG* pOut) {
  return FromText(strIn, lcid, dwFlags, VT_UI8, pOut, &VARIANT::ullVal);
}
HRESULT VarR4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, FLOAT* pfltOut) {
  return FromText(strIn, lcid, dwFlags, VT_R4, pfltOut, &VARIANT::fltVal);
}
HRESULT VarR8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut) {
  return FromText(strIn, lcid, dwFlags, VT_R8, pdblOut, &VARIANT::dblVal);
}
HRESULT VarCyFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CY* pcyOut) {
  return FromText(strIn, lcid, dwFlags, VT_CY, pcyOut, &VARIANT::cyVal);
}
HRESULT VarDecFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut) {
  return FromText(strIn, lcid, dwFlags, VT_DECIMAL, pdecOut, &VARIANT::decVal);
}

// Order: the locale's words (VAR_LOCALBOOL), English words (any case), "#TRUE#"/"#FALSE#"
// (exact case), then a number read as VarR8FromStr reads it: zero (also by underflow, "1e-400")
// is false; a number beyond the double range is DISP_E_OVERFLOW.
HRESULT VarBoolFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL* pboolOut) {
  if (pboolOut == nullptr) return E_INVALIDARG;
  if (strIn == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&]() -> HRESULT {
    const bool fixed = (dwFlags & LOCALE_NOUSEROVERRIDE) != 0;
    if ((dwFlags & VAR_LOCALBOOL) != 0) {
      if (SameWord(strIn, wexl::posix::LocaleText(lcid, WEXL_LOCALE_STRUE, fixed))) {
        *pboolOut = VARIANT_TRUE;
        return S_OK;
      }
      if (SameWord(strIn, wexl::posix::LocaleText(lcid, WEXL_LOCALE_SFALSE, fixed))) {
        *pboolOut = VARIANT_FALSE;
        return S_OK;
      }
    }
    if (SameWord(strIn, u"True") || SameText(strIn, u"#TRUE#")) {
      *pboolOut = VARIANT_TRUE;
      return S_OK;
    }
    if (SameWord(strIn, u"False") || SameText(strIn, u"#FALSE#")) {
      *pboolOut = VARIANT_FALSE;
      return S_OK;
    }
    double value;
    HRESULT hr = VarR8FromStr(strIn, lcid, dwFlags, &value);
    if (FAILED(hr)) return hr;
    *pboolOut = value == 0.0 ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  });
}

}  // extern "C"
