/*
 * Drives the calculator through its public calls and compares numbers and errors as text. The
 * expression tests feed postfix tokens and check the top of the stack, and the later ones check
 * that the engine's shortcuts give what its longer routes give: integers against their text, short
 * texts against long ones, operands applied at once against pushed ones. The integer tests change
 * the thread locale and its decimal separator, which outlive an engine, so each saves them first
 * and puts them back at the end. The last test makes allocations fail one after another inside a
 * calculation.
 */
#include "wexlcalc/utl_calc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calc/calc_test_util.h"
#include "platform/oleaut_test_util.h"
#include "runtime/allocation_hook.h"

namespace {

// Errors are compared whole, as the reporting routine's name, a colon and the message. Operator
// errors carry the name AddToStack although ApplyOperator raises them.
const char kUnary[] = "ZUtlCalc::AddToStack: Unary operation not allowed.";
const char kNoOperands[] = "ZUtlCalc::AddToStack: Operator not expected. No operands exist.";
const char kBadDigit[] = "ZNumericString::FromString: Decimal digit between 0 and 9 is expected.";
const char kTooLarge[] = "ZNumericString::FromString: Number is too large to be represented.";

TEST(CalcEngineTest, Expressions) {
  // With 42 digits, ten of them decimals, 32 are left for the integer part, and 5e31 uses all of
  // them. Twice that is 1e32, which needs 33 digits and overflows.
  const std::string k5e31 = "5" + std::string(31, '0');
  // 1e16 * 1e16 = 1e32 needs 33 integer digits and fails, while 1e16 * 1e15 = 1e31 has 32 and
  // passes.
  const std::string k1e16 = "1" + std::string(16, '0');
  // Two factors of 22 digits give a product of 44, more than the 42 a number can hold, so this
  // fails on the intermediate value.
  const std::string k22 = std::string(22, '7');
  const std::string k32 = std::string(32, '1');
  // 32 integer digits and 10 decimals fill all 42 places. Adding 0 to such a number still works,
  // but multiplying it by 1 or dividing it by 2 fails for want of spare digits.
  const std::string k42 = k32 + "." + std::string(10, '1');
  struct Case {
    // In postfix order: operands come before the operator that takes them. Operands left over stay
    // below the result, so 1 2 3 + shows 5 with the 1 still under it.
    std::vector<const char*> tokens;
    std::string expected;
  } cases[] = {
      {{"7", "3", "-"}, "4.0"},
      {{"7", "3", "/"}, "2.3333333333"},
      {{"5", "-"}, "-5.0"},
      {{"5", "+"}, "5.0"},
      {{"1", "2", "3", "+"}, "5.0"},
      {{"2", "3", "/"}, "0.6666666666"},
      {{"1", "3", "/", "3", "*"}, "0.9999999999"},
      {{"7", "2", "/"}, "3.5"},
      {{"-7", "2", "/"}, "-3.5"},
      {{"7", "-2", "/"}, "-3.5"},
      {{"-7", "-2", "/"}, "3.5"},
      {{"0.0000000005", "0.1", "*"}, "0.0000000001"},
      {{"-0.0000000005", "0.1", "*"}, "-0.0000000001"},
      {{"0.0000000004", "0.1", "*"}, "0.0"},
      {{"0.1", "0.2", "+"}, "0.3"},
      {{"0", "5", "/"}, "0.0"},
      {{"-0", "5", "/"}, "0.0"},
      {{"0", "-5", "*"}, "0.0"},
      {{"3", "5", "-"}, "-2.0"},
      {{"5", "5", "-"}, "0.0"},
      {{"-5", "5", "+"}, "0.0"},
      {{"-0", "-0", "+"}, "-0.0"},
      {{"-0", "0", "-"}, "-0.0"},
      {{"0", "0", "-"}, "0.0"},
      {{"0", "-"}, "-0.0"},
      {{"-5", "-3", "-"}, "-2.0"},
      {{"-3", "-5", "-"}, "2.0"},
      {{"100.5", "99.75", "-"}, "0.75"},
      {{"-5", "-"}, "5.0"},
      {{"-5"}, "-5.0"},
      {{""}, "0.0"},
      {{"1", "", "+"}, "1.0"},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "+", "+", "+", "+", "+", "+", "+"}, "36.0"},
      {{"2", "3", "/", "2", "3", "/", "+"}, "1.3333333332"},
      {{"12345678901234567890", "0.1234567891", "*"}, "1524157876406035777.625361999"},
      {{"1", "7", "/"}, "0.1428571428"},
      {{"22", "7", "/"}, "3.1428571428"},
      {{"99999999999999999999999999999999", "1", "/"},
       "ZUtlCalc::Divide: Not enough digits to return precise quotient"},
      {{"1", "0.0000000001", "/"}, "10000000000.0"},
      {{"0.0000000001", "3", "/"}, "0.0"},
      {{"-0.0000000001", "3", "/"}, "-0.0"},
      {{"5", "*"}, kUnary},
      {{"5", "/"}, kUnary},
      {{"+"}, kNoOperands},
      {{"1", "+", "+"}, "1.0"},
      {{"1", "2", "+", "+", "*"}, kUnary},
      {{"+5"}, kBadDigit},
      {{"x", "1", "+"}, kBadDigit},
      {{"1", "0", "/"}, "ZUtlCalc::Divide: Divide by zero."},
      {{"1", "-0", "/"}, "ZUtlCalc::Divide: Divide by zero."},
      {{k5e31.c_str(), k5e31.c_str(), "+"}, "ZUtlCalc::AddSubtract: Data Overflow"},
      {{k5e31.c_str(), "-", k5e31.c_str(), "-"}, "ZUtlCalc::AddSubtract: Data Overflow"},
      {{k5e31.c_str(), "-", k5e31.c_str(), "+"}, "0.0"},
      {{k1e16.c_str(), k1e16.c_str(), "*"},
       "ZNumericString::LeftShift: Significant digits are lost while scaling"},
      {{k1e16.c_str(), "1000000000000000", "*"}, "1" + std::string(31, '0') + ".0"},
      {{k22.c_str(), k22.c_str(), "*"},
       "ZUtlCalc::Multiply: Data Overflow. Not enough digits to represent intermediate value."},
      {{"123456789012345678901234.5", "1.000000001", "/"},
       "ZUtlCalc::Divide: Not enough digits to return precise quotient"},
      {{"12345678901234567890.5", "1.000000001", "/"}, "12345678888888889001.6111109983"},
      // 42 significant digits come only out of arithmetic.
      {{"1", k32.c_str(), "0.1111111111", "+", "/"},
       "ZNumericString::Reset: Invalid Precision and scale values."},
      {{k32.c_str(), "0.1111111111", "+", "0", "+"}, k42},
      {{k32.c_str(), "0.1111111111", "+", "1", "*"},
       "ZUtlCalc::Multiply: Data Overflow. Not enough digits to represent intermediate value."},
      {{k32.c_str(), "0.1111111111", "+", "2", "/"},
       "ZUtlCalc::Divide: Not enough digits to return precise quotient"},
      {{"1", "-", "3", "/"}, "-0.3333333333"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const char* t : c.tokens) text += std::string(t) + " ";
    EXPECT_EQ(Evaluate(c.tokens), c.expected) << text;
  }
}

// Precision counts all digits and scale the decimals, so (20, 10) leaves ten integer digits:
// 9999999999 fits, 12345678901 does not, and 9999999999 + 1 overflows.
TEST(CalcEngineTest, OtherPrecisionsAndScales) {
  struct Case {
    // A value outside 0 to 42 is replaced by 42 while the scale is kept, which is why (-1, 2)
    // still cuts 1 / 3 to 0.33.
    LONG nPrecision;
    // May be negative or larger than the precision. At -2 the last digit kept is the hundreds:
    // 1250 rounds to 1300, 1249 to 1200 and 2 to 0, so 1249 * 200 is 1200 * 200 = 240000. At (10,
    // 12) the largest number is 0.009999999999, so 0.0012345 fits and 1 does not.
    LONG nScale;
    std::vector<const char*> tokens;
    std::string expected;
  } cases[] = {
      {43, 10, {"1", "3", "/"}, "0.3333333333"},  // out of range: 42
      {-1, 2, {"1", "3", "/"}, "0.33"},
      {20, 10, {"1234567890", "9", "+"}, "1234567899.0"},
      {20,
       10,
       {"12345678901", "9", "+"},
       "ZNumericString::LeftShift: Significant digits are lost while scaling"},
      {20,
       10,
       {"123456.12345", "123456.12345", "*"},
       "ZNumericString::RightShift: Significant digits are lost while scaling"},
      {20, 10, {"9999999999", "1", "+"}, "ZUtlCalc::AddSubtract: Data Overflow"},
      {42, 0, {"7", "2", "/"}, "3."},
      {42, 0, {"7", "2", "*"}, "14."},
      {42, -2, {"1250", "1"}, "0."},
      {42, -2, {"1250"}, "1300."},
      {42, -2, {"1249", "2", "*"}, "0."},
      {42, -2, {"1249", "200", "*"}, "240000."},
      {10, 12, {"0.0012345", "0.005", "+"}, "0.0062345"},
      {10,
       12,
       {"0.0012345", "1", "*"},
       "ZNumericString::LeftShift: Significant digits are lost while scaling"},
      {10, 12, {"0.0012345"}, "0.0012345"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.tokens, c.nPrecision, c.nScale), c.expected)
        << "(" << c.nPrecision << ", " << c.nScale << ") " << c.tokens[0];
  }
}

// The steps build on one another: one engine keeps its operands from call to call, so each
// expected value depends on what the lines above left on the stack.
TEST(CalcEngineTest, StackLivesAcrossCallsAndResults) {
  ZUtlCalc calc;
  EXPECT_EQ(calc.GetCalcResult(0).int64, 0);
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "0");
  calc.Calc(COleVariant("7"));
  calc.Calc(COleVariant("2"));
  calc.Calc(COleVariant("/"));
  // A currency counts ten-thousandths, so 3.5 reads as 35000. The 0 leaves the stack alone, and
  // the 3.5 stays under what comes next.
  EXPECT_EQ(calc.GetCalcResult(0).int64, 35000);
  calc.Calc(COleVariant("1"), COleVariant("2"), COleVariant("+"));
  EXPECT_EQ(std::string(calc.DiagInfo(0, 1)), "3.0000000000");
  EXPECT_EQ(calc.GetCalcResult(1).int64, 30000);  // only the top is read
  EXPECT_EQ(calc.GetCalcResult(1).int64, 0);
  EXPECT_EQ(std::string(calc.DiagInfo(1, 1)), "0");

  // A result that does not fit a currency leaves the stack as it was.
  calc.Calc(COleVariant("1000000000000000"));
  // 1e15 is beyond the currency limit of about 922337203685477.58. The conversion throws before
  // GetCalcResult reaches its clearing step, so the 1 passed here has no effect and the operand
  // can still be used.
  EXPECT_EQ(ErrorOf([&] { calc.GetCalcResult(1); }),
            "ZNumericString::RightShift: Significant digits are lost while scaling");
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "1000000000000000.0");
  // 1e15 / 100 = 1e13 fits a currency again and reads as 1e13 * 10000 = 1e17.
  calc.Calc(COleVariant("100"), COleVariant("/"));
  EXPECT_EQ(calc.GetCalcResult(0).int64, 100000000000000000);

  // A failed Calc empties the engine, the pending operand included.
  EXPECT_EQ(ErrorOf([&] { calc.Calc(COleVariant("5"), COleVariant("*")); }), "");
  // The product of the call before is still on the stack when this one fails. The 0 read
  // afterwards shows that a failure discards older operands too, not just those of the failing
  // call.
  EXPECT_EQ(ErrorOf([&] { calc.Calc(COleVariant("1"), COleVariant("0"), COleVariant("/")); }),
            "ZUtlCalc::Divide: Divide by zero.");
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "0");
  ZUtlCalc single;
  // In a fresh engine the 5 is the only operand, so '*' is refused. By then ApplyOperator has
  // moved the 5 from the stack to the pending slot, and the clearing in Calc has to release it
  // from there.
  EXPECT_EQ(ErrorOf([&] { single.Calc(COleVariant("5"), COleVariant("*")); }), kUnary);
  EXPECT_EQ(std::string(single.DiagInfo(0, 0)), "0");
  single.ClearCalculator();
}

TEST(CalcEngineTest, ArgumentTypes) {
  ZUtlCalc calc;
  // An absent argument ends the list: the operator after it is never looked at.
  COleVariant one("1"), empty, plus("+"), error;
  // This is how COM passes an omitted optional argument. AddArgument goes by the type alone and
  // ends the list at VT_ERROR whatever the code.
  error.vt = VT_ERROR;
  error.scode = DISP_E_PARAMNOTFOUND;
  calc.Calc(&one, &empty, &plus, nullptr, nullptr, nullptr, nullptr);
  // Pushes a second 1 and stops. Had the operators after the gap been applied, the top would read
  // 2.0. The call with the null pointer adds a third 1.
  calc.Calc(&one, &error, &plus, &plus, &plus, &plus, &plus);
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "1.0");
  calc.Calc(&one, nullptr, &plus, &plus, &plus, &plus, &plus);
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "1.0");

  // By reference: read through the reference, and the caller's VARIANT becomes the value.
  BSTR bstrPlus = SysAllocString(OLESTR("+"));
  COleVariant byref;
  byref.vt = VT_BYREF | VT_BSTR;
  byref.pbstrVal = &bstrPlus;
  // The '+' takes two of the three ones and leaves 1 and 2. The conversion is made in place, so
  // the argument ends up holding its own copy of the text and the original string can be freed
  // below.
  calc.Calc(&byref, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "2.0");
  EXPECT_EQ(byref.vt, VT_BSTR);
  SysFreeString(bstrPlus);

  COleVariant inner("-");
  COleVariant nested;
  // One link to another VARIANT is followed by moving to the inner one, so the outer keeps its
  // reference type and, unlike the VARIANT above, is not turned into a value.
  nested.vt = VT_BYREF | VT_VARIANT;
  nested.pvarVal = &inner;
  calc.Calc(&nested, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "-1.0");  // 1 - 2
  nested.vt = VT_EMPTY;                                 // it owns nothing

  // The stack holds just -1 here. The number is followed by its operator in the same call, so each
  // of these three calls works on the running result: -1 * 3, then -3 * 2.5, then -7.5 + 1.2345.
  calc.Calc(COleVariant(LONG{3}), COleVariant("*"));
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "-3.0");
  calc.Calc(COleVariant(2.5), COleVariant("*"));
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "-7.5");
  CY cy;
  cy.int64 = 12345;  // 1.2345
  calc.Calc(COleVariant(cy), COleVariant("+"));
  EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "-6.2655");
  calc.ClearCalculator();

  // A double whose text has an exponent is refused by the parser.
  EXPECT_EQ(ErrorOf([&] { calc.Calc(COleVariant(1e20)); }), kBadDigit);

  // A value without a text form, or a reference to nothing.
  COleVariant null;
  // VT_NULL does not count as absent, unlike VT_EMPTY and VT_ERROR: it goes on to the conversion
  // and fails there.
  null.vt = VT_NULL;
  const ZErrCaught caught = CatchZErr([&] { calc.Calc(null); });
  EXPECT_EQ(caught.Text(), "ZUtlCalc::FromVariant: Input Value");
  EXPECT_EQ(caught.nCode, ZErr::kCalcError);
  EXPECT_TRUE(FAILED(caught.hrStatus));
  COleVariant dangling;
  dangling.vt = VT_BYREF | VT_VARIANT;
  dangling.pvarVal = nullptr;
  EXPECT_EQ(
      ErrorOf([&] { calc.Calc(&dangling, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "ZUtlCalc::FromVariant: Input Value");
  dangling.vt = VT_EMPTY;
  // A reference to itself is followed no further than the platform follows references.
  COleVariant loop;
  loop.vt = VT_BYREF | VT_VARIANT;
  // The first link leads back to the same VARIANT, which again holds a reference to a reference,
  // and the check on the second link throws instead of going round.
  loop.pvarVal = &loop;
  EXPECT_EQ(
      ErrorOf([&] { calc.Calc(&loop, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "ZUtlCalc::FromVariant: Input Value");
  loop.vt = VT_EMPTY;
  // Nor is a reference behind the second link, which the platform refuses (to nothing or not):
  // not every system's conversion looks before it reads through it.
  COleVariant nothing;
  nothing.vt = VT_BYREF | VT_I4;
  nothing.plVal = nullptr;
  COleVariant toNothing;
  toNothing.vt = VT_BYREF | VT_VARIANT;
  toNothing.pvarVal = &nothing;
  COleVariant chain;
  chain.vt = VT_BYREF | VT_VARIANT;
  chain.pvarVal = &toNothing;
  EXPECT_EQ(
      ErrorOf([&] { calc.Calc(&chain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "ZUtlCalc::FromVariant: Input Value");
  LONG nThree = 3;
  // With a valid target the chain is still refused, because the check looks at the type behind the
  // second link and not at the pointer in it.
  nothing.plVal = &nThree;
  EXPECT_EQ(
      ErrorOf([&] { calc.Calc(&chain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "ZUtlCalc::FromVariant: Input Value");
  // The refusal comes before the in-place conversion, so the caller's VARIANT keeps its type.
  EXPECT_EQ(toNothing.vt, VT_BYREF | VT_VARIANT);
  nothing.vt = VT_EMPTY;
  // A two-character text is a number, never an operator.
  EXPECT_EQ(Evaluate({"-5"}), "-5.0");
  EXPECT_EQ(Evaluate({"5", "--"}), kBadDigit);
}

// The engine reads integers without their text; the number, or the error, must be the one that
// the text route (the VARIANT constructor of ZNumericString) gives, in every locale, also where
// the decimal separator is a digit or '-' and so changes the text.
TEST(CalcEngineTest, IntegersReadAsTheirTextWould) {
  struct Integer {
    VARTYPE vt;
    long long n;
  };
  // The limits of the types matter most: the lowest value of a signed type has no positive
  // counterpart in that type, and 2^64 - 1 has 20 digits, the most SetInteger's buffer takes. The
  // 105 contains several of the digits used as separators below.
  const Integer integers[] = {
      {VT_I1, -128},
      {VT_I1, 127},
      {VT_I2, -32768},
      {VT_I2, 0},
      {VT_I4, 2},
      {VT_I4, -2147483647 - 1},
      {VT_I4, 105},
      {VT_INT, -1},
      {VT_I8, -9223372036854775807LL - 1},
      {VT_I8, 1 << 30},
      {VT_UI1, 255},
      {VT_UI2, 65535},
      {VT_UI4, 4294967295LL},
      {VT_UINT, 7},
      {VT_UI8, -1},  // 2^64 - 1
  };
  // Chosen to reach both branches of SetInteger. At (42, 10) each value fits and is written in
  // place; at (5, 3) only two integer digits are left, so 105 goes through Scale; a scale of -2
  // goes through Scale for every value.
  const struct {
    LONG nPrecision, nScale;
  } shapes[] = {{42, 10}, {42, 0}, {12, 2}, {5, 3}, {42, -2}};
  // Null keeps the locale's own separator. A digit or '-' can occur in an integer's text and
  // change it: with "05" the text 105 becomes "1.". The separators of two characters must turn the
  // shortcut off as well.
  const OLECHAR* const separators[] = {nullptr, OLESTR("1"), OLESTR("-"), OLESTR("05"),
                                       OLESTR("::")};
  const LCID lcidSaved = GetThreadLocale();
  for (LCID lcid : {LCID{1033}, LCID{1031}}) {
    ASSERT_TRUE(SetThreadLocale(lcid));
    for (const OLECHAR* pszSeparator : separators) {
      OLECHAR szSaved[16] = {};
      if (pszSeparator != nullptr) {
        // The system's SetLocaleInfoW would change the user's settings for good.
        if (wexl_test::OnSystemLibrary()) continue;
        GetLocaleInfoW(lcid, LOCALE_SDECIMAL, szSaved, 16);
        ASSERT_TRUE(SetLocaleInfoW(lcid, LOCALE_SDECIMAL, pszSeparator));
      }
      for (const auto& shape : shapes) {
        for (const Integer& integer : integers) {
          COleVariant v;
          v.vt = integer.vt;
          // Clears the whole union first, since the narrow cases below write only its low bytes.
          v.llVal = 0;
          switch (integer.vt) {
            case VT_I1:
              v.cVal = static_cast<CHAR>(integer.n);
              break;
            case VT_I2:
              v.iVal = static_cast<SHORT>(integer.n);
              break;
            case VT_UI1:
              v.bVal = static_cast<BYTE>(integer.n);
              break;
            case VT_UI2:
              v.uiVal = static_cast<USHORT>(integer.n);
              break;
            // These four share the same 32 bits. 4294967295 is stored as the LONG -1 and read back
            // through the unsigned member as 4294967295.
            case VT_I4:
            case VT_INT:
            case VT_UI4:
            case VT_UINT:
              v.lVal = static_cast<LONG>(integer.n);
              break;
            default:
              v.llVal = integer.n;
              break;
          }
          // "TEXT WITH ZEROS TEXT" of the number, or the error.
          const auto describe = [](auto read, auto text) {
            std::string strText;
            const std::string strError = ErrorOf([&] {
              read();
              strText = std::string(text(1)) + " " + static_cast<const char*>(text(0));
            });
            return strError.empty() ? strText : strError;
          };
          ZNumericString n;
          // The reference result: the constructor from a VARIANT goes through the text and so
          // feels the separator.
          const std::string strExpected =
              describe([&] { n = ZNumericString(&v, shape.nPrecision, shape.nScale); },
                       [&](int b) { return n.ToString(b, b); });
          ZUtlCalc calc(shape.nPrecision, shape.nScale);
          const std::string strActual =
              describe([&] { calc.Calc(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
                       [&](int b) { return calc.DiagInfo(b, b); });
          EXPECT_EQ(strActual, strExpected)
              << "type " << integer.vt << " value " << integer.n << " locale " << lcid
              << " precision " << shape.nPrecision << " scale " << shape.nScale
              << (pszSeparator != nullptr ? " with a separator override" : "");
        }
      }
      // The override belongs to the locale and not to this loop, so it is undone before the next
      // separator is tried; otherwise the next save would pick up the override as the original.
      if (pszSeparator != nullptr) SetLocaleInfoW(lcid, LOCALE_SDECIMAL, szSaved);
    }
  }
  SetThreadLocale(lcidSaved);
}

// The engine keeps the thread locale's decimal separator between expressions: after every
// change of the thread locale and every override of the separator, made on this thread or on
// another, in random order, an integer still reads as its text does.
TEST(CalcEngineTest, IntegersFollowEveryChangeOfTheThreadLocaleAndItsSeparator) {
  constexpr LCID kNlNl = 1043;                            // no other test customises it
  const bool bOverrides = !wexl_test::OnSystemLibrary();  // the system's would stay for good
  const LCID lcidSaved = GetThreadLocale();
  OLECHAR szSaved[16] = {};
  ASSERT_NE(0, GetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, szSaved, 16));
  const LCID locales[] = {1033, 1031, kNlNl, 1036, LOCALE_USER_DEFAULT, 0x12345};
  const OLECHAR* const separators[] = {OLESTR(","), OLESTR("."),  OLESTR("5"), OLESTR("-"),
                                       OLESTR(""),  OLESTR("~~"), OLESTR("0")};
  const long values[] = {25, -5, 105, 0, 2147483647};
  // A fixed seed repeats the same steps on each run, so the step number in a failure message is
  // enough to find the case again.
  std::mt19937 random(23);
  for (int i = 0; i < 300; ++i) {
    // Where overrides are not allowed, each step is a change of the thread locale.
    const unsigned nStep = bOverrides ? random() % 3 : 0;
    const OLECHAR* pszSeparator = separators[random() % 7];
    if (nStep == 0) {
      SetThreadLocale(locales[random() % 6]);  // an unknown locale leaves the thread's
    } else if (nStep == 1) {
      ASSERT_TRUE(SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, pszSeparator));
    } else {
      // Joined at once, so the override is complete before the integer is read. What is tested is
      // whether this thread notices a change made on another, not a race.
      std::thread([&] { SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, pszSeparator); }).join();
    }
    COleVariant v;
    v.vt = VT_I4;
    v.lVal = values[random() % 5];
    std::string strText;
    std::string strError = ErrorOf([&] {
      ZNumericString n(&v, 42, 10);
      strText = static_cast<const char*>(n.ToString(TRUE, TRUE));
    });
    // One of the two parts is empty, since a read either gives a text or throws, so joining them
    // loses nothing.
    const std::string strExpected = strText + strError;
    ZUtlCalc calc(42, 10);
    for (int nTimes = 0; nTimes < 2; ++nTimes) {  // the second with the separator kept
      strText.clear();
      strError = ErrorOf([&] {
        calc.Calc(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        strText = static_cast<const char*>(calc.DiagInfo(TRUE, TRUE));
      });
      ASSERT_EQ(strExpected, strText + strError)
          << "step " << i << " value " << v.lVal << " locale " << GetThreadLocale() << " pass "
          << nTimes;
      // Without this the second pass would push its operand on top of the first one.
      calc.ClearCalculator();
    }
  }
  if (bOverrides) {
    ASSERT_TRUE(SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, szSaved));
  }
  SetThreadLocale(lcidSaved);
}

// Overrides of the separator made by another thread while this one calculates: once the last
// is made, the next expression reads the integer as its text then reads.
TEST(CalcEngineTest, IntegersFollowOverridesMadeWhileTheyAreRead) {
  if (wexl_test::OnSystemLibrary()) GTEST_SKIP() << "the system's overrides would stay for good";
  constexpr LCID kNlNl = 1043;
  const LCID lcidSaved = GetThreadLocale();
  OLECHAR szSaved[16] = {};
  ASSERT_NE(0, GetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, szSaved, 16));
  // The overrides are made for this locale, so the thread has to use it for them to affect its
  // reads.
  ASSERT_TRUE(SetThreadLocale(kNlNl));
  const OLECHAR* const separators[] = {OLESTR("0"), OLESTR(","), OLESTR("~~"), OLESTR("5")};
  COleVariant v;
  // The text 105 contains "0" and "5" but neither "," nor "~~", so a separator kept too long can
  // change the result.
  v.vt = VT_I4;
  v.lVal = 105;
  auto read = [&](auto calc) {
    std::string strText;
    const std::string strError = ErrorOf([&] { strText = calc(); });
    return strText + strError;
  };
  ZUtlCalc calc(42, 10);
  auto calculate = [&] {
    return read([&] {
      // One engine serves the whole test and a successful calculation leaves its operand behind,
      // so each starts by emptying it.
      calc.ClearCalculator();
      calc.Calc(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      return std::string(static_cast<const char*>(calc.DiagInfo(TRUE, TRUE)));
    });
  };
  for (const OLECHAR* pszLast : separators) {
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
      for (int i = 0; !bStop.load(); ++i) SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, separators[i % 4]);
      // Made after the loop has ended, so the separator left in force is pszLast wherever the loop
      // stopped.
      SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, pszLast);
    });
    // Results are ignored here, since any of the separators may be in force at each read. The loop
    // only keeps the engine looking the separator up while it changes.
    for (int i = 0; i < 200; ++i) calculate();
    bStop = true;
    // Has to come before both reads below; otherwise the last override could fall between them and
    // make them differ.
    writer.join();
    const std::string strExpected = read([&] {
      ZNumericString n(&v, 42, 10);
      return std::string(static_cast<const char*>(n.ToString(TRUE, TRUE)));
    });
    EXPECT_EQ(strExpected, calculate())
        << "after the override to the separator " << static_cast<int>(pszLast[0]);
  }
  ASSERT_TRUE(SetLocaleInfoW(kNlNl, LOCALE_SDECIMAL, szSaved));
  SetThreadLocale(lcidSaved);
}

// Short ASCII texts are read in place; longer ones and those beyond ASCII through their 8-bit
// form, with the same results and errors.
TEST(CalcEngineTest, TextsBeyondShortAscii) {
  const std::string strLong = "0000000000000000000000000000000000000000000000000000000000000012.5";
  const std::u16string strLongWide(strLong.begin(), strLong.end());
  const struct {
    std::u16string text;
    std::string expected;
  } cases[] = {
      {u"12.5", "12.5"},        {strLongWide, kTooLarge},  // 67 characters, 44 of them digits
      {u"1\u00B75", kBadDigit},                            // a middle dot
      {u"\u00B5", kBadDigit},  // one character, two bytes: not an operator
      {u"\u00B5+", kBadDigit},  {u"", "0.0"},
  };
  for (const auto& c : cases) {
    ZUtlCalc calc;
    COleVariant v;
    v.vt = VT_BSTR;
    // Allocated with its length, so the empty case is a real empty string and not a null one. The
    // VARIANT owns it and frees it.
    v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(c.text.data()),
                                  static_cast<UINT>(c.text.size()));
    const std::string strError =
        ErrorOf([&] { calc.Calc(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); });
    EXPECT_EQ(strError.empty() ? std::string(calc.DiagInfo(0, 0)) : strError, c.expected)
        << c.text.size() << " characters";
  }
}

// An operand that an operator takes at once is applied without being pushed within a call;
// one token per call always pushes it. Both must leave the same result, error and state.
TEST(CalcEngineTest, OperandsTakenAtOnceAsWhenPushed) {
  const std::vector<std::vector<const char*>> expressions = {
      {"7", "3", "-"},
      {"7", "3", "/", "3", "*"},
      {"2", "3", "+", "4", "*", "5", "-", "6", "/"},
      {"5", "-"},
      {"5", "*"},
      {"+"},
      {"1", "0", "/"},
      {"1", "x", "+"},
      {"1", "2", "3", "+"},
      {"50000000000000000000000000000000", "50000000000000000000000000000000", "+"},
      {"10000000000000000", "10000000000000000", "*"},
      {"123456789012345678901234.5", "1.000000001", "/"},
      {"-0", "-0", "+"},
      {"0.0000000005", "0.1", "*"},
      {"3", "5", "-", "-"},
  };
  for (const auto& tokens : expressions) {
    ZUtlCalc together;
    const std::string strTogether = ErrorOf([&] { Feed(together, tokens); });
    ZUtlCalc apart;
    const std::string strApart = ErrorOf([&] {
      // An error leaves the loop at the token that caused it, so nothing is fed after a failure.
      for (const char* pszToken : tokens) apart.Calc(COleVariant(pszToken));
    });
    EXPECT_EQ(strTogether, strApart) << tokens.size() << " tokens from " << tokens[0];
    // After an error both engines must read 0, since each Calc that throws empties its engine.
    EXPECT_EQ(std::string(together.DiagInfo(1, 1)), std::string(apart.DiagInfo(1, 1)))
        << tokens.size() << " tokens from " << tokens[0];
    // Comes last because it clears both engines.
    EXPECT_EQ(together.GetCalcResult(1).int64, apart.GetCalcResult(1).int64);
  }
}

// Whatever allocation fails, the exception passes out of Calc unchanged and leaves the engine
// empty (and, run under a leak checker, nothing is lost).
TEST(CalcEngineTest, AllocationFailureEmptiesTheEngine) {
  // Works out as (1.5 + 2) * 3 / 7 = 10.5 / 7 = 1.5.
  const std::vector<const char*> tokens = {"1.5", "2", "+", "3", "*", "7", "/"};
  int nFailures = 0;
  // Each round lets one more allocation succeed than the round before, so the failure moves
  // through the calculation step by step until a round completes.
  for (long n = 0;; ++n) {
    ZUtlCalc calc;
    // An operand from an earlier call, there to show that a failure removes it as well.
    calc.Calc(COleVariant("9"));
    COleVariant args[7];
    for (int i = 0; i < 7; ++i) args[i] = COleVariant(tokens[i]);
    bool bThrown = false;
    // Set only after the arguments are built, so that the failure falls inside Calc.
    wexlcalc_test::g_nAllocationsLeft = n;
    try {
      calc.Calc(&args[0], &args[1], &args[2], &args[3], &args[4], &args[5], &args[6]);
    } catch (const std::bad_alloc&) {
      bThrown = true;
    }
    // Switched off before the checks, which allocate strings themselves.
    wexlcalc_test::g_nAllocationsLeft = -1;
    if (!bThrown) {
      EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "1.5");
      break;
    }
    ++nFailures;
    EXPECT_EQ(std::string(calc.DiagInfo(0, 0)), "0") << "allocation " << n;
  }
  if (nFailures == 0) GTEST_SKIP() << "allocations of the library cannot be failed here";
}

}  // namespace
