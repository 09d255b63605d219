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
  std::u16string_view strDecimal;     // never empty
  std::u16string_view strMonDecimal;  // may be empty: none
  std::u16string_view strCurrency;    // never empty
  std::u16string_view strPositive;
  std::u16string_view strNegative;
  char16_t chThousands = 0;     // 0: none
  char16_t chMonThousands = 0;  // 0: none
};

// REQUIRES: the result is used before the thread's next CachedLocale call.
NumberChars LoadChars(LCID lcid, ULONG dwLocaleFlags) {
  const LocaleEntries& entries = CachedLocale(lcid, (dwLocaleFlags & LOCALE_NOUSEROVERRIDE) != 0);
  NumberChars c;
  c.strDecimal = entries.Entry(LOCALE_SDECIMAL);
  if (c.strDecimal.empty()) c.strDecimal = u".";
  c.strMonDecimal = entries.Entry(LOCALE_SMONDECIMALSEP);
  c.strCurrency = entries.Entry(LOCALE_SCURRENCY);
  if (c.strCurrency.empty()) c.strCurrency = u"$";
  c.strPositive = entries.Entry(LOCALE_SPOSITIVESIGN);
  c.strNegative = entries.Entry(LOCALE_SNEGATIVESIGN);
  const std::u16string_view strThousands = entries.Entry(LOCALE_STHOUSAND);
  const std::u16string_view strMonThousands = entries.Entry(LOCALE_SMONTHOUSANDSEP);
  c.chThousands = strThousands.empty() ? 0 : strThousands[0];
  c.chMonThousands = strMonThousands.empty() ? u',' : strMonThousands[0];
  // A separator that is also the decimal point is only the decimal point.
  if (c.strDecimal.size() == 1 && c.strDecimal[0] == c.chThousands) c.chThousands = 0;
  if (c.strDecimal.size() == 1 && c.strDecimal[0] == c.chMonThousands) c.chMonThousands = 0;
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

int HexValue(char16_t c, int nBaseShift) {
  int v = -1;
  if (IsDigit(c)) {
    v = c - u'0';
  } else if (nBaseShift == 4 && c >= u'a' && c <= u'f') {
    v = c - u'a' + 10;
  } else if (nBaseShift == 4 && c >= u'A' && c <= u'F') {
    v = c - u'A' + 10;
  }
  return v < (1 << nBaseShift) ? v : -1;
}

class Parser {
 public:
  Parser(const OLECHAR* text, const NumberChars& chars, ULONG dwInFlags, ParsedNumber* out)
      : m_p(text), m_chars(chars), m_dwInFlags(dwInFlags), m_pOut(out) {}

  HRESULT Run() {
    const OLECHAR* start = m_p;
    m_pOut->digits.clear();
    m_pOut->dwOutFlags = 0;
    m_pOut->nBaseShift = 0;
    m_pOut->pwr10 = 0;
    if (!PlainDecimal()) {
      Prefix();
      const bool ok = Radix() ? RadixDigits() : DecimalDigits();
      if (!ok) return DISP_E_TYPEMISMATCH;
      Suffix();
      if (m_bParenOpen && !m_bParenClosed) return DISP_E_TYPEMISMATCH;
      if (m_bParenClosed) m_dwFlags |= NUMPRS_PARENS | NUMPRS_NEG;
      if ((m_dwInFlags & NUMPRS_USE_ALL) && *m_p != 0) return DISP_E_TYPEMISMATCH;
    }
    const ptrdiff_t used = m_p - start;
    m_pOut->cchUsed = used > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(used);
    m_pOut->dwOutFlags = m_dwFlags;
    return S_OK;
  }

 private:
  bool Allowed(ULONG flag) const { return (m_dwInFlags & flag) != 0; }

  // True when token could be read inside a plain decimal text: it starts with a digit or the
  // point. (A leading "-" is taken as the sign before any token is tried.)
  static bool StartsLikeNumber(std::u16string_view token, char16_t point) {
    return !token.empty() && (IsDigit(token[0]) || token[0] == point);
  }

  // The usual text, [-]digits[point digits] and its end, with the locale's one-character
  // point "." or ",": read in one pass, giving what the whole grammar gives it (no sign,
  // currency or separator of the locale can start inside it). Returns false, having changed
  // nothing, for any other text, which the whole grammar then reads. REQUIRES: m_dwFlags is 0.
  bool PlainDecimal() {
    const char16_t point = m_chars.strDecimal.size() == 1 ? m_chars.strDecimal[0] : 0;
    if ((point != u'.' && point != u',') || StartsLikeNumber(m_chars.strCurrency, point) ||
        StartsLikeNumber(m_chars.strPositive, point) ||
        StartsLikeNumber(m_chars.strNegative, point)) {
      return false;
    }
    const OLECHAR* p = m_p;
    ULONG flags = 0;
    if (*p == u'-') {
      if (!Allowed(NUMPRS_LEADING_MINUS)) return false;
      flags |= NUMPRS_LEADING_MINUS | NUMPRS_NEG;
      ++p;
    }
    const OLECHAR* whole = p;
    while (IsDigit(*p)) ++p;
    const OLECHAR* pWholeEnd = p;
    if (pWholeEnd == whole) return false;
    const OLECHAR* fraction = p;
    if (*p == point) {
      if (!Allowed(NUMPRS_DECIMAL)) return false;
      fraction = ++p;
      while (IsDigit(*p)) ++p;
      if (p == fraction) return false;
      flags |= NUMPRS_DECIMAL;
    }
    if (*p != 0) return false;
    DigitBuffer& d = m_pOut->digits;
    for (const OLECHAR* q = whole; q < pWholeEnd; ++q) {
      if (*q != u'0' || !d.empty()) d.push_back(static_cast<BYTE>(*q - u'0'));
    }
    for (const OLECHAR* q = fraction; q < p; ++q) {
      if (*q != u'0' || !d.empty()) d.push_back(static_cast<BYTE>(*q - u'0'));
    }
    m_pOut->pwr10 = -(p - fraction);
    TrimDigits();
    m_dwFlags = flags;
    m_p = p;
    return true;
  }

  // Trailing zeros of the digits move into the power of ten; no digit at all is the zero.
  void TrimDigits() {
    DigitBuffer& d = m_pOut->digits;
    while (d.size() > 1 && d.back() == 0) {
      d.pop_back();
      ++m_pOut->pwr10;
    }
    if (d.empty()) {
      d.push_back(0);
      m_pOut->pwr10 = 0;
    }
  }

  // Takes a sign at m_p ('+', '-' or the locale's own) when allowed; false if none is there.
  bool TakeSign(ULONG dwPlusFlag, ULONG dwMinusFlag) {
    size_t n = 0;
    bool minus = false;
    if (*m_p == u'+') {
      n = 1;
    } else if (*m_p == u'-') {
      n = 1;
      minus = true;
    } else if ((n = Match(m_p, m_chars.strNegative)) != 0) {
      minus = true;
    } else {
      n = Match(m_p, m_chars.strPositive);
    }
    if (n == 0 || !Allowed(minus ? dwMinusFlag : dwPlusFlag)) return false;
    m_dwFlags |= minus ? (dwMinusFlag | NUMPRS_NEG) : dwPlusFlag;
    m_p += n;
    m_bSignSeen = true;
    return true;
  }

  void Prefix() {
    for (;;) {
      size_t n;
      if (IsWhite(*m_p) && Allowed(NUMPRS_LEADING_WHITE)) {
        m_dwFlags |= NUMPRS_LEADING_WHITE;
        ++m_p;
      } else if (!m_bSignSeen && TakeSign(NUMPRS_LEADING_PLUS, NUMPRS_LEADING_MINUS)) {
      } else if (!m_bCurrencySeen && Allowed(NUMPRS_CURRENCY) &&
                 (n = Match(m_p, m_chars.strCurrency)) != 0) {
        m_dwFlags |= NUMPRS_CURRENCY;
        m_bCurrencySeen = true;
        m_p += n;
      } else if (!m_bParenOpen && *m_p == u'(' && Allowed(NUMPRS_PARENS)) {
        m_bParenOpen = true;
        ++m_p;
      } else {
        return;
      }
    }
  }

  bool Radix() {
    if (!Allowed(NUMPRS_HEX_OCT) || m_bCurrencySeen || m_p[0] != u'&') return false;
    const char16_t kind = m_p[1];
    if (kind == u'h' || kind == u'H') {
      m_pOut->nBaseShift = 4;
    } else if (kind == u'o' || kind == u'O') {
      m_pOut->nBaseShift = 3;
    } else {
      return false;
    }
    m_p += 2;
    return true;
  }

  bool RadixDigits() {
    bool any = false;
    int v;
    while ((v = HexValue(*m_p, m_pOut->nBaseShift)) >= 0) {
      any = true;
      if (v != 0 || !m_pOut->digits.empty()) m_pOut->digits.push_back(static_cast<BYTE>(v));
      ++m_p;
    }
    if (!any) return false;
    if (m_pOut->digits.empty()) m_pOut->digits.push_back(0);
    m_dwFlags |= NUMPRS_HEX_OCT;
    return true;
  }

  // Length of a decimal separator at m_p (the monetary one flags currency), 0 if none.
  size_t DecimalPointAt(bool* monetary) const {
    if (!Allowed(NUMPRS_DECIMAL)) return 0;
    size_t n = Match(m_p, m_chars.strDecimal);
    *monetary = false;
    if (n == 0 && (n = Match(m_p, m_chars.strMonDecimal)) != 0) *monetary = true;
    return n;
  }

  // A thousands separator at m_p that the flags allow; sets its output flags.
  bool TakeThousands() {
    if (!Allowed(NUMPRS_THOUSANDS)) return false;
    if (MatchesSeparator(*m_p, m_chars.chThousands)) {
      m_dwFlags |= NUMPRS_THOUSANDS;
    } else if (Allowed(NUMPRS_CURRENCY) && MatchesSeparator(*m_p, m_chars.chMonThousands)) {
      m_dwFlags |= NUMPRS_THOUSANDS | NUMPRS_CURRENCY;
    } else {
      return false;
    }
    ++m_p;
    return true;
  }

  void PushDigit(char16_t c, bool fraction) {
    const BYTE d = static_cast<BYTE>(c - u'0');
    if (d != 0 || !m_pOut->digits.empty()) m_pOut->digits.push_back(d);
    if (fraction) --m_pOut->pwr10;
    m_bAnyDigit = true;
  }

  bool DecimalDigits() {
    bool monetary = false;
    for (;;) {
      if (IsDigit(*m_p)) {
        PushDigit(*m_p++, false);
      } else if (!m_bAnyDigit || DecimalPointAt(&monetary) != 0 || !TakeThousands()) {
        break;
      }
    }
    bool bAfterDigit = m_bAnyDigit;
    if (const size_t n = DecimalPointAt(&monetary)) {
      m_dwFlags |= NUMPRS_DECIMAL | (monetary ? NUMPRS_CURRENCY : 0);
      m_p += n;
      bAfterDigit = true;
      // Thousands separators count anywhere after the first digit, in the fraction too.
      while (IsDigit(*m_p) || (m_bAnyDigit && TakeThousands())) {
        if (IsDigit(*m_p)) PushDigit(*m_p++, true);
      }
    }
    if (!m_bAnyDigit) return false;
    if (bAfterDigit && Allowed(NUMPRS_EXPONENT) && (*m_p == u'e' || *m_p == u'E') && !Exponent()) {
      return false;
    }
    TrimDigits();
    return true;
  }

  // At 'e': an exponent with at least one digit, else the text is refused.
  bool Exponent() {
    const OLECHAR* q = m_p + 1;
    bool minus = false;
    if (*q == u'+' || *q == u'-') minus = *q++ == u'-';
    if (!IsDigit(*q)) return false;
    int64_t e = 0;
    while (IsDigit(*q)) e = std::min(e * 10 + (*q++ - u'0'), kExponentCap);
    m_pOut->pwr10 += minus ? -e : e;
    m_pOut->pwr10 = std::max(-2 * kExponentCap, std::min(m_pOut->pwr10, 2 * kExponentCap));
    m_dwFlags |= NUMPRS_EXPONENT;
    m_p = q;
    return true;
  }

  void Suffix() {
    const bool decimal = m_pOut->nBaseShift == 0;
    for (;;) {
      size_t n;
      if (decimal && TakeThousands()) {
      } else if (IsWhite(*m_p) && Allowed(NUMPRS_TRAILING_WHITE) &&
                 !MatchesSeparator(*m_p, m_chars.chThousands)) {
        m_dwFlags |= NUMPRS_TRAILING_WHITE;
        ++m_p;
      } else if (!m_bSignSeen && TakeSign(NUMPRS_TRAILING_PLUS, NUMPRS_TRAILING_MINUS)) {
      } else if (m_bParenOpen && !m_bParenClosed && *m_p == u')') {
        m_bParenClosed = true;
        ++m_p;
      } else if (Allowed(NUMPRS_CURRENCY) && (n = Match(m_p, m_chars.strCurrency)) != 0) {
        m_dwFlags |= NUMPRS_CURRENCY;
        m_p += n;
      } else {
        return;
      }
    }
  }

  const OLECHAR* m_p;
  const NumberChars& m_chars;
  const ULONG m_dwInFlags;
  ParsedNumber* m_pOut;
  ULONG m_dwFlags = 0;
  bool m_bSignSeen = false;
  bool m_bCurrencySeen = false;
  bool m_bParenOpen = false;
  bool m_bParenClosed = false;
  bool m_bAnyDigit = false;
};

}  // namespace

NumberDigits ParsedNumber::View() const {
  NumberDigits v;
  v.digits = digits.data();
  v.count = digits.size();
  v.pwr10 = pwr10;
  v.nBaseShift = nBaseShift;
  v.negative = (dwOutFlags & NUMPRS_NEG) != 0;
  return v;
}

HRESULT ParseNumber(const OLECHAR* text, LCID lcid, ULONG dwLocaleFlags, ULONG dwInFlags,
                    ParsedNumber* out) {
  const NumberChars chars = LoadChars(lcid, dwLocaleFlags);
  return Parser(text, chars, dwInFlags, out).Run();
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
    ULONG flags = number.dwOutFlags;
    int64_t pwr10 = number.pwr10;
    if (keep < number.digits.size()) {
      if (number.nBaseShift != 0) return static_cast<HRESULT>(DISP_E_OVERFLOW);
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
    pnumprs->cchUsed = number.cchUsed;
    pnumprs->nBaseShift = number.nBaseShift;
    pnumprs->nPwr10 = static_cast<INT>(pwr10);
    return S_OK;
  });
}

}  // extern "C"
