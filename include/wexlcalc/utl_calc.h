// ZUtlCalc: the RPN calculator engine.
#ifndef WEXLCALC_UTL_CALC_H_
#define WEXLCALC_UTL_CALC_H_

#include "wexlcalc/colevariant.h"
#include "wexlcalc/export.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/zptrarray.h"
#include "wexlcalc/zstring.h"

// An exact decimal calculator in Reverse Polish Notation. Operands and the one-character
// operators "+", "-", "*", "/" arrive as VARIANTs, any number per call and across calls:
//
//   ZUtlCalc calc;                                 // precision 42, scale 10
//   calc.Calc(COleVariant("7"), COleVariant("3"), COleVariant("/"));
//   calc.DiagInfo(0, 0)                            -> "2.3333333333"
//   calc.GetCalcResult(1)                          -> CY 2.3333, and the engine is empty
//
// Every operand gets the engine's precision and scale; a sum is exact, a product is rounded
// half up and a quotient truncated towards zero to the scale. Errors are ZErr* (code
// ZErr::kCalcError). A failed Calc leaves the engine empty, whatever the exception.
//
// Not thread-safe: one engine is used by one thread at a time.
class WEXL_API ZUtlCalc {
 public:
  // A precision outside 0 to 42 becomes 42; the scale is kept as given.
  explicit ZUtlCalc(LONG nPrecision = 42, LONG nScale = 10);
  virtual ~ZUtlCalc();

  ZUtlCalc(const ZUtlCalc&) = delete;
  ZUtlCalc& operator=(const ZUtlCalc&) = delete;

  // Deletes every operand; precision and scale stay.
  void ClearCalculator();

  // Feeds p1, p2, ... in order until the first null pointer or absent argument (VT_EMPTY,
  // VT_ERROR). A VT_BYREF argument is converted in place to its value, so the caller's
  // VARIANT may change. On any error the engine is cleared and the exception passes on.
  void Calc(COleVariant* p1, COleVariant* p2, COleVariant* p3, COleVariant* p4, COleVariant* p5,
            COleVariant* p6, COleVariant* p7);
  void Calc(COleVariant p1);
  void Calc(COleVariant p1, COleVariant p2);
  void Calc(COleVariant p1, COleVariant p2, COleVariant p3);
  void Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4);
  void Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4, COleVariant p5);
  void Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4, COleVariant p5,
            COleVariant p6);
  void Calc(COleVariant p1, COleVariant p2, COleVariant p3, COleVariant p4, COleVariant p5,
            COleVariant p6, COleVariant p7);

  // The top operand rounded half up to four fraction digits as currency; 0 when the stack is
  // empty. Clears the engine afterwards when bClear is not 0. On an error (the value needs
  // more than 15 integer digits or lies outside the currency range) the engine is unchanged.
  CY GetCalcResult(int bClear);

  // The top operand as text (ZNumericString::ToString); "0" when the stack is empty.
  ZString DiagInfo(int bLeadingZeros, int bKeepTrailingZeros);

 private:
  // The automation object feeds its arguments as Calc does, without copying them first.
  friend class CWexlUtlCalc;

  // Pushes one operand or applies one operator; 0 when the argument is absent, else 1.
  int AddToStack(VARIANT* pValue);
  // AddToStack within one Calc: *pIntegerText caches (-1 before the first integer argument)
  // whether integers may be read without their text in the thread's locale. pNext, the next
  // argument or null, is only looked at: when it is an operator that takes this operand at
  // once, both are applied and 2 is returned.
  int AddArgument(VARIANT* pValue, const VARIANT* pNext, int* pIntegerText);
  void ApplyOperator(char chOperator);
  void Push(ZNumericString* pNumber);

  LONG m_nPrecision;
  LONG m_nScale;
  ZPtrArray m_stack;           // owned ZNumericString*, the top last
  ZNumericString* m_pPending;  // owned right operand of the operator in progress, or null
};

#endif  // WEXLCALC_UTL_CALC_H_
