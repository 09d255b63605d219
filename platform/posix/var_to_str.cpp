// Numbers and booleans to text (VarBstrFrom*): plain digits, the locale's decimal separator,
// no grouping.
#include <cmath>
#include <string>

#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"

namespace wexl {
namespace posix {
namespace {

using u128 = unsigned __int128;

std::u16string DecimalSeparator(LCID lcid, ULONG flags) {
  std::u16string sep = LocaleText(lcid, LOCALE_SDECIMAL, (flags & LOCALE_NOUSEROVERRIDE) != 0);
  return sep.empty() ? u"." : sep;
}

std::u16string UnsignedText(u128 v) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return text;
}

// mag / 10^scale exactly, without trailing fraction zeros: (15000, 4) -> "1.5".
std::u16string ScaledText(u128 mag, int scale, bool negative, const std::u16string& sep) {
  std::u16string digits = UnsignedText(mag);
  while (scale > 0 && digits.size() > 1 && digits.back() == u'0') {
    digits.pop_back();
    --scale;
  }
  if (scale > 0 && digits == u"0") scale = 0;
  if (static_cast<int>(digits.size()) <= scale) {
    digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), u'0');
  }
  if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), sep);
  if (negative && mag != 0) digits.insert(digits.begin(), u'-');
  return digits;
}

HRESULT SignedToBstr(int64_t v, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  return Guarded([&] { return MakeBstr(Widen(std::to_string(v)), out); });
}

HRESULT UnsignedToBstr(uint64_t v, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  return Guarded([&] { return MakeBstr(Widen(std::to_string(v)), out); });
}

// A double with `precision` significant digits: fixed while it needs at most `precision`
// digits after the point and stays below 10^precision, else d.dddE+XX.
HRESULT RealText(double value, int precision, LCID lcid, ULONG flags, std::u16string* text) {
  if (!std::isfinite(value)) return DISP_E_TYPEMISMATCH;
  int e = 0;
  const std::string digits = DoubleDigits(value, precision, &e);
  const int k = static_cast<int>(digits.size());
  const std::u16string sep = DecimalSeparator(lcid, flags);
  std::u16string out = (std::signbit(value) && digits != "0") ? u"-" : u"";
  if (e >= precision || (e < 0 && -e - 1 + k > precision)) {
    out += static_cast<char16_t>(digits[0]);
    if (k > 1) out += sep + Widen(digits.substr(1));
    std::string exp = std::to_string(e < 0 ? -e : e);
    if (exp.size() < 2) exp.insert(0, 1, '0');
    out += Widen((e < 0 ? "E-" : "E+") + exp);
  } else if (e >= 0) {
    out += Widen(digits.substr(0, e + 1));
    if (k <= e) out.append(static_cast<size_t>(e + 1 - k), u'0');
    if (k > e + 1) out += sep + Widen(digits.substr(e + 1));
  } else {
    out += u"0" + sep + std::u16string(static_cast<size_t>(-e - 1), u'0') + Widen(digits);
  }
  *text = out;
  return S_OK;
}

HRESULT RealToBstr(double value, int precision, LCID lcid, ULONG flags, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    std::u16string text;
    HRESULT hr = RealText(value, precision, lcid, flags, &text);
    return FAILED(hr) ? hr : MakeBstr(text, out);
  });
}

HRESULT DecimalText(const DECIMAL& dec, LCID lcid, ULONG flags, std::u16string* text) {
  if (dec.scale > 28 || (dec.sign != 0 && dec.sign != DECIMAL_NEG)) return E_INVALIDARG;
  const u128 mag = (static_cast<u128>(dec.Hi32) << 64) | dec.Lo64;
  *text = ScaledText(mag, dec.scale, dec.sign != 0, DecimalSeparator(lcid, flags));
  return S_OK;
}

std::u16string CurrencyText(CY cy, LCID lcid, ULONG flags) {
  const bool negative = cy.int64 < 0;
  const u128 mag = negative ? u128(0) - static_cast<u128>(static_cast<__int128>(cy.int64))
                            : static_cast<u128>(cy.int64);
  return ScaledText(mag, 4, negative, DecimalSeparator(lcid, flags));
}

std::u16string BoolText(VARIANT_BOOL value, LCID lcid, ULONG flags) {
  if ((flags & VAR_LOCALBOOL) == 0) return value != 0 ? u"True" : u"False";
  return LocaleText(lcid, value != 0 ? WEXL_LOCALE_STRUE : WEXL_LOCALE_SFALSE,
                    (flags & LOCALE_NOUSEROVERRIDE) != 0);
}

}  // namespace

}  // namespace posix
}  // namespace wexl

using namespace wexl::posix;

extern "C" {

HRESULT VarBstrFromI1(CHAR cIn, LCID, ULONG, BSTR* pbstrOut) {
  return SignedToBstr(static_cast<signed char>(cIn), pbstrOut);
}
HRESULT VarBstrFromI2(SHORT iVal, LCID, ULONG, BSTR* pbstrOut) {
  return SignedToBstr(iVal, pbstrOut);
}
HRESULT VarBstrFromI4(LONG lIn, LCID, ULONG, BSTR* pbstrOut) { return SignedToBstr(lIn, pbstrOut); }
HRESULT VarBstrFromI8(LONGLONG i64In, LCID, ULONG, BSTR* pbstrOut) {
  return SignedToBstr(i64In, pbstrOut);
}
HRESULT VarBstrFromUI1(BYTE bVal, LCID, ULONG, BSTR* pbstrOut) {
  return UnsignedToBstr(bVal, pbstrOut);
}
HRESULT VarBstrFromUI2(USHORT uiIn, LCID, ULONG, BSTR* pbstrOut) {
  return UnsignedToBstr(uiIn, pbstrOut);
}
HRESULT VarBstrFromUI4(ULONG ulIn, LCID, ULONG, BSTR* pbstrOut) {
  return UnsignedToBstr(ulIn, pbstrOut);
}
HRESULT VarBstrFromUI8(ULONGLONG ui64In, LCID, ULONG, BSTR* pbstrOut) {
  return UnsignedToBstr(ui64In, pbstrOut);
}

HRESULT VarBstrFromR4(FLOAT fltIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  return RealToBstr(fltIn, 7, lcid, dwFlags, pbstrOut);
}

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  return RealToBstr(dblIn, 15, lcid, dwFlags, pbstrOut);
}

HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  return Guarded([&] { return MakeBstr(CurrencyText(cyIn, lcid, dwFlags), pbstrOut); });
}

HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pdecIn == nullptr || pbstrOut == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    std::u16string text;
    HRESULT hr = DecimalText(*pdecIn, lcid, dwFlags, &text);
    return FAILED(hr) ? hr : MakeBstr(text, pbstrOut);
  });
}

HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  return Guarded([&] { return MakeBstr(BoolText(boolIn, lcid, dwFlags), pbstrOut); });
}

}  // extern "C"
