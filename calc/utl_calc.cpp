#include "wexlcalc/utl_calc.h"

#include <cstring>
#include <memory>
#include <optional>

#include "calc/bstr_text.h"
#include "wexlcalc/zerr.h"

#ifndef _WIN32
#include "platform/posix/locale_internal.h"
#endif

namespace {

[[noreturn]] void Fail(const char* pszMessage) {
  ZThrowError(ZErr::kCalcError, "ZUtlCalc::AddToStack", pszMessage);
}

// The magnitude and sign of an integer VARIANT held by value; false for any other type.
bool ReadInteger(const VARIANT* v, unsigned long long* pMagnitude, bool* pNegative) {
  long long n = 0;
  switch (v->vt) {
    case VT_I1:
      n = v->cVal;
      break;
    case VT_I2:
      n = v->iVal;
      break;
    case VT_I4:
      n = v->lVal;
      break;
    case VT_INT:
      n = v->intVal;
      break;
    case VT_I8:
      n = v->llVal;
      break;
    case VT_UI1:
      n = v->bVal;
      break;
    case VT_UI2:
      n = v->uiVal;
      break;
    case VT_UI4:
      n = v->ulVal;
      break;
    case VT_UINT:
      n = v->uintVal;
      break;
    case VT_UI8:
      *pMagnitude = v->ullVal;
      *pNegative = false;
      return true;
    default:
      return false;
  }
  *pNegative = n < 0;
  *pMagnitude = n < 0 ? 0 - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  return true;
}

// Whether the locale's decimal separator leaves an integer's text as it is. The text route
// writes an integer as plain decimal digits after a '-' for a negative value (no grouping, no
// locale), then replaces the thread's separator with "."; a separator of one character that is
// neither a digit nor '-' cannot occur in such a text. Anything else (a longer separator, one
// made of those characters) keeps the text route.
// On POSIX the platform keeps the separator per thread (a lookup per expression cost as much as
// the addition); on Windows the system answers.
bool IntegerTextIsPlain() {
#ifdef _WIN32
  OLECHAR szSeparator[2];
  const OLECHAR ch =
      GetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, szSeparator, 2) == 2 ? szSeparator[0] : 0;
#else
  const OLECHAR ch = wexl::posix::ThreadDecimalSeparator();
#endif
  return ch != 0 && ch != '-' && (ch < '0' || ch > '9');
}

// The number FromString makes of an integer's decimal text: its n digits at scale 0, then
// rescaled to the engine's. Where the digits fit below the precision at a scale of 0 or more,
// the rescaling is a shift by the scale that cannot fail, so the digits are written in place;
// anything else goes through Scale (and fails as FromString's rescaling does).
// REQUIRES: pNumber zero (every digit 0, not negative); nPrecision 0 to 42.
void SetInteger(ZNumericString* pNumber, unsigned long long nMagnitude, bool bNegative,
                int nPrecision, int nScale) {
  unsigned char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<unsigned char>(nMagnitude % 10);
    nMagnitude /= 10;
  } while (nMagnitude != 0);
  pNumber->m_bNegative = bNegative ? 1 : 0;
  if (nScale >= 0 && n <= nPrecision - nScale) {
    for (int i = 0; i < n; ++i) pNumber->m_digits[nScale + i] = digits[i];  // a few: no call
    pNumber->m_nPrecision = nPrecision;
    pNumber->m_nScale = nScale;
    return;
  }
  std::memcpy(pNumber->m_digits, digits, static_cast<size_t>(n));
  pNumber->m_nPrecision = n;
  pNumber->m_nScale = 0;
  pNumber->Scale(nPrecision, nScale, TRUE);
}

// The text of a short ASCII string up to its NUL into buffer (which keeps a NUL after it);
// false for a longer text or one beyond ASCII.
template <size_t N>
bool NarrowAscii(const OLECHAR* pwszText, char (&buffer)[N]) {
  for (size_t n = 0; n < N; ++n) {
    const OLECHAR ch = pwszText[n];
    buffer[n] = static_cast<char>(ch);
    // One test for both ends: 1 to 0x7F go on, the NUL and anything beyond ASCII stop.
    if (static_cast<OLECHAR>(ch - 1) >= 0x7F) return ch == 0;
  }
  return false;
}

// The operator of a VARIANT holding exactly a one-character operator text by value, else 0.
char OperatorText(const VARIANT* v) {
  if (v == nullptr || v->vt != VT_BSTR || v->bstrVal == nullptr) return 0;
  const OLECHAR ch = v->bstrVal[0];
  const bool bOperator = ch == '+' || ch == '-' || ch == '*' || ch == '/';
  return bOperator && v->bstrVal[1] == 0 ? static_cast<char>(ch) : 0;
}

// pLeft = pLeft op pRight in place; pRight is left changed but of the same value.
void ApplyBinary(char chOperator, ZNumericString* pLeft, ZNumericString* pRight) {
  switch (chOperator) {
    case '*':
      pLeft->Multiply(pRight);
      break;
    case '+':
      pLeft->AddSubtract(pRight, FALSE);
      break;
    case '-':
      pLeft->AddSubtract(pRight, TRUE);
      break;
    default:
      pLeft->Divide(pRight);
      break;
  }
}

bool IsOperator(const char* pszText) {
  const char ch = pszText[0];
  return (ch == '+' || ch == '-' || ch == '*' || ch == '/') && pszText[1] == '\0';
}

}  // namespace

ZUtlCalc::ZUtlCalc(LONG nPrecision, LONG nScale)
    : m_nPrecision(nPrecision < 0 || nPrecision > ZNumericString::kMaxDigits ? 42 : nPrecision),
      m_nScale(nScale),
      m_pPending(nullptr) {}

ZUtlCalc::~ZUtlCalc() { ClearCalculator(); }

void ZUtlCalc::ClearCalculator() {
  for (INT_PTR i = m_stack.GetUpperBound(); i >= 0; --i) {
    delete static_cast<ZNumericString*>(m_stack[i]);
  }
  m_stack.RemoveAll();
  delete m_pPending;
  m_pPending = nullptr;
}

void ZUtlCalc::Calc(COleVariant* p1, COleVariant* p2, COleVariant* p3, COleVariant* p4,
                    COleVariant* p5, COleVariant* p6, COleVariant* p7) {
  COleVariant* const args[] = {p1, p2, p3, p4, p5, p6, p7, nullptr};
  int nIntegerText = -1;  // looked up at the first integer argument
  try {
    for (int i = 0; i < 7;) {
      const int n = AddArgument(args[i], args[i + 1], &nIntegerText);
      if (n == 0) break;
      i += n;
    }
  } catch (...) {
    ClearCalculator();
    throw;
  }
}

void ZUtlCalc::Calc(COleVariant p1) {
  Calc(&p1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2) {
  Calc(&p1, &p2, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2, COleVariant p3) {
  Calc(&p1, &p2, &p3, nullptr, nullptr, nullptr, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4) {
  Calc(&p1, &p2, &p3, &p4, nullptr, nullptr, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4,
                    COleVariant p5) {
  Calc(&p1, &p2, &p3, &p4, &p5, nullptr, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4, COleVariant p5,
                    COleVariant p6) {
  Calc(&p1, &p2, &p3, &p4, &p5, &p6, nullptr);
}
void ZUtlCalc::Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4, COleVariant p5,
                    COleVariant p6, COleVariant p7) {
  Calc(&p1, &p2, &p3, &p4, &p5, &p6, &p7);
}

CY ZUtlCalc::GetCalcResult(int bClear) {
  CY cyResult;
  cyResult.int64 = 0;
  if (!m_stack.IsEmpty()) {
    // Empty, then VT_CY: it never owns anything to release.
    VARIANT varResult;
    varResult.vt = VT_EMPTY;
    static_cast<ZNumericString*>(m_stack[m_stack.GetUpperBound()])->ToCurrency(&varResult);
    cyResult = varResult.cyVal;
  }
  if (bClear != 0) ClearCalculator();
  return cyResult;
}

ZString ZUtlCalc::DiagInfo(int bLeadingZeros, int bKeepTrailingZeros) {
  if (m_stack.IsEmpty()) return ZString("0");
  return static_cast<ZNumericString*>(m_stack[m_stack.GetUpperBound()])
      ->ToString(bLeadingZeros, bKeepTrailingZeros);
}

int ZUtlCalc::AddToStack(VARIANT* pValue) {
  int nIntegerText = -1;
  return AddArgument(pValue, nullptr, &nIntegerText);
}

int ZUtlCalc::AddArgument(VARIANT* pValue, const VARIANT* pNext, int* pIntegerText) {
  if (pValue == nullptr) return 0;
  VARIANT* v = pValue;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    if (v->pvarVal == nullptr) {
      ZThrowStatusError(ZErr::kCalcError, "ZUtlCalc::FromVariant", E_POINTER, "Input Value");
    }
    v = v->pvarVal;
  }
  const VARTYPE vtBase = v->vt & VT_TYPEMASK;
  if (vtBase == VT_EMPTY || vtBase == VT_ERROR) return 0;
  if ((v->vt & VT_BYREF) != 0) {
    if (v->byref == nullptr) {
      ZThrowStatusError(ZErr::kCalcError, "ZUtlCalc::FromVariant", E_POINTER, "Input Value");
    }
    // A second link to a reference the platform's conversion refuses, as VariantCopyInd does;
    // not every system looks before it reads through it (Wine's does not).
    if (v->vt == (VT_BYREF | VT_VARIANT) && (v->pvarVal->vt & VT_BYREF) != 0) {
      ZThrowStatusError(ZErr::kCalcError, "ZUtlCalc::FromVariant", E_INVALIDARG, "Input Value");
    }
    VariantChangeType(v, v, 0, vtBase);  // on failure the reference stays and is read below
  }
  // An operand or operator of a calculation is a short ASCII text: read without a ZString.
  char ascii[64];
  std::optional<ZString> strText;  // only for a text that is not short ASCII
  const char* pszText = nullptr;
  unsigned long long nMagnitude = 0;
  bool bNegative = false;
  bool bInteger = false;
  if (v->vt == VT_BSTR) {
    const bool bAscii = v->bstrVal != nullptr && NarrowAscii(v->bstrVal, ascii);
    if (!bAscii) strText.emplace(BstrToZString(v->bstrVal));
    pszText = bAscii ? ascii : static_cast<const char*>(*strText);
    if (IsOperator(pszText)) {
      ApplyOperator(pszText[0]);
      return 1;
    }
  } else if (ReadInteger(v, &nMagnitude, &bNegative)) {
    if (*pIntegerText < 0) *pIntegerText = IntegerTextIsPlain() ? 1 : 0;
    bInteger = *pIntegerText == 1;
  }
  // The operand, as its constructor from text or from the VARIANT makes it.
  const auto make = [&](ZNumericString* pNumber) {
    if (bInteger) {
      SetInteger(pNumber, nMagnitude, bNegative, m_nPrecision, m_nScale);
      return;
    }
    pNumber->Reset(m_nPrecision, m_nScale);
    if (pszText != nullptr) {
      pNumber->FromString(pszText);
    } else {
      pNumber->FromVariant(v);
    }
  };
  // Followed by a binary operator, the operand would be pushed only to be popped again as its
  // right operand: it is applied from a local number instead, as ApplyOperator applies it.
  const char chNext = OperatorText(pNext);
  if (chNext != 0 && !m_stack.IsEmpty()) {
    ZNumericString right;
    make(&right);
    // Reading an object's value may call back into this engine (a value getter that takes the
    // result): the operator then meets the stack as that left it, as if the operand had been
    // pushed first.
    if (m_stack.IsEmpty()) {
      Push(new ZNumericString(right));
      return 1;
    }
    delete m_pPending;
    m_pPending = nullptr;
    ApplyBinary(chNext, static_cast<ZNumericString*>(m_stack[m_stack.GetUpperBound()]), &right);
    return 2;
  }
  std::unique_ptr<ZNumericString> pNumber(new ZNumericString());
  make(pNumber.get());
  Push(pNumber.release());
  return 1;
}

void ZUtlCalc::Push(ZNumericString* pNumber) {
  std::unique_ptr<ZNumericString> owned(pNumber);
  m_stack.Add(pNumber);
  owned.release();
}

void ZUtlCalc::ApplyOperator(char chOperator) {
  if (m_stack.IsEmpty()) Fail("Operator not expected. No operands exist.");
  delete m_pPending;
  const INT_PTR nTop = m_stack.GetUpperBound();
  m_pPending = static_cast<ZNumericString*>(m_stack[nTop]);
  m_stack.RemoveAt(nTop);
  if (m_stack.IsEmpty()) {
    if (chOperator == '*' || chOperator == '/') Fail("Unary operation not allowed.");
    if (chOperator == '-') m_pPending->m_bNegative = m_pPending->m_bNegative == 0;
    m_stack.Add(m_pPending);
    m_pPending = nullptr;
    return;
  }
  ApplyBinary(chOperator, static_cast<ZNumericString*>(m_stack[m_stack.GetUpperBound()]),
              m_pPending);
  delete m_pPending;
  m_pPending = nullptr;
}
