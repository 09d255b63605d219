// Shared machinery of the VARIANT conversions: the number parser's full result, exact
// digit-string conversions to each numeric type, and small helpers of the C entry points.
#ifndef WEXLCALC_PLATFORM_POSIX_CONVERT_INTERNAL_H_
#define WEXLCALC_PLATFORM_POSIX_CONVERT_INTERNAL_H_

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception_hresult.h"
#include "wexlcalc/platform.h"

namespace wexl {
namespace posix {

// A number as the parser reads it: digits (values 0..9, or 0..15 for hex) times 10^pwr10,
// or an unsigned bit pattern in base 2^nBaseShift when nBaseShift is 3 or 4.
// Decimal digits carry no leading or trailing zeros; zero is the single digit 0.
struct NumberDigits {
  const BYTE* digits = nullptr;
  size_t count = 0;
  int64_t pwr10 = 0;
  int nBaseShift = 0;
  bool negative = false;
};

// A growable digit string that keeps the digits of every usual number inline, so that parsing
// one allocates nothing; longer ones move to the heap.
class DigitBuffer {
 public:
  DigitBuffer() = default;
  DigitBuffer(const DigitBuffer&) = delete;
  DigitBuffer& operator=(const DigitBuffer&) = delete;

  void clear() { m_nSize = 0; }
  bool empty() const { return m_nSize == 0; }
  size_t size() const { return m_nSize; }
  const BYTE* data() const { return m_pData; }
  BYTE operator[](size_t i) const { return m_pData[i]; }
  BYTE back() const { return m_pData[m_nSize - 1]; }  // REQUIRES: !empty()
  void pop_back() { --m_nSize; }                      // REQUIRES: !empty()
  void push_back(BYTE digit) {
    if (m_nSize == m_nCapacity) Grow();
    m_pData[m_nSize++] = digit;
  }

 private:
  void Grow() {
    std::vector<BYTE> bigger(m_nCapacity * 2);
    std::copy(m_pData, m_pData + m_nSize, bigger.begin());
    m_heap.swap(bigger);
    m_pData = m_heap.data();
    m_nCapacity = m_heap.size();
  }

  static constexpr size_t kInline = 48;
  BYTE m_inline[kInline];
  std::vector<BYTE> m_heap;
  BYTE* m_pData = m_inline;
  size_t m_nCapacity = kInline;
  size_t m_nSize = 0;
};

struct ParsedNumber {
  DigitBuffer digits;    // every significant digit, never truncated
  ULONG dwOutFlags = 0;  // NUMPRS_* found, NEG included
  int cchUsed = 0;
  int nBaseShift = 0;
  int64_t pwr10 = 0;

  NumberDigits View() const;
};

// The grammar of VarParseNumFromStr with the locale's characters, keeping all digits.
// Returns S_OK or DISP_E_TYPEMISMATCH. REQUIRES: text != nullptr.
HRESULT ParseNumber(const OLECHAR* text, LCID lcid, ULONG dwLocaleFlags, ULONG dwInFlags,
                    ParsedNumber* out);

// Converts the number to exactly the type vt (I1..UI8, INT, UINT, R4, R8, CY, DECIMAL) into
// *out (vt and value set, nothing released). Integers and CY round half to even on the
// digits; DECIMAL rounds fraction digits that do not fit half to even; R4/R8 are correctly
// rounded. Returns S_OK, DISP_E_OVERFLOW, or DISP_E_TYPEMISMATCH for another vt.
HRESULT DigitsToVariant(const NumberDigits& number, VARTYPE vt, VARIANT* out);

// Text to any numeric vt: ParseNumber with NUMPRS_STD, whole text used, then DigitsToVariant.
// A null text is DISP_E_TYPEMISMATCH.
HRESULT NumberFromText(const OLECHAR* text, LCID lcid, ULONG flags, VARTYPE vt, VARIANT* out);

// Converts a numeric VARIANT held by value (I1..UI8, INT, UINT, R4, R8, CY, DECIMAL, BOOL,
// DATE) to the numeric, BOOL or DATE type vt. Doubles round half to even to integers and
// exactly to CY; to DECIMAL they keep 15 (R4: 7) significant digits. BOOL gives its raw
// value (to DECIMAL: nonzero is -1). Returns S_OK, DISP_E_OVERFLOW, E_INVALIDARG (an invalid
// DECIMAL) or DISP_E_TYPEMISMATCH (a vt outside these).
HRESULT NumericToVariant(const VARIANT& src, VARTYPE vt, VARIANT* out);

// True for the vts NumericToVariant reads and writes.
bool IsNumericType(VARTYPE vt);

// True for a vt a VARIANT may hold here: by value EMPTY..DECIMAL (VARIANT excepted), I1..UINT;
// by reference I2..DECIMAL (VARIANT included), I1..UINT. Arrays and records are not kept.
bool IsValidVariantType(VARTYPE vt);

// A by-value copy of src into *out (BSTRs duplicated, interfaces AddRef'd); for a by-reference
// src, the value it points at. Nothing is released. Returns E_INVALIDARG for a null reference
// or a reference to a by-reference VARIANT, E_OUTOFMEMORY, or DISP_E_BADVARTYPE.
HRESULT CopyIndirect(const VARIANT& src, VARIANT* out);

// Clears *dest and moves *fresh into it. If dest cannot be cleared (an invalid vt), fresh is
// cleared instead and dest is left as it was; returns VariantClear's HRESULT.
HRESULT ReplaceVariant(VARIANT* dest, VARIANT* fresh);

// Significant decimal digits of a finite double: exact (all of them) when precision is 0,
// else rounded half away from zero to `precision` digits. Returns the ASCII digits without
// trailing zeros ("0" for zero) and sets *exponent to the power of ten of the first digit.
std::string DoubleDigits(double value, int precision, int* exponent);

// Allocates a BSTR copy of text. Returns E_OUTOFMEMORY when that fails.
HRESULT MakeBstr(std::u16string_view text, BSTR* out);

// A text put together in place while it stays as short as numbers usually are; a longer one
// (a long separator set by SetLocaleInfoW) moves to the heap, which may throw bad_alloc.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void Append(char16_t c) {
    if (m_nSize == m_nCapacity) Grow(1);
    m_pData[m_nSize++] = c;
  }
  void Append(std::u16string_view text) {
    if (m_nCapacity - m_nSize < text.size()) Grow(text.size());
    std::copy(text.begin(), text.end(), m_pData + m_nSize);
    m_nSize += text.size();
  }
  // ASCII characters, widened.
  void AppendAscii(const char* text, size_t n) {
    if (m_nCapacity - m_nSize < n) Grow(n);
    for (size_t i = 0; i < n; ++i) m_pData[m_nSize++] = static_cast<unsigned char>(text[i]);
  }
  void AppendRepeated(char16_t c, size_t n) {
    if (m_nCapacity - m_nSize < n) Grow(n);
    std::fill(m_pData + m_nSize, m_pData + m_nSize + n, c);
    m_nSize += n;
  }
  std::u16string_view View() const { return std::u16string_view(m_pData, m_nSize); }
  // Allocates a BSTR copy. Returns E_OUTOFMEMORY when that fails.
  HRESULT ToBstr(BSTR* out) const { return MakeBstr(View(), out); }

 private:
  void Grow(size_t more) {
    std::u16string bigger(std::max(m_nCapacity * 2, m_nSize + more), u'\0');
    std::copy(m_pData, m_pData + m_nSize, &bigger[0]);
    m_heap.swap(bigger);
    m_pData = &m_heap[0];
    m_nCapacity = m_heap.size();
  }

  static constexpr size_t kInline = 64;
  char16_t m_inline[kInline];
  std::u16string m_heap;
  char16_t* m_pData = m_inline;
  size_t m_nCapacity = kInline;
  size_t m_nSize = 0;
};

inline std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace posix
}  // namespace wexl

#endif  // WEXLCALC_PLATFORM_POSIX_CONVERT_INTERNAL_H_
