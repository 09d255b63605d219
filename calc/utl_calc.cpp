#include "wexlcalc/utl_calc.h"

#include <memory>

#include "calc/bstr_text.h"
#include "wexlcalc/zerr.h"

namespace {

[[noreturn]] void Fail(const char* pszMessage) {
  ZThrowError(ZErr::kCalcError, "ZUtlCalc::AddToStack", pszMessage);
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
  COleVariant* const args[] = {p1, p2, p3, p4, p5, p6, p7};
  try {
    for (COleVariant* pArg : args) {
      if (pArg == nullptr || AddToStack(pArg) == 0) break;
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
    COleVariant varResult;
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
    VariantChangeType(v, v, 0, vtBase);  // on failure the reference stays and is read below
  }
  if (v->vt == VT_BSTR) {
    const ZString strText = BstrToZString(v->bstrVal);
    if (strText.GetLength() == 1) {
      const char ch = strText.GetAt(0);
      if (ch == '+' || ch == '-' || ch == '*' || ch == '/') {
        ApplyOperator(ch);
        return 1;
      }
    }
    Push(new ZNumericString(strText, m_nPrecision, m_nScale));
  } else {
    Push(new ZNumericString(v, m_nPrecision, m_nScale));
  }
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
  ZNumericString* pLeft = static_cast<ZNumericString*>(m_stack[m_stack.GetUpperBound()]);
  switch (chOperator) {
    case '*':
      pLeft->Multiply(m_pPending);
      break;
    case '+':
      pLeft->AddSubtract(m_pPending, FALSE);
      break;
    case '-':
      pLeft->AddSubtract(m_pPending, TRUE);
      break;
    default:
      pLeft->Divide(m_pPending);
      break;
  }
  delete m_pPending;
  m_pPending = nullptr;
}
