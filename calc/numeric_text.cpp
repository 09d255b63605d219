// Parsing and writing of numbers, and their conversions to and from VARIANTs.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "calc/bstr_text.h"
#include "calc/numeric_digits_internal.h"
#include "calc/numeric_limbs_internal.h"
#include "platform/decimal_range.h"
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

// WriteDigitsDown for positions nTop down to nLow of a precision field that may lie above the
// store: positions at or above it hold nothing and are written as "0". REQUIRES: 0 <= nLow,
// room for eight characters past the end at p.
char* WritePositionsDown(const unsigned char* store, long long nTop, long long nLow, char* p) {
  constexpr long long kStore = ZNumericString::kMaxDigits;
  if (nTop >= kStore && nTop >= nLow) {
    const long long nZeros = nTop - (nLow > kStore ? nLow : kStore) + 1;
    std::memset(p, '0', static_cast<size_t>(nZeros));
    p += nZeros;
    nTop -= nZeros;
  }
  return WriteDigitsDown(store, static_cast<int>(nTop), static_cast<int>(nLow), p);
}

}  // namespace

// The text is read eight characters a word while they are all digits (a word with anything
// else, or one that could hold the 42nd digit, goes character by character, which raises the
// errors in the text's order). The digits, kept in text order after eight zeros, are placed
// reversed a word at a time. Where the rescaling only appends zeros below them (a shift of 0
// to 41 places that keeps every significant digit inside the target), they are placed at
// their final positions at once; otherwise they take the steps through Scale.
void ZNumericString::FromString(const char* pszText) {
  using numeric_digits::kOnes;
  using numeric_digits::Load8;
  using numeric_digits::Store8;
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
  const size_t nLength = std::strlen(p);
  unsigned char text[8 + kMaxDigits - 1 + 8] = {};
  unsigned char* const read = text + 8;
  int nDigits = 0;
  int nPoint = -1;  // digits before the point
  for (size_t i = 0; i < nLength;) {
    // The run of digits at i, up to eight, from one word (the end of the text reads as NULs).
    // A byte below '0' borrows from the next one up, but is itself the first one caught.
    const unsigned char* const pText = reinterpret_cast<const unsigned char*>(p);
    uint64_t w = 0;
    if (i + 8 <= nLength) {
      w = Load8(pText + i);
    } else if (nLength >= 8) {
      w = Load8(pText + nLength - 8) >> (8 * (i + 8 - nLength));
    } else {
      for (size_t j = nLength; j-- > i;) w = (w << 8) | pText[j];
    }
    const uint64_t v = w - 0x30 * kOnes;
    const uint64_t nNot = numeric_digits::NotDigits(v);
    const int nRun = nNot == 0 ? 8 : __builtin_ctzll(nNot) / 8;
    if (nRun > 0 && nDigits + nRun < kMaxDigits) {
      Store8(read + nDigits, v);  // the bytes past the run are overwritten or never read
      nDigits += nRun;
      i += static_cast<size_t>(nRun);
      continue;
    }
    // One character by the rules, which raise the errors in the text's order.
    const char c = p[i++];
    if (c == '.') {
      if (nPoint >= 0) Fail("String has more than one decimal digit.");
      nPoint = nDigits;
      continue;
    }
    const int nValue = c - '0';
    ++nDigits;
    if (nValue < 0 || nValue > 9) {
      Fail("Decimal digit between 0 and 9 is expected.");
    }
    if (nDigits >= kMaxDigits) {
      Fail("Number is too large to be represented.");
    }
    read[nDigits - 1] = static_cast<unsigned char>(nValue);
  }
  if (nDigits == 0) {
    m_bNegative = 0;
    m_nPrecision = 1;
    m_nScale = 1;
    Scale(nPrecision, nScale, TRUE);
    return;
  }
  const int nReadScale = nPoint < 0 ? 0 : nDigits - nPoint;
  const long long nShift = static_cast<long long>(nScale) - nReadScale;
  int nLead = 0;  // leading zeros of the text
  while (nLead < nDigits && read[nLead] == 0) ++nLead;
  const int nTop = nDigits - 1 - nLead;  // the top significant position, -1 for zero
  const bool bPlaceOnly = nPrecision >= 0 && nPrecision <= kMaxDigits && nShift >= 0 &&
                          nShift < kMaxDigits && nTop + nShift < nPrecision;
  const int nOffset = bPlaceOnly ? static_cast<int>(nShift) : 0;
  // Positions up to 41 + 41 (the leading zeros may reach past the store) and a word's room.
  unsigned char placed[2 * kMaxDigits + 8] = {};
  for (int j = 0; j < nDigits; j += 8) {
    Store8(placed + nOffset + j, __builtin_bswap64(Load8(read + nDigits - 8 - j)));
  }
  std::memcpy(m_digits, placed, kMaxDigits);
  if (bPlaceOnly) {
    m_nPrecision = nPrecision;
    m_nScale = nScale;
    return;
  }
  m_nPrecision = nDigits;
  m_nScale = nReadScale;
  Scale(nPrecision, nScale, TRUE);
}

void ZNumericString::FromVariant(VARIANT* pValue) {
  ZString strText;
  {
    VariantHolder text;
    // In the thread's locale, whose separator UtlConvertToLnString swaps below.
    HRESULT hr = WexlIsMalformedDecimal(pValue)
                     ? E_INVALIDARG
                     : VariantChangeTypeEx(&text.v, pValue, GetThreadLocale(), 0, VT_BSTR);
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
namespace {

// Currency units (the value times 10^4, rounded half up) read straight from the store: digits
// [s - 4, end) as an integer of at most 19 digits, plus one when the byte at s - 5 is 5 or more.
// Taken for a scale of 4 to 42 and a value below 10^15 (no non-zero byte from s + 15 on) whose
// digits read are 0 to 9: there Scale(19, 4, TRUE) cannot fail, whatever the precision, and
// keeps exactly those digits. Returns UINT64_MAX otherwise, for the road through Scale.
uint64_t DirectCurrencyUnits(const ZNumericString& n) {
  const int s = n.m_nScale;
  if (s < 4 || s > ZNumericString::kMaxDigits) return UINT64_MAX;
  const int nEnd = numeric_digits::MaskEnd(numeric_digits::NonZeroMask(n.m_digits));
  if (nEnd > s + 15) return UINT64_MAX;
  const int nLow = s - 4;
  using numeric_digits::NotDigits;
  using numeric_digits::WordValue;
  if (nLow + 24 <= ZNumericString::kMaxDigits) {
    // Three whole words: the positions from nEnd on are 0, so no read needs to wait for the
    // mask to be cut at nEnd.
    using numeric_digits::Load8;
    const uint64_t w0 = Load8(n.m_digits + nLow);
    const uint64_t w1 = Load8(n.m_digits + nLow + 8);
    const uint64_t w2 = Load8(n.m_digits + nLow + 16);
    if ((NotDigits(w0) | NotDigits(w1) | NotDigits(w2)) != 0) return UINT64_MAX;
    const uint64_t nUnits =
        WordValue(w0) + 100000000 * WordValue(w1) + 10000000000000000ull * WordValue(w2);
    return s >= 5 && n.m_digits[s - 5] >= 5 ? nUnits + 1 : nUnits;
  }
  uint64_t nUnits = 0;
  if (nEnd > nLow) {
    using numeric_limbs::DigitWord;
    const int nCount = nEnd - nLow;  // 1 to 19
    uint64_t w = DigitWord(n.m_digits, nLow, nCount < 8 ? nCount : 8);
    uint64_t nNot = NotDigits(w);
    nUnits = WordValue(w);
    if (nCount > 8) {
      w = DigitWord(n.m_digits, nLow + 8, nCount < 16 ? nCount - 8 : 8);
      nNot |= NotDigits(w);
      nUnits += 100000000 * WordValue(w);
    }
    if (nCount > 16) {
      w = DigitWord(n.m_digits, nLow + 16, nCount - 16);
      nNot |= NotDigits(w);
      nUnits += 10000000000000000ull * WordValue(w);
    }
    if (nNot != 0) return UINT64_MAX;
  }
  return s >= 5 && n.m_digits[s - 5] >= 5 ? nUnits + 1 : nUnits;
}

// True when VariantClear would only set VT_EMPTY: the types that hold no resource.
bool HoldsNothing(VARTYPE vt) { return vt <= VT_DATE || vt == VT_BOOL; }

}  // namespace

void ZNumericString::ToCurrency(VARIANT* pResult) const {
  const uint64_t nDirect = DirectCurrencyUnits(*this);
  if (nDirect <= static_cast<uint64_t>(INT64_MAX)) {
    if (!HoldsNothing(pResult->vt)) VariantClear(pResult);
    pResult->vt = VT_CY;
    const int64_t nValue = static_cast<int64_t>(nDirect);
    pResult->cyVal.int64 = m_bNegative ? -nValue : nValue;
    return;
  }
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
  if (!bLeadingZeros && nScale > 0 && nScale < nPrecision && nPrecision <= kMaxDigits) {
    // The usual form, integer and fraction digits both inside the store: the integer digits
    // from the top one (or "0"), the point, the fraction digits down to the last non-zero one
    // (at least one) or all of them.
    const int nPoint = static_cast<int>(nScale);
    const uint64_t nMask =
        numeric_digits::BelowPosition(numeric_digits::NonZeroMask(m_digits), nPrecision);
    const int nTop = numeric_digits::MaskEnd(nMask) - 1;
    const uint64_t nFraction = nMask & ((uint64_t{1} << nPoint) - 1);
    const int nLow = bKeepTrailingZeros ? 0
                     : nFraction == 0   ? nPoint - 1
                                        : numeric_digits::MaskLow(nFraction);
    char local[kMaxDigits + 2 + 8];  // sign, digits, point and the digit words' overrun
    char* p = local;
    if (m_bNegative) *p++ = '-';
    if (nTop < nPoint) {
      *p++ = '0';
    } else {
      p = WriteDigitsDown(m_digits, nTop, nPoint, p);
    }
    *p++ = '.';
    p = WriteDigitsDown(m_digits, nPoint - 1, nLow, p);
    return ZString(local, static_cast<int>(p - local));
  }
  const uint64_t nMask = numeric_digits::NonZeroMask(m_digits);
  // Positions in 64 bits: the fields are public and any int, and a precision below 0 holds no
  // digits, as 0 does; positions from the store's top to the precision hold 0.
  const long long nPositions = nPrecision < 0 ? 0 : nPrecision;
  const int nInStore = nPrecision < 0 ? 0 : nPrecision > kMaxDigits ? kMaxDigits : nPrecision;
  // Integer digits stored at positions nIntLow and up; a negative scale adds -scale zeros below
  // them, a scale at or above the precision leaves none.
  const long long nIntLow = nScale <= 0 ? 0 : (nScale >= nPositions ? nPositions : nScale);
  long long nStart = nPositions - 1;
  if (!bLeadingZeros) {
    // Never above the highest non-zero digit of the value.
    const long long nTop =
        numeric_digits::MaskEnd(numeric_digits::BelowPosition(nMask, nInStore)) - 1;
    if (nTop < nStart) nStart = nTop;
    if (nStart < nIntLow) nStart = nIntLow - 1;
  }
  const long long nReal = nStart - nIntLow + 1;
  const long long nVirtual = nScale < 0 && (nReal > 0 || bLeadingZeros) ? -nScale : 0;
  const bool bZero = nReal == 0 && nVirtual == 0;
  // The first fraction digit is always written, the others up to the last non-zero one.
  long long nKeep = nScale > 0 ? nScale : 0;
  if (!bKeepTrailingZeros && nKeep > 1) {
    const long long nFracTop = nScale < nPositions ? nScale : nPositions;
    const uint64_t nFraction = numeric_digits::BelowPosition(
        nMask, nFracTop < nInStore ? static_cast<int>(nFracTop) : nInStore);
    const long long nLow = nFraction != 0 ? numeric_digits::MaskLow(nFraction) : nFracTop;
    nKeep = nLow < nFracTop ? nScale - nLow : 1;
  }
  const long long nLength = (m_bNegative ? 1 : 0) + (bZero ? 1 : nReal + nVirtual) + 1 + nKeep;
  // A scale of about 2^30 or more asks for a text no ZString holds.
  if (nLength > 0x3FFFFFFF) {
    ZThrowError(ZErr::kCalcError, "ZNumericString::ToString",
                "Invalid Precision and scale values.");
  }

  const auto write = [&](char* p) {
    if (m_bNegative) *p++ = '-';
    if (bZero) *p++ = '0';
    p = WritePositionsDown(m_digits, nStart, nIntLow, p);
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
      if (nTop >= nPositions) {
        const long long nZeros = nTop - (nBottom > nPositions ? nBottom : nPositions) + 1;
        std::memset(p, '0', static_cast<size_t>(nZeros));
        p += nZeros;
        nTop -= nZeros;
      }
      p = WritePositionsDown(m_digits, nTop, nBottom, p);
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
