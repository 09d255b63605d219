#include "calc/wexl_utl_calc_internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/oleaut_test_util.h"
#include "server/com_test_util.h"

namespace {

COleVariant I4(LONG n) { return COleVariant(n); }

typedef std::vector<COleVariant> Args;

COleVariant Str(const OLECHAR* psz) { return COleVariant(psz); }
// ClearFlag compares boolVal with VARIANT_FALSE, so what matters for true is a non-zero value
// under VT_BOOL.
COleVariant Bool(bool b) { return COleVariant(LONG{b ? 1 : 0}, VT_BOOL); }

// The fields are set by hand to get a real VT_R4, which is not a plain value to AsNormalized and
// so takes the widening to VT_R8. The 2.5f used below is exact in binary, so widening adds no
// rounding.
COleVariant R4(float f) {
  COleVariant v;
  v.vt = VT_R4;
  v.fltVal = f;
  return v;
}

// The COM form of an omitted optional argument. DoCalculate stops at the VT_ERROR type without
// looking at the code; as a Clear argument it does not convert to a boolean and so counts as
// false.
COleVariant Missing() {
  COleVariant v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

// Rounded: 1.2346 * 10000 is 12345.999... in the x87 unit of a 32-bit build.
LONGLONG Cy(double d) { return std::llround(d * 10000); }

// Owns one reference to the calculator under test. The unload checks before and after depend on
// the order: nothing may be alive before creation, and the release must come before the final
// check.
class WexlUtlCalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    m_pCalc = WexlTestCreateCalculator();
    ASSERT_NE(m_pCalc, nullptr);
  }
  // Also runs when an assertion in SetUp has failed, hence the null check.
  void TearDown() override {
    if (m_pCalc != nullptr) m_pCalc->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "an object or lock outlived the test";
  }

  // The arguments are given in the order P1, P2 and so on, unlike the reversed array of a raw
  // DISPPARAMS.
  WexlInvokeResult Calculate(const Args& args) {
    return WexlTestInvoke(m_pCalc, kDispidCalculate, args);
  }
  WexlInvokeResult Result(const COleVariant& clear) {
    return WexlTestInvoke(m_pCalc, kDispidGetCalcResult, {clear});
  }
  // GetCalcResult(False) as currency units; fails the test on an error.
  LONGLONG Peek() {
    // Clear is false, so a test can look at the value and go on with the same calculation. The
    // number returned counts ten-thousandths: 5 comes back as 50000.
    const WexlInvokeResult r = Result(Bool(false));
    EXPECT_EQ(r.hr, S_OK) << r.strDescription;
    EXPECT_EQ(r.result.vt, VT_CY);
    return r.result.cyVal.int64;
  }

  IDispatch* m_pCalc = nullptr;
};

// The calculations of the object's own rules: normalisation, spreading over calls, absent
// arguments, the currency result.
TEST_F(WexlUtlCalcTest, CalculatesThroughInvoke) {
  // The calls of one case run in turn on the same engine before its single result is read, which
  // is how operands left by one Calculate meet the operator of a later one.
  struct Case {
    const char* pszName;
    std::vector<Args> calls;
    double dExpected;
  };
  // Arguments are in Reverse Polish order: in "seven arguments", 1 2 + gives 3, 3 * gives 9 and 4
  // - gives 5, with all slots used and no terminator. In "unsigned", 40000 is beyond a signed
  // 16-bit number, so the sum 3040000 shows it was widened as unsigned. "1.23456" has more than
  // one character, becomes currency and is rounded to 1.2346 before the multiplication.
  const Case cases[] = {
      {"integers", {{I4(2), I4(3), Str(OLESTR("+"))}}, 5},
      // "12.5" becomes currency, the one-character "2" stays a string.
      {"texts", {{Str(OLESTR("12.5")), Str(OLESTR("2")), Str(OLESTR("*"))}}, 25},
      {"spread over calls", {{I4(7)}, {I4(2)}, {Str(OLESTR("/"))}}, 3.5},
      {"16-bit and byte",
       {{COleVariant(LONG{7}, VT_I2), WexlTestVariant(VT_UI1, 2), Str(OLESTR("*"))}},
       14},
      {"unsigned",
       {{WexlTestVariant(VT_UI2, 40000), WexlTestVariant(VT_UI4, 3000000), Str(OLESTR("+"))}},
       3040000},
      {"signed byte, not widened", {{WexlTestVariant(VT_I1, -5), I4(2), Str(OLESTR("*"))}}, -10},
      {"single precision", {{R4(2.5f), Str(OLESTR("4")), Str(OLESTR("*"))}}, 10},
      {"currency text keeps four digits",
       {{Str(OLESTR("1.23456")), Str(OLESTR("1")), Str(OLESTR("*"))}},
       1.2346},
      // VT_EMPTY ends the list: 2 is never pushed, so "+" is unary.
      {"empty ends the list", {{I4(1), COleVariant(), I4(2)}, {Str(OLESTR("+"))}}, 1},
      {"omitted arguments", {{I4(4), Missing(), Missing()}}, 4},
      {"negative text", {{Str(OLESTR("-7")), I4(2), Str(OLESTR("/"))}}, -3.5},
      // Known difference of Wine 8.0: its VT_UI4 to VT_I4 wraps instead of overflowing, so
      // the widening there turns 3000000000 into -1294967296.
      {"unsigned beyond the 32-bit signed range",
       {{WexlTestVariant(VT_UI4, 3000000000LL), I4(1), Str(OLESTR("+"))}},
       wexl_test::OnWine() ? -1294967295.0 : 3000000001.0},
      {"seven arguments",
       {{I4(1), I4(2), Str(OLESTR("+")), I4(3), Str(OLESTR("*")), I4(4), Str(OLESTR("-"))}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    for (const Args& call : c.calls) {
      const WexlInvokeResult r = Calculate(call);
      ASSERT_EQ(r.hr, S_OK) << r.strSource << ": " << r.strDescription;
    }
    // Clear is true here: the value is returned first and the engine emptied after it, so the Peek
    // below must see 0 and the next case starts clean.
    const WexlInvokeResult r = Result(Bool(true));
    ASSERT_EQ(r.hr, S_OK) << r.strDescription;
    EXPECT_EQ(r.result.vt, VT_CY);
    EXPECT_EQ(r.result.cyVal.int64, Cy(c.dExpected));
    EXPECT_EQ(Peek(), 0) << "GetCalcResult(True) empties the engine";
  }
}

// A host may set a thread locale other than the user's default: every step of reading an
// argument (text to currency, the value's text, the separator swapped) is in the thread's.
// The thread takes whichever of en-US and de-DE the user's default is not; tests/
// thread_locale.cmake runs it with a de-DE user locale as well.
TEST_F(WexlUtlCalcTest, ArgumentsAreReadInTheThreadsLocaleNotTheUsers) {
  // The low word of an LCID is the language identifier; the mask drops the sort order above it, so
  // the comparison with 1031 (de-DE) looks at the language alone.
  const LCID lcidUser = GetUserDefaultLCID() & 0xFFFF;
  const bool bGerman = lcidUser != 1031;
  const LCID lcidSaved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(bGerman ? 1031 : 1033));
  struct Case {
    const char* pszName;
    Args args;
    double dExpected;
  };
  // A VT_R8 and a VT_CY are passed to the engine as they are, so these two rows test the step
  // where the engine reads a number's text, not the conversion of a text to currency.
  COleVariant half;
  half.vt = VT_R8;
  half.dblVal = 1.5;
  COleVariant money;
  money.vt = VT_CY;
  // Currency is held in ten-thousandths: 12345 is 1.2345, and doubled it is 2.469.
  money.cyVal.int64 = 12345;
  const Case cases[] = {
      {"a double", {half, I4(2), Str(OLESTR("*"))}, 3},
      {"a currency", {money, I4(2), Str(OLESTR("*"))}, 2.469},
      {"a text with the thread's separator",
       {Str(bGerman ? OLESTR("12,5") : OLESTR("12.5")), Str(OLESTR("2")), Str(OLESTR("*"))},
       25},
      {"a text with the thread's grouping",
       {Str(bGerman ? OLESTR("1.000,5") : OLESTR("1,000.5")), Str(OLESTR("2")), Str(OLESTR("*"))},
       2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The checks in this loop are EXPECT, not ASSERT: an ASSERT would return from the test at once
    // and leave the changed locale on the thread for the tests that follow.
    const WexlInvokeResult calc = Calculate(c.args);
    EXPECT_EQ(calc.hr, S_OK) << calc.strSource << ": " << calc.strDescription;
    const WexlInvokeResult r = Result(Bool(true));
    EXPECT_EQ(r.hr, S_OK) << r.strDescription;
    EXPECT_EQ(r.result.cyVal.int64, Cy(c.dExpected));
  }
  SetThreadLocale(lcidSaved);
}

TEST_F(WexlUtlCalcTest, ByReferenceArgumentsAreReadAndLeftAlone) {
  SHORT n = 6;
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4;
  inner.lVal = 7;
  // The helper sets the type and the pointer is filled in afterwards. A VT_BYREF variant does not
  // own what it points to, so its destruction leaves n and inner alone.
  COleVariant byRef = WexlTestVariant(VT_BYREF | VT_I2, 0);
  byRef.piVal = &n;
  COleVariant byVariant = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  byVariant.pvarVal = &inner;
  // The two references take different roads: the VT_I2 one is converted into a VT_I4 temporary,
  // while the variant one is followed to inner, which is already VT_I4 and is read in place. 6 * 7
  // is 42.
  ASSERT_EQ(Calculate({byRef, byVariant, Str(OLESTR("*"))}).hr, S_OK);
  EXPECT_EQ(Peek(), Cy(42));
  EXPECT_EQ(n, 6);
  EXPECT_EQ(inner.vt, VT_I4);
}

// Calculate("5", "1", X, "+", "+") with X passed as it is (no copy), then GetCalcResult(True):
// 1 when X ends the list, 5 + 1 + X when it is read, the engine's error when it is refused.
struct ThirdArgument {
  HRESULT hr = S_OK;
  std::string strSource;
  std::string strDescription;
  LONGLONG nResult = 0;
};

class WexlUtlCalcArgumentTest : public WexlUtlCalcTest {
 protected:
  ThirdArgument CalculateWith(const VARIANT& x) {
    const COleVariant five = Str(OLESTR("5")), one = Str(OLESTR("1")), plus = Str(OLESTR("+"));
    VARIANT rgvarg[5] = {plus, plus, x, one, five};
    DISPPARAMS params = {rgvarg, nullptr, 5, 0};
    EXCEPINFO excep = {};
    ThirdArgument out;
    out.hr = m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                             &excep, nullptr);
    out.strSource = WexlTestUtf8(excep.bstrSource);
    out.strDescription = WexlTestUtf8(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    const WexlInvokeResult r = Result(Bool(true));
    EXPECT_EQ(r.hr, S_OK);
    out.nResult = r.result.cyVal.int64;
    return out;
  }
  // The engine's error for a value it cannot read, and nothing left on the engine.
  static void ExpectRefused(const ThirdArgument& r) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.strSource, "ZUtlCalc::FromVariant");
    EXPECT_EQ(r.strDescription, "Input Value");
    EXPECT_EQ(r.nResult, 0) << "a failed Calculate empties the engine";
  }
};

// An argument that does not convert fails the call; it never ends the list as if it were absent.
TEST_F(WexlUtlCalcArgumentTest, AnArgumentThatCannotBeReadFailsTheCall) {
  LONG n = 3;
  BSTR bstrThree = SysAllocString(OLESTR("3"));
  VARIANT three;
  VariantInit(&three);
  three.vt = VT_I4;
  three.lVal = 3;
  const auto ref = [](VARTYPE vt, void* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    v.byref = p;
    return v;
  };
  const auto decimal = [](BYTE scale, BYTE sign) {
    VARIANT v;
    VariantInit(&v);
    v.decVal.scale = scale;
    v.decVal.sign = sign;
    v.decVal.Lo64 = sign == DECIMAL_NEG ? 3 : 12345;
    v.vt = VT_DECIMAL;  // over the DECIMAL's reserved field
    return v;
  };
  VARIANT link1 = ref(VT_VARIANT, &three);  // one reference to 3
  VARIANT link2 = ref(VT_VARIANT, &link1);  // a chain two deep
  VARIANT link3 = ref(VT_VARIANT, &link2);  // three deep
  VARIANT loop = ref(VT_VARIANT, nullptr);
  loop.pvarVal = &loop;  // a reference to itself
  // References behind the second link, which the platform refuses (no system's conversion
  // may see those to nothing).
  VARIANT toThree1 = ref(VT_I4, &n);
  VARIANT toThree2 = ref(VT_VARIANT, &toThree1);
  VARIANT nothing1 = ref(VT_I4, nullptr);
  VARIANT toNothing1 = ref(VT_VARIANT, &nothing1);
  VARIANT toNothing2 = ref(VT_VARIANT, &toNothing1);
  VARIANT nullLink = ref(VT_VARIANT, nullptr);
  VARIANT toNullLink1 = ref(VT_VARIANT, &nullLink);
  VARIANT toNullLink2 = ref(VT_VARIANT, &toNullLink1);
  VARIANT noText = ref(VT_BSTR, nullptr);
  VARIANT toNoText1 = ref(VT_VARIANT, &noText);
  VARIANT toNoText2 = ref(VT_VARIANT, &toNoText1);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT missing = Missing();
  struct Case {
    const char* pszName;
    VARIANT x;
    double dResult;  // < 0: refused
  };
  const Case cases[] = {
      {"VT_I4 by reference", ref(VT_I4, &n), 9},
      {"VT_BSTR by reference", ref(VT_BSTR, &bstrThree), 9},
      {"a reference to a VARIANT", link1, 9},
      {"a chain two deep: the platform follows the second link", link2, 9},
      {"a reference to an empty VARIANT ends the list", ref(VT_VARIANT, &empty), 1},
      {"a reference to an omitted one ends the list", ref(VT_VARIANT, &missing), 1},
      {"VT_I4 by reference to nothing", ref(VT_I4, nullptr), -1},
      {"VT_BSTR by reference to nothing", ref(VT_BSTR, nullptr), -1},
      {"VT_VARIANT by reference to nothing", ref(VT_VARIANT, nullptr), -1},
      {"a chain three deep, which the platform does not follow", link3, -1},
      {"a reference to itself", loop, -1},
      {"a chain two deep to a VT_I4 reference to 3", ref(VT_VARIANT, &toThree2), -1},
      {"a reference to a VT_I4 reference to nothing", toNothing1, -1},
      {"a chain two deep to a VT_I4 reference to nothing", toNothing2, -1},
      {"a chain two deep to a VT_BSTR reference to nothing", toNoText2, -1},
      {"a reference to a VARIANT reference to nothing", toNullLink1, -1},
      {"a chain two deep to a VARIANT reference to nothing", toNullLink2, -1},
      {"an array", WexlTestVariant(VT_ARRAY | VT_I4, 0), -1},
      // DECIMALs no value has: every system refuses them (Wine's text conversion would read a
      // scale of 29 or a stray sign bit, and write past its buffer for a scale of 254).
      {"a DECIMAL of scale 29", decimal(29, 0), -1},
      {"a DECIMAL of scale 254", decimal(254, 0), -1},
      {"a DECIMAL with a stray sign bit", decimal(2, 0x24), -1},
      {"a DECIMAL 3", decimal(0, DECIMAL_NEG), 3},
      {"a record", WexlTestVariant(VT_RECORD, 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const ThirdArgument r = CalculateWith(c.x);
    if (c.dResult < 0) {
      ExpectRefused(r);
    } else {
      EXPECT_EQ(r.hr, S_OK) << r.strSource << ": " << r.strDescription;
      EXPECT_EQ(r.nResult, Cy(c.dResult));
    }
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(three.vt, VT_I4) << "the caller's VARIANTs stay as they were";
  EXPECT_EQ(link1.vt, VT_BYREF | VT_VARIANT);

  // The engine meets the arguments in order: an error before the refused one is its own, an
  // absent one before it keeps it from being looked at, operands before it are gone with it.
  const VARIANT nothing = ref(VT_I4, nullptr);
  COleVariant rgOperator[2] = {nothing, Str(OLESTR("+"))};
  DISPPARAMS params = {rgOperator, nullptr, 2, 0};
  EXCEPINFO excep = {};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                            &excep, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(WexlTestUtf8(excep.bstrDescription), "Operator not expected. No operands exist.");
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  VARIANT rgAbsent[3] = {nothing, empty, I4(1)};
  params = {rgAbsent, nullptr, 3, 0};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr),
            S_OK);
  EXPECT_EQ(Peek(), Cy(1));
  IWexlUtlCalc* pCalc = nullptr;
  ASSERT_EQ(m_pCalc->QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK);
  const COleVariant none = Missing();
  EXPECT_EQ(pCalc->Calculate(I4(2), nothing, none, none, none, none, none), WEXL_E_CALC);
  pCalc->Release();
  EXPECT_EQ(Peek(), 0);
  SysFreeString(bstrThree);
}

// Every VARTYPE with a zero payload. A type no VARIANT holds (all but 90) Invoke refuses with
// DISP_E_BADVARTYPE before anything runs, as the system's type information does on Windows.
// Of the others, by the rules of our platform layer: VT_EMPTY and VT_ERROR end the list; the
// numbers and texts by value are read as 0; VT_NULL, VT_DATE and the objects the engine
// refuses as it reads them; a reference is to nothing, refused with DISP_E_TYPEMISMATCH; the
// rest (arrays, records, VT_VARIANT by value) our layer does not convert: DISP_E_BADVARTYPE.
// On Windows the system's rules decide what it converts, but every type still either ends the
// list (VT_EMPTY and VT_ERROR alone), is read, or fails the call: none is dropped.
TEST_F(WexlUtlCalcArgumentTest, EveryTypeWithAZeroPayloadIsReadOrRefusedNeverDropped) {
  enum Rule { kNoVariant, kEnds, kZero, kEngineRefuses, kReadsAsText, kRefused };
  const auto rule = [](VARTYPE vt, HRESULT* phr) {
    *phr = S_OK;
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE flags = vt & ~VT_TYPEMASK;
    const bool bScalar = (base >= VT_I2 && base <= VT_DECIMAL && base != VT_VARIANT) ||
                         (base >= VT_I1 && base <= VT_UINT);
    const bool bVariant = (flags == 0 && base <= VT_NULL) ||
                          ((flags & ~(VT_ARRAY | VT_BYREF)) == 0 &&
                           ((base >= VT_I2 && base <= VT_DECIMAL) ||
                            (base >= VT_I1 && base <= VT_UINT) || base == VT_RECORD));
    *phr = vt == (VT_BYREF | base) && (bScalar || base == VT_VARIANT) ? DISP_E_TYPEMISMATCH
                                                                      : DISP_E_BADVARTYPE;
    if (vt == VT_EMPTY || vt == VT_ERROR || vt == VT_NULL || vt == VT_DISPATCH ||
        vt == VT_UNKNOWN || vt == VT_DATE || (vt == base && bScalar)) {
      *phr = S_OK;
    }
    if (!bVariant) return kNoVariant;
    if (vt == VT_EMPTY || vt == VT_ERROR) return kEnds;
    if (vt == VT_NULL || vt == VT_DISPATCH || vt == VT_UNKNOWN) return kEngineRefuses;
    if (vt == VT_DATE) return kReadsAsText;  // midnight's text is no number
    if (vt == base && bScalar) return kZero;
    return kRefused;
  };
  const bool bSystem = wexl_test::OnSystemLibrary();
  int nCounts[kRefused + 1] = {};
  for (unsigned n = 0; n <= 0xFFFF; ++n) {
    const VARTYPE vt = static_cast<VARTYPE>(n);
    VARIANT x;
    std::memset(static_cast<void*>(&x), 0, sizeof(x));
    x.vt = vt;
    const ThirdArgument r = CalculateWith(x);
    HRESULT hrRule;
    const Rule expected = rule(vt, &hrRule);
    ++nCounts[expected];
    if (expected == kNoVariant) {
      EXPECT_EQ(r.hr, DISP_E_BADVARTYPE) << std::hex << n;
      EXPECT_EQ(r.nResult, 0) << std::hex << n;
      continue;
    }
    if (bSystem) {
      if (expected == kEnds) {
        EXPECT_EQ(r.nResult, Cy(1)) << std::hex << n;
      } else if (r.hr == S_OK) {
        EXPECT_EQ(r.nResult, Cy(6)) << std::hex << n;
      } else {
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << std::hex << n;
        EXPECT_EQ(r.nResult, 0) << std::hex << n;
      }
      continue;
    }
    VARIANT normalized;
    VariantInit(&normalized);
    EXPECT_EQ(NormalizeArgument(&x, &normalized), hrRule) << std::hex << n;
    VariantClear(&normalized);
    switch (expected) {
      case kEnds:
        EXPECT_EQ(r.hr, S_OK) << std::hex << n;
        EXPECT_EQ(r.nResult, Cy(1)) << std::hex << n;
        break;
      case kZero:
        EXPECT_EQ(r.hr, S_OK) << std::hex << n;
        EXPECT_EQ(r.nResult, Cy(6)) << std::hex << n;
        break;
      case kReadsAsText:
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << std::hex << n;
        EXPECT_EQ(r.strSource, "ZNumericString::FromString") << std::hex << n;
        break;
      default:
        ExpectRefused(r);
        break;
    }
  }
  // 90 types a VARIANT holds: 2 absent, 16 read as 0, 4 the engine refuses, 21 references,
  // 47 arrays, records and VT_VARIANT by value.
  EXPECT_EQ(nCounts[kNoVariant], 65536 - 90);
  EXPECT_EQ(nCounts[kEnds], 2);
  EXPECT_EQ(nCounts[kZero], 16);
  EXPECT_EQ(nCounts[kEngineRefuses] + nCounts[kReadsAsText], 4);
  EXPECT_EQ(nCounts[kRefused], 21 + 47);
  // NormalizeArgument, called without Invoke's check, refuses what our layer does not convert.
  if (!bSystem) {
    for (const VARTYPE vt : {VARTYPE{VT_VOID}, VARTYPE{VT_VECTOR | VT_I4}, VARTYPE{0x0FFF},
                             VARTYPE{VT_BYREF | VT_EMPTY}, VARTYPE{VT_ARRAY | VT_I4}}) {
      VARIANT x;
      std::memset(static_cast<void*>(&x), 0, sizeof(x));
      x.vt = vt;
      VARIANT normalized;
      VariantInit(&normalized);
      EXPECT_EQ(NormalizeArgument(&x, &normalized), DISP_E_BADVARTYPE) << vt;
    }
  }
}

// An argument object whose value (DISPID_VALUE) is read by the platform's conversion, and
// whose getter takes the calculator's result with Clear set: a call back into the same object
// while Calculate reads its arguments.
class ReentrantValue final : public IDispatch {
 public:
  explicit ReentrantValue(IDispatch* pCalc) : m_pCalc(pCalc) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_nRefs; }  // lives on the stack
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* pResult,
                                   EXCEPINFO*, UINT*) override {
    if (dispid != DISPID_VALUE || pResult == nullptr) return DISP_E_MEMBERNOTFOUND;
    ++m_nReads;
    const WexlInvokeResult taken =
        WexlTestInvoke(m_pCalc, kDispidGetCalcResult, {COleVariant(LONG{1}, VT_BOOL)});
    m_nTaken = taken.result.cyVal.int64;
    VariantInit(pResult);
    pResult->vt = VT_I4;
    pResult->lVal = 10;
    return S_OK;
  }

  ULONG m_nRefs = 1;
  int m_nReads = 0;
  LONGLONG m_nTaken = -1;

 private:
  IDispatch* m_pCalc;
};

// A call back into the calculator while it reads an argument works on the state as that call
// left it, as if the argument had been read before: never an unrelated error.
TEST_F(WexlUtlCalcTest, ACallBackWhileAnArgumentIsReadWorksOnTheStateAsItStands) {
  struct Case {
    const char* pszName;
    bool bOperatorAfter;  // the object directly before "+": the engine applies both at once
    double dResult;
  };
  const Case cases[] = {{"5, X, \"+\"", true, 10}, {"5, X, 2, \"+\"", false, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ReentrantValue value(m_pCalc);
    COleVariant object;
    object.vt = VT_DISPATCH;
    object.pdispVal = &value;
    value.AddRef();  // the VARIANT's reference
    Args args = {I4(5), object};
    if (!c.bOperatorAfter) args.push_back(I4(2));
    args.push_back(Str(OLESTR("+")));
    const WexlInvokeResult r = Calculate(args);
    if (!wexl_test::OnSystemLibrary()) {
      // Our platform layer reads no object's value: the engine refuses it.
      EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
      EXPECT_EQ(r.strSource, "ZUtlCalc::FromVariant");
      EXPECT_EQ(value.m_nReads, 0);
    } else {
      ASSERT_EQ(r.hr, S_OK) << r.strSource << ": " << r.strDescription;
      EXPECT_GE(value.m_nReads, 1);
      EXPECT_EQ(value.m_nTaken, Cy(5)) << "the getter took what stood before it";
      EXPECT_EQ(Peek(), Cy(c.dResult));
    }
    Result(Bool(true));
    object.vt = VT_EMPTY;  // the reference went with the copies; the object is on the stack
  }
}

TEST_F(WexlUtlCalcTest, ClearFlag) {
  VARIANT_BOOL bTrue = VARIANT_TRUE;
  VARIANT_BOOL bFalse = VARIANT_FALSE;
  COleVariant refTrue = WexlTestVariant(VT_BYREF | VT_BOOL, 0);
  refTrue.pboolVal = &bTrue;
  COleVariant refFalse = WexlTestVariant(VT_BYREF | VT_BOOL, 0);
  refFalse.pboolVal = &bFalse;
  // A Basic Variant variable passed as it is.
  COleVariant heldTrue = Bool(true);
  COleVariant refVariant = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  refVariant.pvarVal = &heldTrue;
  // References behind the first link, which the platform refuses (no system's conversion may
  // see those to nothing).
  VARIANT_BOOL bTrueToo = VARIANT_TRUE;
  COleVariant refTrueToo = WexlTestVariant(VT_BYREF | VT_BOOL, 0);
  refTrueToo.pboolVal = &bTrueToo;
  COleVariant toRefTrue = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  toRefTrue.pvarVal = &refTrueToo;
  COleVariant nothing = WexlTestVariant(VT_BYREF | VT_BOOL, 0);
  COleVariant toNothing = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  toNothing.pvarVal = &nothing;
  COleVariant toNothing2 = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  toNothing2.pvarVal = &toNothing;
  COleVariant nullLink = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  COleVariant toNullLink = WexlTestVariant(VT_BYREF | VT_VARIANT, 0);
  toNullLink.pvarVal = &nullLink;
  struct Case {
    const char* pszName;
    COleVariant clear;
    bool bClears;
  };
  const Case cases[] = {
      {"true", Bool(true), true},
      {"false", Bool(false), false},
      {"the number 1", I4(1), true},
      {"the number 0", I4(0), false},
      {"a boolean by reference, true", refTrue, true},
      {"a boolean by reference, false", refFalse, false},
      {"a variant by reference holding true", refVariant, true},
      {"a reference to a boolean reference to true", toRefTrue, false},
      {"a reference to a boolean reference to nothing", toNothing, false},
      {"a chain two deep to a boolean reference to nothing", toNothing2, false},
      {"a reference to a VARIANT reference to nothing", toNullLink, false},
      {"an omitted argument", Missing(), false},
      {"empty", COleVariant(), false},
      {"a text that is no boolean", Str(OLESTR("maybe")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_EQ(Calculate({I4(9)}).hr, S_OK);
    const WexlInvokeResult r = Result(c.clear);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.result.cyVal.int64, Cy(9));
    EXPECT_EQ(Peek(), c.bClears ? 0 : Cy(9));
    Result(Bool(true));
  }
  // The caller's text is its own: the flag is read from a copy.
  COleVariant text = Str(OLESTR("True"));
  ASSERT_EQ(Calculate({I4(9)}).hr, S_OK);
  EXPECT_EQ(Result(text).hr, S_OK);
  EXPECT_EQ(Peek(), 0);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(WexlTestUtf8(text.bstrVal), "True");
}

// An engine error leaves Invoke as DISP_E_EXCEPTION with the error's operation and message,
// never as a C++ exception, and leaves the engine empty.
TEST_F(WexlUtlCalcTest, EngineErrorsBecomeExceptionInfo) {
  struct Case {
    Args args;
    const char* pszSource;
    const char* pszDescription;
  };
  // In the rows that begin with 100 the failure comes at the second argument, after a valid first
  // one, so the empty engine checked below shows that operands already pushed are dropped too.
  const Case cases[] = {
      {{I4(5), Str(OLESTR("*"))}, "ZUtlCalc::AddToStack", "Unary operation not allowed."},
      {{Str(OLESTR("+"))}, "ZUtlCalc::AddToStack", "Operator not expected. No operands exist."},
      {{I4(1), I4(0), Str(OLESTR("/"))}, "ZUtlCalc::Divide", "Divide by zero."},
      // Not currency to the platform either, so the engine parses the text.
      {{I4(100), Str(OLESTR("5x"))},
       "ZNumericString::FromString",
       "Decimal digit between 0 and 9 is expected."},
      {{I4(100), Str(OLESTR("1.2.3"))},
       "ZNumericString::FromString",
       "String has more than one decimal digit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszDescription);
    const WexlInvokeResult r = Calculate(c.args);
    // Invoke answers DISP_E_EXCEPTION because an EXCEPINFO was passed; the engine's own HRESULT
    // then travels in scode.
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, WEXL_E_CALC);
    EXPECT_EQ(r.strSource, c.pszSource);
    EXPECT_EQ(r.strDescription, c.pszDescription);
    EXPECT_EQ(Peek(), 0) << "a failed Calculate empties the engine";
  }
}

// The caller's EXCEPINFO may hold anything before the call: after an engine error every field
// is the error's or cleared, on every system.
TEST_F(WexlUtlCalcTest, ExceptionInfoIsFilledWhole) {
  for (const DISPID dispid : {kDispidCalculate, kDispidGetCalcResult}) {
    SCOPED_TRACE(dispid);
    if (dispid == kDispidGetCalcResult) {
      ASSERT_EQ(Calculate({Str(OLESTR("1000000000000000"))}).hr, S_OK);
    }
    COleVariant args[] = {Str(OLESTR("*")), I4(5)};
    COleVariant clear = Bool(true);
    DISPPARAMS params = {dispid == kDispidCalculate ? args : &clear, nullptr,
                         dispid == kDispidCalculate ? 2u : 1u, 0};
    EXCEPINFO excep;
    std::memset(static_cast<void*>(&excep), 0x5A, sizeof(excep));
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(
        m_pCalc->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_EQ(excep.wCode, 0);
    EXPECT_EQ(excep.wReserved, 0);
    EXPECT_FALSE(WexlTestUtf8(excep.bstrSource).empty());
    EXPECT_FALSE(WexlTestUtf8(excep.bstrDescription).empty());
    EXPECT_EQ(excep.bstrHelpFile, nullptr);
    EXPECT_EQ(excep.dwHelpContext, 0u);
    EXPECT_EQ(excep.pvReserved, nullptr);
    EXPECT_EQ(excep.pfnDeferredFillIn, nullptr);
    EXPECT_EQ(excep.scode, WEXL_E_CALC);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    Result(Bool(true));
  }
}

// The result VARIANT, whatever the caller left in it, is empty after Calculate and after a
// failed GetCalcResult, on every system.
TEST_F(WexlUtlCalcTest, ResultVariantIsEmptyWithoutAResult) {
  COleVariant three = I4(3);
  DISPPARAMS calc = {&three, nullptr, 1, 0};
  VARIANT result;
  result.vt = VT_I4;
  result.lVal = 99;
  ASSERT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &calc, &result, nullptr,
                            nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  ASSERT_EQ(Calculate({Str(OLESTR("1000000000000000"))}).hr, S_OK);
  COleVariant clear = Bool(true);
  DISPPARAMS get = {&clear, nullptr, 1, 0};
  result.vt = VT_I4;
  EXPECT_EQ(m_pCalc->Invoke(kDispidGetCalcResult, IID_NULL, 0, DISPATCH_METHOD, &get, &result,
                            nullptr, nullptr),
            WEXL_E_CALC);
  EXPECT_EQ(result.vt, VT_EMPTY);
  Result(Bool(true));
}

TEST_F(WexlUtlCalcTest, FailedResultLeavesTheEngineAsItWas) {
  // Currency ends a little above 922337203685477, so this text of 10^15 cannot become VT_CY. It
  // stays a text, the engine parses it itself, and Calculate succeeds; the range matters when the
  // result is turned into currency.
  ASSERT_EQ(Calculate({Str(OLESTR("1000000000000000"))}).hr, S_OK);
  const WexlInvokeResult r = Result(Bool(true));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, WEXL_E_CALC);
  EXPECT_EQ(r.strSource, "ZNumericString::RightShift");
  EXPECT_EQ(r.strDescription, "Significant digits are lost while scaling");
  // The failed read asked for clearing, yet 10^15 must still be there: 10^15 - 999999999999999
  // leaves 1, which does fit.
  ASSERT_EQ(Calculate({Str(OLESTR("999999999999999")), Str(OLESTR("-"))}).hr, S_OK);
  EXPECT_EQ(Peek(), Cy(1));
}

TEST_F(WexlUtlCalcTest, DispatchProtocolErrors) {
  struct Case {
    const char* pszName;
    DISPID dispid;
    Args args;
    WORD wFlags;
    std::vector<DISPID> named;
    HRESULT hr;
  };
  const Case cases[] = {
      {"unknown DISPID", 3, {I4(1)}, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {"DISPID_VALUE", DISPID_VALUE, {}, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
      {"property get",
       kDispidGetCalcResult,
       {Bool(true)},
       DISPATCH_PROPERTYGET,
       {},
       DISP_E_MEMBERNOTFOUND},
      {"property put",
       kDispidCalculate,
       {I4(1)},
       DISPATCH_PROPERTYPUT,
       {DISPID_PROPERTYPUT},
       DISP_E_MEMBERNOTFOUND},
      {"no arguments", kDispidCalculate, {}, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
      {"eight arguments",
       kDispidCalculate,
       Args(8, I4(1)),
       DISPATCH_METHOD,
       {},
       DISP_E_BADPARAMCOUNT},
      {"result without Clear", kDispidGetCalcResult, {}, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
      {"result with the retval passed",
       kDispidGetCalcResult,
       {Bool(true), COleVariant()},
       DISPATCH_METHOD,
       {},
       DISP_E_BADPARAMCOUNT},
      {"named parameter beyond P7",
       kDispidCalculate,
       {I4(1), I4(2)},
       DISPATCH_METHOD,
       {7},
       DISP_E_PARAMNOTFOUND},
      {"named ReturnVal",
       kDispidGetCalcResult,
       {Bool(true)},
       DISPATCH_METHOD,
       {1},
       DISP_E_PARAMNOTFOUND},
      {"P1 given twice",
       kDispidCalculate,
       {I4(1), I4(2)},
       DISPATCH_METHOD,
       {0},
       DISP_E_PARAMNOTFOUND},
      {"required P1 left out",
       kDispidCalculate,
       {I4(2)},
       DISPATCH_METHOD,
       {1},
       DISP_E_PARAMNOTOPTIONAL},
      {"named -1", kDispidCalculate, {I4(1), I4(2)}, DISPATCH_METHOD, {-1}, DISP_E_PARAMNOTFOUND},
      {"named DISPID_PROPERTYPUT in a method call",
       kDispidCalculate,
       {I4(1), I4(2)},
       DISPATCH_METHOD,
       {DISPID_PROPERTYPUT},
       DISP_E_PARAMNOTFOUND},
      {"P2 named twice",
       kDispidCalculate,
       {I4(1), I4(2), I4(3)},
       DISPATCH_METHOD,
       {1, 1},
       DISP_E_PARAMNOTFOUND},
  };
  // Every system answers alike: the object checks the call before the system's type
  // information (which serves Invoke on Windows) sees it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(WexlTestInvoke(m_pCalc, c.dispid, c.args, c.wFlags, c.named).hr, c.hr);
  }
  EXPECT_EQ(WexlTestInvoke(m_pCalc, kDispidCalculate, {I4(1), I4(2)}, DISPATCH_METHOD, {7}).uArgErr,
            0u);
  // Every combination of the four flags (and all bits set): a method call wherever
  // DISPATCH_METHOD is among them, the property puts included; no member otherwise. No other
  // DISPID names a member.
  for (unsigned nFlags = 0; nFlags <= 16; ++nFlags) {
    const WORD wFlags = static_cast<WORD>(nFlags == 16 ? 0xFFFF : nFlags);
    SCOPED_TRACE(wFlags);
    const HRESULT hr = (wFlags & DISPATCH_METHOD) != 0 ? S_OK : DISP_E_MEMBERNOTFOUND;
    EXPECT_EQ(WexlTestInvoke(m_pCalc, kDispidCalculate, {I4(1)}, wFlags).hr, hr);
    EXPECT_EQ(WexlTestInvoke(m_pCalc, kDispidGetCalcResult, {Bool(true)}, wFlags).hr, hr);
  }
  const DISPID rgOthers[] = {DISPID_VALUE, DISPID_UNKNOWN, DISPID_PROPERTYPUT, DISPID_NEWENUM,
                             INT_MIN,      INT_MAX,        0x60020000};
  for (const DISPID dispid : rgOthers) {
    SCOPED_TRACE(dispid);
    EXPECT_EQ(WexlTestInvoke(m_pCalc, dispid, {I4(1)}, DISPATCH_METHOD | DISPATCH_PROPERTYGET).hr,
              DISP_E_MEMBERNOTFOUND);
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr,
                            nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                            nullptr, nullptr),
            E_INVALIDARG);
  // Counts that lie: named arguments without their array, an argument count of 2^32 - 1.
  COleVariant rgvarg[2] = {I4(1), I4(2)};
  DISPPARAMS noNames = {rgvarg, nullptr, 2, 1};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &noNames, nullptr,
                            nullptr, nullptr),
            E_INVALIDARG);
  DISPPARAMS huge = {rgvarg, nullptr, 0xFFFFFFFFu, 0};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &huge, nullptr, nullptr,
                            nullptr),
            DISP_E_BADPARAMCOUNT);
  DISPID named = 0;
  DISPPARAMS moreNamedThanArgs = {rgvarg, &named, 1, 2};
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &moreNamedThanArgs,
                            nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(Peek(), 0) << "refused calls change nothing";
}

// Without an EXCEPINFO an engine error is its own HRESULT, through Invoke as through the
// interface's slot.
TEST_F(WexlUtlCalcTest, EngineErrorWithoutExceptionInfoIsItsOwnHResult) {
  COleVariant args[] = {Str(OLESTR("*")), I4(5)};
  DISPPARAMS params = {args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                            nullptr, nullptr),
            WEXL_E_CALC);
  ASSERT_EQ(Calculate({Str(OLESTR("1000000000000000"))}).hr, S_OK);
  COleVariant clear = Bool(true);
  DISPPARAMS one = {&clear, nullptr, 1, 0};
  EXPECT_EQ(m_pCalc->Invoke(kDispidGetCalcResult, IID_NULL, 0, DISPATCH_METHOD, &one, &result,
                            nullptr, nullptr),
            WEXL_E_CALC);
  EXPECT_EQ(Result(Bool(true)).hr, DISP_E_EXCEPTION) << "the failed result kept the engine";
}

TEST_F(WexlUtlCalcTest, NamedArgumentsAndMethodPropertyGet) {
  // Calculate(P1:=6, P3:="*", P2:=7), as a client with named arguments sends it.
  ASSERT_EQ(WexlTestInvoke(m_pCalc, kDispidCalculate, {I4(6), Str(OLESTR("*")), I4(7)},
                           DISPATCH_METHOD, {2, 1})
                .hr,
            S_OK);
  // x = calc.GetCalcResult(Clear:=False) arrives as a method and property get at once.
  const WexlInvokeResult r = WexlTestInvoke(m_pCalc, kDispidGetCalcResult, {Bool(false)},
                                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, {0});
  ASSERT_EQ(r.hr, S_OK);
  // 42 needs the names to be honoured: taken in the written order, "*" would meet 6 as its sole
  // operand and fail.
  EXPECT_EQ(r.result.cyVal.int64, Cy(42));
  // Without a result VARIANT the call still runs.
  COleVariant clear = Bool(true);
  // One positional argument, no names. The null result pointer in the call below means that the
  // value is dropped.
  DISPPARAMS params = {&clear, nullptr, 1, 0};
  EXPECT_EQ(m_pCalc->Invoke(kDispidGetCalcResult, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr),
            S_OK);
  // Clear took effect even though nobody received the value.
  EXPECT_EQ(Peek(), 0);
}

// One DISPPARAMS sent again and again, its counts changed between the calls: each call sees
// only its own arguments, whatever the call before left on the stack (a call of one positional
// argument after one that bound three).
TEST_F(WexlUtlCalcTest, ReusedDispParamsWithAndWithoutNamedArguments) {
  // rgvarg as a client lays out Calculate(6, 7, "*"); a step sends its last cArgs.
  VARIANT rgvarg[3];
  for (VARIANT& v : rgvarg) VariantInit(&v);
  rgvarg[0].vt = VT_BSTR;
  rgvarg[0].bstrVal = SysAllocString(OLESTR("*"));
  rgvarg[1].vt = VT_I4;
  rgvarg[1].lVal = 7;
  rgvarg[2].vt = VT_I4;
  rgvarg[2].lVal = 6;
  struct Step {
    UINT cArgs;
    std::vector<DISPID> named;
    HRESULT hr;
    LONGLONG nResult;  // GetCalcResult(False) after the call, in currency units
  };
  const Step steps[] = {
      {3, {2, 1, 0}, S_OK, Cy(42)},       // Calculate(P3:="*", P2:=7, P1:=6)
      {1, {}, S_OK, Cy(6)},               // Calculate(6)
      {3, {2}, S_OK, Cy(42)},             // Calculate(6, 7, P3:="*")
      {1, {}, S_OK, Cy(6)},               // Calculate(6)
      {2, {0}, DISP_E_PARAMNOTFOUND, 0},  // Calculate(6, P1:=7)
      {1, {}, S_OK, Cy(6)},               // Calculate(6)
      {0, {}, DISP_E_BADPARAMCOUNT, 0},   // Calculate(): P1 is required
      {3, {}, S_OK, Cy(42)},              // Calculate(6, 7, "*")
      {1, {}, S_OK, Cy(6)},               // Calculate(6)
  };
  for (const Step& step : steps) {
    ASSERT_EQ(Result(Bool(true)).hr, S_OK);
    std::vector<DISPID> named = step.named;
    DISPPARAMS params = {rgvarg + (3 - step.cArgs), named.empty() ? nullptr : named.data(),
                         step.cArgs, static_cast<UINT>(named.size())};
    EXCEPINFO excep = {};
    UINT uArgErr = 0;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(m_pCalc->Invoke(kDispidCalculate, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                              &excep, &uArgErr),
              step.hr)
        << step.cArgs << " arguments, " << named.size() << " named";
    VariantClear(&result);
    EXPECT_EQ(Peek(), step.nResult) << step.cArgs << " arguments, " << named.size() << " named";
  }
  for (VARIANT& v : rgvarg) VariantClear(&v);
}

TEST_F(WexlUtlCalcTest, GetIDsOfNames) {
  struct Case {
    std::vector<const OLECHAR*> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  };
  const Case cases[] = {
      {{OLESTR("Calculate")}, S_OK, {kDispidCalculate}},
      {{OLESTR("cAlCuLaTe"), OLESTR("p1"), OLESTR("P7")}, S_OK, {kDispidCalculate, 0, 6}},
      {{OLESTR("GETCALCRESULT"), OLESTR("clear"), OLESTR("ReturnVal")},
       S_OK,
       {kDispidGetCalcResult, 0, 1}},
      {{OLESTR("Calculate"), OLESTR("Clear")},
       DISP_E_UNKNOWNNAME,
       {kDispidCalculate, DISPID_UNKNOWN}},
      {{OLESTR("Calc")}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{OLESTR("Nothing"), OLESTR("P1")}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
  };
  for (const Case& c : cases) {
    std::vector<LPOLESTR> names;
    for (const OLECHAR* psz : c.names) names.push_back(const_cast<LPOLESTR>(psz));
    std::vector<DISPID> ids(names.size(), 99);
    EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0,
                                     ids.data()),
              c.hr);
    EXPECT_EQ(ids, c.ids);
  }
  LPOLESTR name = const_cast<LPOLESTR>(OLESTR("Calculate"));
  DISPID id = 0;
  EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
  // IDispatch's own members are no names of the object, whatever a system's type information
  // lists.
  for (const OLECHAR* psz : {OLESTR("QueryInterface"), OLESTR("Invoke"), OLESTR("AddRef"),
                             OLESTR("GetIDsOfNames"), OLESTR("")}) {
    LPOLESTR member = const_cast<LPOLESTR>(psz);
    id = 99;
    EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, &member, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
  }
  // Pointers that are not there.
  EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
  EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), S_OK);
  LPOLESTR rgNull[2] = {const_cast<LPOLESTR>(OLESTR("Calculate")), nullptr};
  DISPID rgId[2] = {0, 0};
  EXPECT_EQ(m_pCalc->GetIDsOfNames(IID_NULL, rgNull, 2, 0, rgId), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(rgId[0], kDispidCalculate);
  EXPECT_EQ(rgId[1], DISPID_UNKNOWN);
}

TEST_F(WexlUtlCalcTest, TypeInformation) {
  UINT n = 0;
  ASSERT_EQ(m_pCalc->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 1u);
  ITypeInfo* pInfo = nullptr;
  EXPECT_EQ(m_pCalc->GetTypeInfo(1, 0, &pInfo), DISP_E_BADINDEX);
  ASSERT_EQ(m_pCalc->GetTypeInfo(0, 0, &pInfo), S_OK);

  TYPEATTR* pAttr = nullptr;
  ASSERT_EQ(pInfo->GetTypeAttr(&pAttr), S_OK);
  EXPECT_EQ(pAttr->guid, IID_IWexlUtlCalc);
  EXPECT_EQ(pAttr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(pAttr->wTypeFlags & TYPEFLAG_FDUAL);
  // The system's type library (widl's, read by oleaut32) marks only the interface side of
  // the dual interface oleautomation, and its dispatch side leaves the [retval] parameter out.
  const bool bSystem = wexl_test::OnSystemLibrary();
  if (!bSystem) {
    EXPECT_TRUE(pAttr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  }
  // Copied because the attribute structure must not be read once it is released, while the count
  // is needed to the end of the search and as the mark for "not found".
  const UINT cFuncs = pAttr->cFuncs;
  pInfo->ReleaseTypeAttr(pAttr);
  // The methods by DISPID (a system type library lists IDispatch's own members too).
  UINT rgIndex[3] = {cFuncs, cFuncs, cFuncs};
  for (UINT i = 0; i < cFuncs; ++i) {
    FUNCDESC* pFunc = nullptr;
    ASSERT_EQ(pInfo->GetFuncDesc(i, &pFunc), S_OK);
    if (pFunc->memid == kDispidCalculate || pFunc->memid == kDispidGetCalcResult) {
      rgIndex[pFunc->memid] = i;
    }
    pInfo->ReleaseFuncDesc(pFunc);
  }
  FUNCDESC* pPast = nullptr;
  // Indexes run from 0 to cFuncs - 1, so this one is just past the end; the call fails and there
  // is no description to release.
  EXPECT_EQ(pInfo->GetFuncDesc(cFuncs, &pPast), TYPE_E_ELEMENTNOTFOUND);

  // Expected shape on the dispatch side, where the [retval] parameter becomes the return type:
  // GetCalcResult has one parameter and returns VT_VARIANT. Calculate has seven, of which P2 to P7
  // are optional.
  struct Method {
    DISPID dispid;
    std::vector<std::string> names;
    const char* pszHelp;
    SHORT cParams;
    SHORT cParamsOpt;
    VARTYPE vtResult;
  };
  const Method methods[] = {
      {kDispidCalculate,
       {"Calculate", "P1", "P2", "P3", "P4", "P5", "P6", "P7"},
       "Calculate arithmetic value. Parameters should be in Reverse Polish Notation.",
       7,
       6,
       VT_VOID},
      {kDispidGetCalcResult,
       {"GetCalcResult", "Clear", "ReturnVal"},
       "Retrieve the results of the current Calculation.",
       1,
       0,
       VT_VARIANT},
  };
  for (const Method& m : methods) {
    FUNCDESC* pFunc = nullptr;
    // Checked before the index is used, so that a missing method is reported by its DISPID and not
    // as a failed GetFuncDesc.
    ASSERT_LT(rgIndex[m.dispid], cFuncs) << "no function with DISPID " << m.dispid;
    ASSERT_EQ(pInfo->GetFuncDesc(rgIndex[m.dispid], &pFunc), S_OK);
    EXPECT_EQ(pFunc->memid, m.dispid);
    EXPECT_EQ(pFunc->funckind, FUNC_DISPATCH);
    EXPECT_EQ(pFunc->cParams, m.cParams);
    EXPECT_EQ(pFunc->cParamsOpt, m.cParamsOpt);
    EXPECT_EQ(pFunc->elemdescFunc.tdesc.vt, m.vtResult);
    EXPECT_EQ(pFunc->lprgelemdescParam[0].tdesc.vt, VT_VARIANT);
    EXPECT_EQ(pFunc->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
    pInfo->ReleaseFuncDesc(pFunc);

    // Ten places are enough for the longest list, Calculate and its seven parameters. GetNames
    // hands the strings over, so the loop frees each after copying it.
    BSTR rgNames[10] = {};
    UINT cNames = 0;
    ASSERT_EQ(pInfo->GetNames(m.dispid, rgNames, 10, &cNames), S_OK);
    std::vector<std::string> names;
    for (UINT k = 0; k < cNames; ++k) {
      names.push_back(WexlTestUtf8(rgNames[k]));
      SysFreeString(rgNames[k]);
    }
    std::vector<std::string> expected = m.names;
    if (bSystem && m.dispid == kDispidGetCalcResult) expected.pop_back();
    EXPECT_EQ(names, expected);

    BSTR bstrName = nullptr;
    BSTR bstrHelp = nullptr;
    ASSERT_EQ(pInfo->GetDocumentation(m.dispid, &bstrName, &bstrHelp, nullptr, nullptr), S_OK);
    EXPECT_EQ(WexlTestUtf8(bstrName), m.names[0]);
    EXPECT_EQ(WexlTestUtf8(bstrHelp), m.pszHelp);
    SysFreeString(bstrName);
    SysFreeString(bstrHelp);
  }
  BSTR bstrHelp = nullptr;
  // MEMBERID_NIL asks for the documentation of the interface itself instead of one of its members.
  ASSERT_EQ(pInfo->GetDocumentation(MEMBERID_NIL, nullptr, &bstrHelp, nullptr, nullptr), S_OK);
  EXPECT_EQ(WexlTestUtf8(bstrHelp), "IWexlUtlCalc Interface");
  SysFreeString(bstrHelp);

  // The type information invokes through the object's dual interface.
  COleVariant args[] = {Str(OLESTR("+")), I4(3), I4(2)};
  DISPPARAMS params = {args, nullptr, 3, 0};
  IWexlUtlCalc* pCalc = nullptr;
  ASSERT_EQ(m_pCalc->QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK);
  EXPECT_EQ(
      pInfo->Invoke(pCalc, kDispidCalculate, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      S_OK);
  pCalc->Release();
  EXPECT_EQ(Peek(), Cy(5));

  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  // Has to happen before TearDown, which expects nothing of the module to be alive.
  pInfo->Release();
}

TEST_F(WexlUtlCalcTest, DirectInterfaceMethods) {
  IWexlUtlCalc* pCalc = nullptr;
  ASSERT_EQ(m_pCalc->QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK);
  // A direct call has no way to leave parameters out, so the unused ones are passed in their
  // omitted form.
  const COleVariant none = Missing();
  EXPECT_EQ(pCalc->Calculate(I4(2), I4(3), Str(OLESTR("+")), none, none, none, none), S_OK);
  // Deliberately not initialised: DoGetCalcResult overwrites the variant without clearing it, so
  // it must own nothing when passed.
  VARIANT result;
  EXPECT_EQ(pCalc->GetCalcResult(Bool(false), &result), S_OK);
  EXPECT_EQ(result.vt, VT_CY);
  EXPECT_EQ(result.cyVal.int64, Cy(5));
  // The pointer is checked before the engine is touched, so even with Clear true the 5 survives.
  EXPECT_EQ(pCalc->GetCalcResult(Bool(true), nullptr), E_POINTER);
  EXPECT_EQ(Peek(), Cy(5)) << "a refused call changes nothing";
  EXPECT_EQ(pCalc->GetCalcResult(I4(1), &result), S_OK);

  // Without an EXCEPINFO the engine's HRESULT comes back directly, where Invoke gives
  // DISP_E_EXCEPTION.
  EXPECT_EQ(pCalc->Calculate(I4(5), Str(OLESTR("*")), none, none, none, none, none), WEXL_E_CALC);
  EXPECT_EQ(Peek(), 0);
  EXPECT_EQ(pCalc->Calculate(Str(OLESTR("1000000000000000")), none, none, none, none, none, none),
            S_OK);
  // A type other than VT_EMPTY, so that the check after the failed call proves the result is
  // emptied before the engine is asked.
  result.vt = VT_I4;
  EXPECT_EQ(pCalc->GetCalcResult(Bool(true), &result), WEXL_E_CALC);
  EXPECT_EQ(result.vt, VT_EMPTY);
  pCalc->Release();
}

TEST_F(WexlUtlCalcTest, InterfacesAndIdentity) {
  IUnknown* pUnknown = nullptr;
  IUnknown* pAgain = nullptr;
  IWexlUtlCalc* pCalc = nullptr;
  // Starts as a non-null value that is never dereferenced, to show that a refused QueryInterface
  // sets the pointer to null.
  void* pOther = reinterpret_cast<void*>(1);
  ASSERT_EQ(m_pCalc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)), S_OK);
  ASSERT_EQ(m_pCalc->QueryInterface(IID_IWexlUtlCalc, reinterpret_cast<void**>(&pCalc)), S_OK);
  ASSERT_EQ(pCalc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pAgain)), S_OK);
  // COM identity: asking for IUnknown through any interface of one object must give the same
  // pointer.
  EXPECT_EQ(pUnknown, pAgain);
  EXPECT_EQ(m_pCalc->QueryInterface(IID_IClassFactory, &pOther), E_NOINTERFACE);
  EXPECT_EQ(pOther, nullptr);
  // The object hands out type information through GetTypeInfo but does not itself implement
  // ITypeInfo.
  EXPECT_EQ(m_pCalc->QueryInterface(IID_ITypeInfo, &pOther), E_NOINTERFACE);
  pUnknown->Release();
  pAgain->Release();
  pCalc->Release();

  // Each object has its own engine.
  IDispatch* pSecond = WexlTestCreateCalculator();
  ASSERT_NE(pSecond, nullptr);
  ASSERT_EQ(Calculate({I4(8)}).hr, S_OK);
  const WexlInvokeResult r = WexlTestInvoke(pSecond, kDispidGetCalcResult, {Bool(false)});
  // The 8 was pushed into the first object while the second was alive; a shared engine would show
  // it here.
  EXPECT_EQ(r.result.cyVal.int64, 0);
  pSecond->Release();
}

}  // namespace
