// Numbers and booleans to text (VarBstrFrom*): plain digits, the locale's decimal separator,
// no grouping.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"

namespace wexl {
namespace posix {
namespace {

using u128 = unsigned __int128;

// REQUIRES: no CachedLocale call of this thread while the view is used.
std::u16string_view DecimalSeparator(LCID lcid, ULONG flags) {
  const std::u16string_view sep =
      CachedLocale(lcid, (flags & LOCALE_NOUSEROVERRIDE) != 0).Entry(LOCALE_SDECIMAL);
  // An empty entry falls back to a point, so that the fraction never runs straight into the
  // integer digits.
  return sep.empty() ? std::u16string_view(u".") : sep;
}

// Writes the decimal digits of v so that they end just before end; returns their start.
// REQUIRES: 39 characters of room (the digits of 2^128).
template <typename Char>
Char* DigitsBefore(u128 v, Char* end) {
  if (v <= UINT64_MAX) {  // 64-bit division is far cheaper than the 128-bit one
    uint64_t w = static_cast<uint64_t>(v);
    // The digits come out lowest first, hence the backward writing; testing at the end lets 0
    // still give one digit, "0".
    do {
      *--end = static_cast<Char>('0' + static_cast<int>(w % 10));
      w /= 10;
    } while (w != 0);
    return end;
  }
  do {
    *--end = static_cast<Char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return end;
}

// mag / 10^scale exactly, without trailing fraction zeros: (15000, 4) -> "1.5".
void ScaledText(u128 mag, int scale, bool negative, std::u16string_view sep, TextBuffer* out) {
  char buf[40];
  const char* digits = DigitsBefore(mag, buf + sizeof buf);
  size_t n = static_cast<size_t>(buf + sizeof buf - digits);
  // (15000, 4) drops three zeros and leaves n = 2 and scale = 1. The scale stops the loop at the
  // point, so zeros of the integer part stay: (1000, 2) ends as "10".
  while (scale > 0 && n > 1 && digits[n - 1] == '0') {
    --n;
    --scale;
  }
  // The loop keeps the single digit of zero, so (0, 4) arrives here with scale 4; dropping the
  // scale gives "0" instead of "0.0000".
  if (scale > 0 && n == 1 && digits[0] == '0') scale = 0;
  const size_t fraction = static_cast<size_t>(scale);
  if (negative && mag != 0) out->Append(u'-');
  // No digit is left for the integer part: (1, 4) has n = 1 and fraction = 4 and becomes "0", the
  // separator, "000" and "1".
  if (n <= fraction) {
    out->Append(u'0');
    out->Append(sep);
    out->AppendRepeated(u'0', fraction - n);
    out->AppendAscii(digits, n);
    return;
  }
  out->AppendAscii(digits, n - fraction);
  if (fraction > 0) {
    out->Append(sep);
    out->AppendAscii(digits + n - fraction, fraction);
  }
}

HRESULT IntegerToBstr(u128 magnitude, bool negative, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  char16_t buf[41];
  char16_t* p = DigitsBefore(magnitude, buf + sizeof buf / sizeof buf[0]);
  // The callers set negative only for values below zero, so "-0" cannot arise; the buffer holds 39
  // digits and this sign.
  if (negative) *--p = u'-';
  return MakeBstr(std::u16string_view(p, static_cast<size_t>(buf + sizeof buf / sizeof buf[0] - p)),
                  out);
}

HRESULT SignedToBstr(int64_t v, BSTR* out) {
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 does not fit
  // int64_t; its text is "-9223372036854775808".
  const uint64_t magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : uint64_t(v);
  return IntegerToBstr(magnitude, v < 0, out);
}

HRESULT UnsignedToBstr(uint64_t v, BSTR* out) { return IntegerToBstr(v, false, out); }

// A double with `precision` significant digits: fixed while it needs at most `precision`
// digits after the point and stays below 10^precision, else d.dddE+XX.
HRESULT RealText(double value, int precision, LCID lcid, ULONG flags, TextBuffer* out) {
  if (!std::isfinite(value)) return DISP_E_TYPEMISMATCH;
  int e = 0;
  const std::string digits = DoubleDigits(value, precision, &e);
  const int k = static_cast<int>(digits.size());
  const std::u16string_view sep = DecimalSeparator(lcid, flags);
  if (std::signbit(value) && digits != "0") out->Append(u'-');
  // e is the power of ten of the first digit. Below 1 the fixed form needs -e - 1 zeros and then k
  // digits after the point: with precision 15, the digit "1" at e = -15 needs 15 places and stays
  // fixed, while at e = -16 it needs 16 and becomes "1E-16".
  if (e >= precision || (e < 0 && -e - 1 + k > precision)) {
    out->Append(static_cast<char16_t>(digits[0]));
    if (k > 1) {
      out->Append(sep);
      out->AppendAscii(digits.data() + 1, static_cast<size_t>(k - 1));
    }
    out->AppendAscii(e < 0 ? "E-" : "E+", 2);
    char buf[12];
    const char* exp = DigitsBefore(static_cast<u128>(e < 0 ? -e : e), buf + sizeof buf);
    // The exponent has at least two digits: 7 becomes "07", 300 stays as it is.
    if (buf + sizeof buf - exp < 2) out->Append(u'0');
    out->AppendAscii(exp, static_cast<size_t>(buf + sizeof buf - exp));
  } else if (e >= 0) {
    // 1234.5 has the digits "12345" and e = 3, so four go before the separator and one after it.
    // The digit "1" with e = 2 runs out early and is filled up with two zeros to "100".
    out->AppendAscii(digits.data(), static_cast<size_t>(std::min(e + 1, k)));
    if (k <= e) out->AppendRepeated(u'0', static_cast<size_t>(e + 1 - k));
    if (k > e + 1) {
      out->Append(sep);
      out->AppendAscii(digits.data() + e + 1, static_cast<size_t>(k - e - 1));
    }
  } else {
    out->Append(u'0');
    out->Append(sep);
    // The digit "5" with e = -2 gets one zero after the separator: "0.05".
    out->AppendRepeated(u'0', static_cast<size_t>(-e - 1));
    out->AppendAscii(digits.data(), digits.size());
  }
  return S_OK;
}

HRESULT RealToBstr(double value, int precision, LCID lcid, ULONG flags, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  return WexlGuarded([&] {
    TextBuffer text;
    HRESULT hr = RealText(value, precision, lcid, flags, &text);
    return FAILED(hr) ? hr : text.ToBstr(out);
  });
}

HRESULT DecimalText(const DECIMAL& dec, LCID lcid, ULONG flags, TextBuffer* text) {
  if (dec.scale > 28 || (dec.sign != 0 && dec.sign != DECIMAL_NEG)) return E_INVALIDARG;
  // Hi32 holds the top bits of a 96-bit magnitude; it is widened first because a 32-bit value
  // cannot be shifted by 64.
  const u128 mag = (static_cast<u128>(dec.Hi32) << 64) | dec.Lo64;
  ScaledText(mag, dec.scale, dec.sign != 0, DecimalSeparator(lcid, flags), text);
  return S_OK;
}

void CurrencyText(CY cy, LCID lcid, ULONG flags, TextBuffer* text) {
  const bool negative = cy.int64 < 0;
  // Widened with its sign and then negated modulo 2^128, the lowest CY gives 2^63 without signed
  // overflow.
  const u128 mag = negative ? u128(0) - static_cast<u128>(static_cast<__int128>(cy.int64))
                            : static_cast<u128>(cy.int64);
  ScaledText(mag, 4, negative, DecimalSeparator(lcid, flags), text);
}

// REQUIRES: no CachedLocale call of this thread while the view is used.
std::u16string_view BoolText(VARIANT_BOOL value, LCID lcid, ULONG flags) {
  // Without VAR_LOCALBOOL the words are English whatever the lcid, and any non-zero value counts
  // as true, not only -1.
  if ((flags & VAR_LOCALBOOL) == 0) return value != 0 ? u"True" : u"False";
  return CachedLocale(lcid, (flags & LOCALE_NOUSEROVERRIDE) != 0)
      .Entry(value != 0 ? WEXL_LOCALE_STRUE : WEXL_LOCALE_SFALSE);
}

}  // namespace

}  // namespace posix
}  // namespace wexl

using namespace wexl::posix;

extern "C" {

HRESULT VarBstrFromI1(CHAR cIn, LCID, ULONG, BSTR* pbstrOut) {
  // The cast fixes the signedness: byte 0xFF gives "-1" even where plain char is unsigned.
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
  // Seven digits hide what widening to double brings to light: 0.1f is about 0.10000000149 as a
  // double, but its text is "0.1".
  return RealToBstr(fltIn, 7, lcid, dwFlags, pbstrOut);
}

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  return RealToBstr(dblIn, 15, lcid, dwFlags, pbstrOut);
}

HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  return WexlGuarded([&] {
    TextBuffer text;
    CurrencyText(cyIn, lcid, dwFlags, &text);
    return text.ToBstr(pbstrOut);
  });
}

HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pdecIn == nullptr || pbstrOut == nullptr) return E_INVALIDARG;
  return WexlGuarded([&] {
    TextBuffer text;
    HRESULT hr = DecimalText(*pdecIn, lcid, dwFlags, &text);
    return FAILED(hr) ? hr : text.ToBstr(pbstrOut);
  });
}

HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  // The view from BoolText goes straight into MakeBstr, with no other locale lookup by this
  // function in between.
  return WexlGuarded([&] { return MakeBstr(BoolText(boolIn, lcid, dwFlags), pbstrOut); });
}

}  // extern "C"
