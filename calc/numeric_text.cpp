// Parsing and writing of numbers, and their conversions to and from VARIANTs.
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "calc/bstr_text.h"
#include "calc/numeric_digits_internal.h"
#include "wexlcalc/ln_string.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/zerr.h"

namespace {

[[noreturn]] void Fail(const char* pszMessage) {
  ZThrowError(ZErr::kCalcError, "ZNumericString::FromString", pszMessage);
}

// Releases a VARIANT on every path.
struct VariantHolder {
  VARIANT v;
  VariantHolder() { VariantInit(&v); }
  ~VariantHolder() { VariantClear(&v); }
};

// The 19 digits of a store at precision 19 as one count: sum of digit i * 10^i, below 10^19;
// UINT64_MAX when a byte is not a digit (its text would not be a number).
uint64_t CurrencyUnits(const unsigned char* store) {
  const uint64_t nLow = numeric_digits::Load8(store);
  const uint64_t nMiddle = numeric_digits::Load8(store + 8);
  const uint64_t nHigh = numeric_digits::StoreWord(store, 16, 19);
  using numeric_digits::NotDigits;
  if ((NotDigits(nLow) | NotDigits(nMiddle) | NotDigits(nHigh)) != 0) return UINT64_MAX;
  return numeric_digits::WordValue(nLow) + 100000000 * numeric_digits::WordValue(nMiddle) +
         10000000000000000ull * numeric_digits::WordValue(nHigh);
}

// The usual text, "[-]digits[.digits]" with 1 to 41 digits, whose fraction fits the scale and
// whose integer digits fit the precision above it: the rescaling after the parse is then a
// shift up by (scale - fraction digits) that neither fails nor rounds, so each digit is written
// straight to its final position. Any other text returns false with the number unchanged, for
// the full parse and its errors. REQUIRES: pszText not null.
bool ParsePlain(const char* pszText, ZNumericString* pNumber) {
  const int nPrecision = pNumber->m_nPrecision;
  const int nScale = pNumber->m_nScale;
  if (nScale < 0 || nScale > nPrecision || nPrecision > ZNumericString::kMaxDigits) return false;
  const char* p = pszText;
  const bool bNegative = *p == '-';
  if (bNegative) ++p;
  const char* const pDigits = p;
  int nDigits = 0;
  int nPoint = -1;
  for (; *p != '\0'; ++p) {
    if (*p == '.') {
      if (nPoint >= 0) return false;
      nPoint = nDigits;
    } else if (static_cast<unsigned>(*p - '0') > 9 || ++nDigits >= ZNumericString::kMaxDigits) {
      return false;
    }
  }
  const int nFraction = nPoint < 0 ? 0 : nDigits - nPoint;
  if (nDigits == 0 || nFraction > nScale || nDigits - nFraction > nPrecision - nScale) {
    return false;
  }
  std::memset(pNumber->m_digits, 0, sizeof pNumber->m_digits);
  unsigned char* pTop = pNumber->m_digits + nScale - nFraction + nDigits - 1;
  for (p = pDigits; *p != '\0'; ++p) {
    if (*p != '.') *pTop-- = static_cast<unsigned char>(*p - '0');
  }
  pNumber->m_bNegative = bNegative ? 1 : 0;
  return true;
}

// Writes store positions nTop down to nLow as characters at p (nothing when nTop < nLow);
// returns the end. Eight at a time: a word of digits ending at nTop, its bytes reversed, each
// byte given '0' without a carry between bytes (the characters wrap as '0' + digit does). The
// last word may write up to seven characters past the end. REQUIRES: 0 <= nLow, nTop < 42,
// and room for eight characters past the end at p.
char* WriteDigitsDown(const unsigned char* store, int nTop, int nLow, char* p) {
  using numeric_digits::kOnes;
  while (nTop >= nLow) {
    const uint64_t v = nTop >= 7 ? numeric_digits::Load8(store + nTop - 7)
                                 : numeric_digits::Load8(store) << (8 * (7 - nTop));
    const uint64_t c = __builtin_bswap64(v);
    numeric_digits::Store8(reinterpret_cast<unsigned char*>(p),
                           ((c & 0x7F * kOnes) + 0x30 * kOnes) ^ (c & 0x80 * kOnes));
    const int n = nTop - nLow + 1 < 8 ? nTop - nLow + 1 : 8;
    p += n;
    nTop -= n;
  }
  return p;
}

}  // namespace

void ZNumericString::FromString(const char* pszText) {
  if (pszText != nullptr && ParsePlain(pszText, this)) return;
  const int nPrecision = m_nPrecision;
  const int nScale = m_nScale;
  ClearDigits();
  m_nPrecision = 0;
  m_nScale = 0;
  const char* p = pszText != nullptr ? pszText : "";
  if (*p == '-') {
    m_bNegative = 1;
    ++p;
  }
  unsigned char read[kMaxDigits - 1];
  int nDigits = 0;
  int nPoint = -1;  // digits before the point
  for (; *p != '\0'; ++p) {
    if (*p == '.') {
      if (nPoint >= 0) Fail("String has more than one decimal digit.");
      nPoint = nDigits;
      continue;
    }
    const int v = *p - '0';
    ++nDigits;
    if (v < 0 || v > 9) {
      Fail("Decimal digit between 0 and 9 is expected.");
    }
    if (nDigits >= kMaxDigits) {
      Fail("Number is too large to be represented.");
    }
    read[nDigits - 1] = static_cast<unsigned char>(v);
  }
  if (nDigits == 0) {
    m_bNegative = 0;
    m_nPrecision = 1;
    m_nScale = 1;
  } else {
    for (int i = 0; i < nDigits; ++i) m_digits[i] = read[nDigits - 1 - i];
    m_nPrecision = nDigits;
    m_nScale = nPoint < 0 ? 0 : nDigits - nPoint;
  }
  Scale(nPrecision, nScale, TRUE);
}

void ZNumericString::FromVariant(VARIANT* pValue) {
  ZString strText;
  {
    VariantHolder text;
    // In the thread's locale, whose separator UtlConvertToLnString swaps below.
    HRESULT hr = VariantChangeTypeEx(&text.v, pValue, GetThreadLocale(), 0, VT_BSTR);
    // Out of memory is no fault of the input, and a COM client is to see it as such.
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) ZThrowStatusError(ZErr::kCalcError, "ZUtlCalc::FromVariant", hr, "Input Value");
    strText = BstrToZString(text.v.bstrVal);
  }
  UtlConvertToLnString(strText);
  FromString(strText);
}

// After Scale(19, 4) the value is a count of 1/10,000 below 10^19, which is the CY itself when
// it lies below 2^63 in magnitude: the text it prints reads back as exactly that count. Only
// the other values go through the text, so that the conversion refuses them as it refuses
// the text (-2^63 itself it accepts).
void ZNumericString::ToCurrency(VARIANT* pResult) const {
  ZNumericString copy(*this);
  copy.Scale(19, 4, TRUE);
  VariantClear(pResult);
  pResult->vt = VT_CY;
  pResult->cyVal.int64 = 0;
  const uint64_t nUnits = CurrencyUnits(copy.m_digits);
  if (nUnits <= static_cast<uint64_t>(INT64_MAX)) {
    const int64_t nValue = static_cast<int64_t>(nUnits);
    pResult->cyVal.int64 = copy.m_bNegative ? -nValue : nValue;
    return;
  }
  pResult->cyVal = UtlLnStringToCurrency(copy.ToString(FALSE, FALSE));
}

ZString ZNumericString::ToString(BOOL bLeadingZeros, BOOL bKeepTrailingZeros) const {
  const int nPrecision = m_nPrecision;
  const long long nScale = m_nScale;
  const uint64_t nMask = numeric_digits::NonZeroMask(m_digits);
  // Integer digits stored at positions nIntLow and up; a negative scale adds -scale zeros below
  // them, a scale at or above the precision leaves none.
  const int nIntLow = nScale <= 0 ? 0 : (nScale >= nPrecision ? nPrecision : int(nScale));
  int nStart = nPrecision - 1;
  if (!bLeadingZeros) {
    nStart = numeric_digits::MaskEnd(numeric_digits::BelowPosition(nMask, nPrecision)) - 1;
    if (nStart < nIntLow) nStart = nIntLow - 1;
  }
  const long long nReal = nStart - nIntLow + 1;
  const long long nVirtual = nScale < 0 && (nReal > 0 || bLeadingZeros) ? -nScale : 0;
  const bool bZero = nReal == 0 && nVirtual == 0;
  // The first fraction digit is always written, the others up to the last non-zero one.
  long long nKeep = nScale > 0 ? nScale : 0;
  if (!bKeepTrailingZeros && nKeep > 1) {
    const int nFracTop = nScale < nPrecision ? int(nScale) : nPrecision;
    const uint64_t nFraction = numeric_digits::BelowPosition(nMask, nFracTop);
    const int nLow = nFraction != 0 ? numeric_digits::MaskLow(nFraction) : nFracTop;
    nKeep = nLow < nFracTop ? nScale - nLow : 1;
  }
  const long long nLength = (m_bNegative ? 1 : 0) + (bZero ? 1 : nReal + nVirtual) + 1 + nKeep;
  if (nLength > 0x3FFFFFFF) throw std::length_error("ZNumericString::ToString");

  const auto write = [&](char* p) {
    if (m_bNegative) *p++ = '-';
    if (bZero) *p++ = '0';
    p = WriteDigitsDown(m_digits, nStart, nIntLow, p);
    if (nVirtual > 0) {
      std::memset(p, '0', static_cast<size_t>(nVirtual));
      p += nVirtual;
    }
    *p++ = '.';
    if (nKeep > 0) {
      // Fraction positions nScale - 1 down to nScale - nKeep (>= 0); those at or above the
      // precision are 0.
      const long long nBottom = nScale - nKeep;
      long long nTop = nScale - 1;
      if (nTop >= nPrecision) {
        const long long nZeros = nTop - (nBottom > nPrecision ? nBottom : nPrecision) + 1;
        std::memset(p, '0', static_cast<size_t>(nZeros));
        p += nZeros;
        nTop -= nZeros;
      }
      p = WriteDigitsDown(m_digits, static_cast<int>(nTop), static_cast<int>(nBottom), p);
    }
    return p;
  };
  // Within the usual scales the text fits a local buffer (sign, 42 digits, point); both
  // buffers leave room for the digit words' overrun.
  constexpr int kOverrun = 8;
  if (nLength <= 48) {
    char local[48 + kOverrun];
    return ZString(local, static_cast<int>(write(local) - local));
  }
  ZString strText;
  char* const pBegin = strText.GetBuffer(static_cast<int>(nLength) + kOverrun);
  strText.ReleaseBuffer(static_cast<int>(write(pBegin) - pBegin));
  return strText;
}
