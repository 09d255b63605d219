// VarParseNumFromStr: the one number grammar behind every text-to-number conversion.
//
// Shape of an accepted text (each item only when its NUMPRS_ flag is given):
//   prefix  : white space (repeats), one sign, one currency symbol, one '(' in any order
//   number  : "&H"/"&O" and hex/octal digits, or digits with thousands separators after the
//             first digit, one decimal separator, and 'e' [sign] digits right after them
//   suffix  : thousands separators, white space, currency symbols (repeat), one sign when
//             none led, the ')' that closes '('
#include <algorithm>
#include <cstring>

#include "platform/posix/convert_internal.h"
#include "platform/posix/locale_internal.h"

namespace wexl {
namespace posix {
namespace {

constexpr int64_t kExponentCap = 1000000000;  // beyond it every type over- or underflows

// The locale's characters as the parser uses them, viewing the thread's cached entries.
struct NumberChars {
  std::u16string_view decimal;      // never empty
  std::u16string_view mon_decimal;  // may be empty: none
  std::u16string_view currency;     // never empty
  std::u16string_view positive;
  std::u16string_view negative;
  char16_t thousands = 0;      // 0: none
  char16_t mon_thousands = 0;  // 0: none
};

// REQUIRES: the result is used before the thread's next CachedLocale call.
NumberChars LoadChars(LCID lcid, ULONG locale_flags) {
  const LocaleEntries& entries = CachedLocale(lcid, (locale_flags & LOCALE_NOUSEROVERRIDE) != 0);
  NumberChars c;
  c.decimal = entries.Entry(LOCALE_SDECIMAL);
  if (c.decimal.empty()) c.decimal = u".";
  c.mon_decimal = entries.Entry(LOCALE_SMONDECIMALSEP);
  c.currency = entries.Entry(LOCALE_SCURRENCY);
  if (c.currency.empty()) c.currency = u"$";
  c.positive = entries.Entry(LOCALE_SPOSITIVESIGN);
  c.negative = entries.Entry(LOCALE_SNEGATIVESIGN);
  const std::u16string_view thousands = entries.Entry(LOCALE_STHOUSAND);
  const std::u16string_view mon_thousands = entries.Entry(LOCALE_SMONTHOUSANDSEP);
  c.thousands = thousands.empty() ? 0 : thousands[0];
  c.mon_thousands = mon_thousands.empty() ? u',' : mon_thousands[0];
  // A separator that is also the decimal point is only the decimal point.
  if (c.decimal.size() == 1 && c.decimal[0] == c.thousands) c.thousands = 0;
  if (c.decimal.size() == 1 && c.decimal[0] == c.mon_thousands) c.mon_thousands = 0;
  return c;
}

bool IsWhite(char16_t c) { return c == u' ' || c == 0x00A0 || (c >= u'\t' && c <= u'\r'); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A separator written as NBSP also matches a plain space (not the other way round).
bool MatchesSeparator(char16_t c, char16_t sep) {
  return sep != 0 && (c == sep || (sep == 0x00A0 && c == u' '));
}

// Length of token at p, or 0 when the text there does not start with it.
size_t Match(const OLECHAR* p, std::u16string_view token) {
  if (token.empty()) return 0;
  for (size_t i = 0; i < token.size(); ++i) {
    if (p[i] != token[i]) return 0;
  }
  return token.size();
}

int HexValue(char16_t c, int base_shift) {
  int v = -1;
  if (IsDigit(c)) {
    v = c - u'0';
  } else if (base_shift == 4 && c >= u'a' && c <= u'f') {
    v = c - u'a' + 10;
  } else if (base_shift == 4 && c >= u'A' && c <= u'F') {
    v = c - u'A' + 10;
  }
  return v < (1 << base_shift) ? v : -1;
}

class Parser {
 public:
  Parser(const OLECHAR* text, const NumberChars& chars, ULONG in_flags, ParsedNumber* out)
      : p_(text), c_(chars), in_(in_flags), out_(out) {}

  HRESULT Run() {
    const OLECHAR* start = p_;
    out_->digits.clear();
    out_->out_flags = 0;
    out_->base_shift = 0;
    out_->pwr10 = 0;
    if (!PlainDecimal()) {
      Prefix();
      const bool ok = Radix() ? RadixDigits() : DecimalDigits();
      if (!ok) return DISP_E_TYPEMISMATCH;
      Suffix();
      if (paren_open_ && !paren_closed_) return DISP_E_TYPEMISMATCH;
      if (paren_closed_) flags_ |= NUMPRS_PARENS | NUMPRS_NEG;
      if ((in_ & NUMPRS_USE_ALL) && *p_ != 0) return DISP_E_TYPEMISMATCH;
    }
    const ptrdiff_t used = p_ - start;
    out_->chars_used = used > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(used);
    out_->out_flags = flags_;
    return S_OK;
  }

 private:
  bool Allowed(ULONG flag) const { return (in_ & flag) != 0; }

  // True when token could be read inside a plain decimal text: it starts with a digit or the
  // point. (A leading "-" is taken as the sign before any token is tried.)
  static bool StartsLikeNumber(std::u16string_view token, char16_t point) {
    return !token.empty() && (IsDigit(token[0]) || token[0] == point);
  }

  // The usual text, [-]digits[point digits] and its end, with the locale's one-character
  // point "." or ",": read in one pass, giving what the whole grammar gives it (no sign,
  // currency or separator of the locale can start inside it). Returns false, having changed
  // nothing, for any other text, which the whole grammar then reads. REQUIRES: flags_ is 0.
  bool PlainDecimal() {
    const char16_t point = c_.decimal.size() == 1 ? c_.decimal[0] : 0;
    if ((point != u'.' && point != u',') || StartsLikeNumber(c_.currency, point) ||
        StartsLikeNumber(c_.positive, point) || StartsLikeNumber(c_.negative, point)) {
      return false;
    }
    const OLECHAR* p = p_;
    ULONG flags = 0;
    if (*p == u'-') {
      if (!Allowed(NUMPRS_LEADING_MINUS)) return false;
      flags |= NUMPRS_LEADING_MINUS | NUMPRS_NEG;
      ++p;
    }
    const OLECHAR* whole = p;
    while (IsDigit(*p)) ++p;
    const OLECHAR* whole_end = p;
    if (whole_end == whole) return false;
    const OLECHAR* fraction = p;
    if (*p == point) {
      if (!Allowed(NUMPRS_DECIMAL)) return false;
      fraction = ++p;
      while (IsDigit(*p)) ++p;
      if (p == fraction) return false;
      flags |= NUMPRS_DECIMAL;
    }
    if (*p != 0) return false;
    DigitBuffer& d = out_->digits;
    for (const OLECHAR* q = whole; q < whole_end; ++q) {
      if (*q != u'0' || !d.empty()) d.push_back(static_cast<BYTE>(*q - u'0'));
    }
    for (const OLECHAR* q = fraction; q < p; ++q) {
      if (*q != u'0' || !d.empty()) d.push_back(static_cast<BYTE>(*q - u'0'));
    }
    out_->pwr10 = -(p - fraction);
    TrimDigits();
    flags_ = flags;
    p_ = p;
    return true;
  }

  // Trailing zeros of the digits move into the power of ten; no digit at all is the zero.
  void TrimDigits() {
    DigitBuffer& d = out_->digits;
    while (d.size() > 1 && d.back() == 0) {
      d.pop_back();
      ++out_->pwr10;
    }
    if (d.empty()) {
      d.push_back(0);
      out_->pwr10 = 0;
    }
  }

  // Takes a sign at p_ ('+', '-' or the locale's own) when allowed; false if none is there.
  bool TakeSign(ULONG plus_flag, ULONG minus_flag) {
    size_t n = 0;
    bool minus = false;
    if (*p_ == u'+') {
      n = 1;
    } else if (*p_ == u'-') {
      n = 1;
      minus = true;
    } else if ((n = Match(p_, c_.negative)) != 0) {
      minus = true;
    } else {
      n = Match(p_, c_.positive);
    }
    if (n == 0 || !Allowed(minus ? minus_flag : plus_flag)) return false;
    flags_ |= minus ? (minus_flag | NUMPRS_NEG) : plus_flag;
    p_ += n;
    sign_seen_ = true;
    return true;
  }

  void Prefix() {
    for (;;) {
      size_t n;
      if (IsWhite(*p_) && Allowed(NUMPRS_LEADING_WHITE)) {
        flags_ |= NUMPRS_LEADING_WHITE;
        ++p_;
      } else if (!sign_seen_ && TakeSign(NUMPRS_LEADING_PLUS, NUMPRS_LEADING_MINUS)) {
      } else if (!currency_seen_ && Allowed(NUMPRS_CURRENCY) && (n = Match(p_, c_.currency)) != 0) {
        flags_ |= NUMPRS_CURRENCY;
        currency_seen_ = true;
        p_ += n;
      } else if (!paren_open_ && *p_ == u'(' && Allowed(NUMPRS_PARENS)) {
        paren_open_ = true;
        ++p_;
      } else {
        return;
      }
    }
  }

  bool Radix() {
    if (!Allowed(NUMPRS_HEX_OCT) || currency_seen_ || p_[0] != u'&') return false;
    const char16_t kind = p_[1];
    if (kind == u'h' || kind == u'H') {
      out_->base_shift = 4;
    } else if (kind == u'o' || kind == u'O') {
      out_->base_shift = 3;
    } else {
      return false;
    }
    p_ += 2;
    return true;
  }

  bool RadixDigits() {
    bool any = false;
    int v;
    while ((v = HexValue(*p_, out_->base_shift)) >= 0) {
      any = true;
      if (v != 0 || !out_->digits.empty()) out_->digits.push_back(static_cast<BYTE>(v));
      ++p_;
    }
    if (!any) return false;
    if (out_->digits.empty()) out_->digits.push_back(0);
    flags_ |= NUMPRS_HEX_OCT;
    return true;
  }

  // Length of a decimal separator at p_ (the monetary one flags currency), 0 if none.
  size_t DecimalPointAt(bool* monetary) const {
    if (!Allowed(NUMPRS_DECIMAL)) return 0;
    size_t n = Match(p_, c_.decimal);
    *monetary = false;
    if (n == 0 && (n = Match(p_, c_.mon_decimal)) != 0) *monetary = true;
    return n;
  }

  // A thousands separator at p_ that the flags allow; sets its output flags.
  bool TakeThousands() {
    if (!Allowed(NUMPRS_THOUSANDS)) return false;
    if (MatchesSeparator(*p_, c_.thousands)) {
      flags_ |= NUMPRS_THOUSANDS;
    } else if (Allowed(NUMPRS_CURRENCY) && MatchesSeparator(*p_, c_.mon_thousands)) {
      flags_ |= NUMPRS_THOUSANDS | NUMPRS_CURRENCY;
    } else {
      return false;
    }
    ++p_;
    return true;
  }

  void PushDigit(char16_t c, bool fraction) {
    const BYTE d = static_cast<BYTE>(c - u'0');
    if (d != 0 || !out_->digits.empty()) out_->digits.push_back(d);
    if (fraction) --out_->pwr10;
    any_digit_ = true;
  }

  bool DecimalDigits() {
    bool monetary = false;
    for (;;) {
      if (IsDigit(*p_)) {
        PushDigit(*p_++, false);
      } else if (!any_digit_ || DecimalPointAt(&monetary) != 0 || !TakeThousands()) {
        break;
      }
    }
    bool after_digit = any_digit_;
    if (const size_t n = DecimalPointAt(&monetary)) {
      flags_ |= NUMPRS_DECIMAL | (monetary ? NUMPRS_CURRENCY : 0);
      p_ += n;
      after_digit = true;
      // Thousands separators count anywhere after the first digit, in the fraction too.
      while (IsDigit(*p_) || (any_digit_ && TakeThousands())) {
        if (IsDigit(*p_)) PushDigit(*p_++, true);
      }
    }
    if (!any_digit_) return false;
    if (after_digit && Allowed(NUMPRS_EXPONENT) && (*p_ == u'e' || *p_ == u'E') && !Exponent()) {
      return false;
    }
    TrimDigits();
    return true;
  }

  // At 'e': an exponent with at least one digit, else the text is refused.
  bool Exponent() {
    const OLECHAR* q = p_ + 1;
    bool minus = false;
    if (*q == u'+' || *q == u'-') minus = *q++ == u'-';
    if (!IsDigit(*q)) return false;
    int64_t e = 0;
    while (IsDigit(*q)) e = std::min(e * 10 + (*q++ - u'0'), kExponentCap);
    out_->pwr10 += minus ? -e : e;
    out_->pwr10 = std::max(-2 * kExponentCap, std::min(out_->pwr10, 2 * kExponentCap));
    flags_ |= NUMPRS_EXPONENT;
    p_ = q;
    return true;
  }

  void Suffix() {
    const bool decimal = out_->base_shift == 0;
    for (;;) {
      size_t n;
      if (decimal && TakeThousands()) {
      } else if (IsWhite(*p_) && Allowed(NUMPRS_TRAILING_WHITE) &&
                 !MatchesSeparator(*p_, c_.thousands)) {
        flags_ |= NUMPRS_TRAILING_WHITE;
        ++p_;
      } else if (!sign_seen_ && TakeSign(NUMPRS_TRAILING_PLUS, NUMPRS_TRAILING_MINUS)) {
      } else if (paren_open_ && !paren_closed_ && *p_ == u')') {
        paren_closed_ = true;
        ++p_;
      } else if (Allowed(NUMPRS_CURRENCY) && (n = Match(p_, c_.currency)) != 0) {
        flags_ |= NUMPRS_CURRENCY;
        p_ += n;
      } else {
        return;
      }
    }
  }

  const OLECHAR* p_;
  const NumberChars& c_;
  const ULONG in_;
  ParsedNumber* out_;
  ULONG flags_ = 0;
  bool sign_seen_ = false;
  bool currency_seen_ = false;
  bool paren_open_ = false;
  bool paren_closed_ = false;
  bool any_digit_ = false;
};

}  // namespace

NumberDigits ParsedNumber::View() const {
  NumberDigits v;
  v.digits = digits.data();
  v.count = digits.size();
  v.pwr10 = pwr10;
  v.base_shift = base_shift;
  v.negative = (out_flags & NUMPRS_NEG) != 0;
  return v;
}

HRESULT ParseNumber(const OLECHAR* text, LCID lcid, ULONG locale_flags, ULONG in_flags,
                    ParsedNumber* out) {
  const NumberChars chars = LoadChars(lcid, locale_flags);
  return Parser(text, chars, in_flags, out).Run();
}

}  // namespace posix
}  // namespace wexl

extern "C" {

HRESULT VarParseNumFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, NUMPARSE* pnumprs,
                           BYTE* rgbDig) {
  if (pnumprs == nullptr || rgbDig == nullptr || pnumprs->cDig < 1) return E_INVALIDARG;
  if (strIn == nullptr) return DISP_E_TYPEMISMATCH;
  return WexlGuarded([&] {
    wexl::posix::ParsedNumber number;
    HRESULT hr = wexl::posix::ParseNumber(strIn, lcid, dwFlags, pnumprs->dwInFlags, &number);
    if (FAILED(hr)) return hr;
    // Keep what fits; dropped digits move into the power of ten.
    size_t keep = std::min(number.digits.size(), static_cast<size_t>(pnumprs->cDig));
    ULONG flags = number.out_flags;
    int64_t pwr10 = number.pwr10;
    if (keep < number.digits.size()) {
      if (number.base_shift != 0) return static_cast<HRESULT>(DISP_E_OVERFLOW);
      pwr10 += static_cast<int64_t>(number.digits.size() - keep);
      flags |= NUMPRS_INEXACT;
      while (keep > 1 && number.digits[keep - 1] == 0) {
        --keep;
        ++pwr10;
      }
    }
    std::memcpy(rgbDig, number.digits.data(), keep);
    pnumprs->cDig = static_cast<INT>(keep);
    pnumprs->dwOutFlags = flags;
    pnumprs->cchUsed = number.chars_used;
    pnumprs->nBaseShift = number.base_shift;
    pnumprs->nPwr10 = static_cast<INT>(pwr10);
    return S_OK;
  });
}

}  // extern "C"
