// Decimal numbers and their arithmetic against Boost.Multiprecision: a 160-bit cpp_int holding
// the value times 10^10, the fixed point a user would build to get the same ten fraction
// digits. Both sides parse the same texts, print the same shortest text ("12.5"), round half up
// to four fraction digits for currency, round products half up and truncate quotients.
//
// Operands: small 12345.6789 and 0.1234567891, large 98765432109876543210.5. Each pair's
// product and quotient fits both sides (the product needs 147 of the peer's 160 bits).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/decimal_operands.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/utl_calc.h"

#if defined(WEXLCALC_HAVE_BOOST)
#include <boost/multiprecision/cpp_int.hpp>
#endif

namespace {

using Op = wexlcalc_bench::DecimalOp;
using wexlcalc_bench::ApplyDecimal;
using wexlcalc_bench::kDecimalLarge;
using wexlcalc_bench::kDecimalPrecision;
using wexlcalc_bench::kDecimalScale;
using wexlcalc_bench::kDecimalSmallA;
using wexlcalc_bench::kDecimalSmallB;
using wexlcalc_bench::ParseDecimal;

struct Pair {
  const char* pszName;
  const char* pszA;
  const char* pszB;
};
const Pair kPairs[] = {{"small", kDecimalSmallA, kDecimalSmallB},
                       {"large", kDecimalLarge, kDecimalSmallA}};

// ---- Ours, on ZNumericString ----

void FromStringOurs(benchmark::State& state, const char* pszText) {
  ZNumericString n;
  for (auto _ : state) {
    n.Reset(kDecimalPrecision, kDecimalScale);
    n.FromString(pszText);
    benchmark::DoNotOptimize(n);
  }
}

void ToStringOurs(benchmark::State& state, const char* pszText) {
  const ZNumericString n = ParseDecimal(pszText);
  for (auto _ : state) benchmark::DoNotOptimize(n.ToString(FALSE, FALSE));
}

void ToCurrencyOurs(benchmark::State& state, const char* pszText) {
  const ZNumericString n = ParseDecimal(pszText);
  VARIANT v;
  VariantInit(&v);
  for (auto _ : state) {
    n.ToCurrency(&v);
    benchmark::DoNotOptimize(v.cyVal);
  }
}

// Each round starts from fresh copies of the operands, which the operation consumes.
void ArithmeticOurs(benchmark::State& state, const Pair& pair, Op op) {
  const ZNumericString a = ParseDecimal(pair.pszA);
  const ZNumericString b = ParseDecimal(pair.pszB);
  for (auto _ : state) {
    ZNumericString x = a;
    ZNumericString y = b;
    ApplyDecimal(x, y, op);
    benchmark::DoNotOptimize(x);
  }
}

const char* OperatorText(Op op) {
  static const char* const kOperators[] = {"+", "-", "*", "/"};
  return kOperators[static_cast<int>(op)];
}

// The whole road of one expression: string operands through ZUtlCalc::Calc, the exact result
// as text, the engine cleared.
void CalcOurs(benchmark::State& state, const Pair& pair, Op op) {
  ZUtlCalc calc;
  COleVariant a(pair.pszA), b(pair.pszB), o(OperatorText(op));
  for (auto _ : state) {
    calc.Calc(&a, &b, &o, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(calc.DiagInfo(FALSE, FALSE));
    calc.ClearCalculator();
  }
}

#if defined(WEXLCALC_HAVE_BOOST)
// ---- The peer: a 160-bit integer scaled by 10^10 ----

namespace mp = boost::multiprecision;
using Fixed = mp::number<mp::cpp_int_backend<160, 160, mp::signed_magnitude, mp::unchecked, void>>;

const Fixed& Unit() {
  static const Fixed unit = mp::pow(Fixed(10), kDecimalScale);
  return unit;
}

// "-12.5" -> -125000000000: the digits without the point, padded to ten fraction digits;
// an eleventh fraction digit of 5 or more rounds up.
Fixed PeerParse(const char* pszText) {
  char digits[64];
  size_t n = 0;
  const bool bNegative = *pszText == '-';
  if (bNegative) ++pszText;
  const char* pDot = std::strchr(pszText, '.');
  const size_t nInteger =
      pDot != nullptr ? static_cast<size_t>(pDot - pszText) : std::strlen(pszText);
  std::memcpy(digits, pszText, nInteger);
  n = nInteger;
  bool bRoundUp = false;
  if (pDot != nullptr) {
    const char* pFraction = pDot + 1;
    size_t nFraction = std::strlen(pFraction);
    if (nFraction > kDecimalScale) {
      bRoundUp = pFraction[kDecimalScale] >= '5';
      nFraction = kDecimalScale;
    }
    std::memcpy(digits + n, pFraction, nFraction);
    n += nFraction;
    std::memset(digits + n, '0', kDecimalScale - nFraction);
    n += kDecimalScale - nFraction;
  } else {
    std::memset(digits + n, '0', kDecimalScale);
    n += kDecimalScale;
  }
  digits[n] = '\0';
  // A leading 0 would make the text octal.
  const char* pDigits = digits;
  while (pDigits[0] == '0' && pDigits[1] != '\0') ++pDigits;
  Fixed v(pDigits);
  if (bRoundUp) ++v;
  return bNegative ? Fixed(-v) : v;
}

// 125000000000 -> "12.5": the point ten digits from the end, trailing fraction zeros dropped.
std::string PeerPrint(const Fixed& v) {
  std::string s = mp::abs(v).str();
  if (s.size() <= kDecimalScale) s.insert(0, kDecimalScale + 1 - s.size(), '0');
  s.insert(s.size() - kDecimalScale, 1, '.');
  size_t nEnd = s.find_last_not_of('0');
  if (s[nEnd] == '.') ++nEnd;  // keep one fraction digit, as "0.0"
  s.resize(nEnd + 1);
  if (v < 0) s.insert(0, 1, '-');
  return s;
}

// Half up on the magnitude to four fraction digits, as a currency value's 64-bit integer.
long long PeerCurrency(const Fixed& v) {
  static const Fixed kDivisor = mp::pow(Fixed(10), kDecimalScale - 4);
  const Fixed q = (mp::abs(v) + kDivisor / 2) / kDivisor;
  const long long n = q.convert_to<long long>();
  return v < 0 ? -n : n;
}

Fixed PeerMultiply(const Fixed& a, const Fixed& b) {
  const Fixed p = a * b;
  const Fixed q = (mp::abs(p) + Unit() / 2) / Unit();
  return p < 0 ? Fixed(-q) : q;
}

// C++ division truncates towards zero, as ours does.
Fixed PeerDivide(const Fixed& a, const Fixed& b) { return a * Unit() / b; }

Fixed PeerApply(const Fixed& a, const Fixed& b, Op op) {
  switch (op) {
    case Op::kAdd:
      return a + b;
    case Op::kSubtract:
      return a - b;
    case Op::kMultiply:
      return PeerMultiply(a, b);
    default:
      return PeerDivide(a, b);
  }
}

void FromStringPeer(benchmark::State& state, const char* pszText) {
  for (auto _ : state) benchmark::DoNotOptimize(PeerParse(pszText));
}

void ToStringPeer(benchmark::State& state, const char* pszText) {
  const Fixed v = PeerParse(pszText);
  for (auto _ : state) benchmark::DoNotOptimize(PeerPrint(v));
}

void ToCurrencyPeer(benchmark::State& state, const char* pszText) {
  const Fixed v = PeerParse(pszText);
  for (auto _ : state) benchmark::DoNotOptimize(PeerCurrency(v));
}

void ArithmeticPeer(benchmark::State& state, const Pair& pair, Op op) {
  const Fixed a = PeerParse(pair.pszA);
  const Fixed b = PeerParse(pair.pszB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(PeerApply(a, b, op));
  }
}

void CalcPeer(benchmark::State& state, const Pair& pair, Op op) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PeerPrint(PeerApply(PeerParse(pair.pszA), PeerParse(pair.pszB), op)));
  }
}
#endif

// Both sides must agree before their times mean anything.
bool SameResults() {
#if defined(WEXLCALC_HAVE_BOOST)
  for (const Pair& pair : kPairs) {
    for (Op op : {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide}) {
      ZNumericString x = ParseDecimal(pair.pszA);
      ZNumericString y = ParseDecimal(pair.pszB);
      ApplyDecimal(x, y, op);
      const std::string strPeer =
          PeerPrint(PeerApply(PeerParse(pair.pszA), PeerParse(pair.pszB), op));
      if (strPeer != static_cast<const char*>(x.ToString(FALSE, FALSE))) return false;
    }
  }
#endif
  return true;
}

void Register() {
  if (!SameResults()) {
    benchmark::RegisterBenchmark("Decimal/peer-disagrees", [](benchmark::State& state) {
      state.SkipWithError("our results and the peer's differ");
      for (auto _ : state) {
      }
    });
  }
  const struct {
    const char* pszName;
    const char* pszText;
  } operands[] = {{"small", kDecimalSmallA}, {"small2", kDecimalSmallB}, {"large", kDecimalLarge}};
  for (const auto& o : operands) {
    const std::string strCase = std::string("/") + o.pszName;
    benchmark::RegisterBenchmark(("Decimal/FromString" + strCase + "/ours").c_str(), FromStringOurs,
                                 o.pszText);
    benchmark::RegisterBenchmark(("Decimal/ToString" + strCase + "/ours").c_str(), ToStringOurs,
                                 o.pszText);
#if defined(WEXLCALC_HAVE_BOOST)
    benchmark::RegisterBenchmark(("Decimal/FromString" + strCase + "/peer").c_str(), FromStringPeer,
                                 o.pszText);
    benchmark::RegisterBenchmark(("Decimal/ToString" + strCase + "/peer").c_str(), ToStringPeer,
                                 o.pszText);
#endif
    // The large operand lies far outside the currency range (below 10^15).
    if (o.pszText == kDecimalLarge) continue;
    benchmark::RegisterBenchmark(("Decimal/ToCurrency" + strCase + "/ours").c_str(), ToCurrencyOurs,
                                 o.pszText);
#if defined(WEXLCALC_HAVE_BOOST)
    benchmark::RegisterBenchmark(("Decimal/ToCurrency" + strCase + "/peer").c_str(), ToCurrencyPeer,
                                 o.pszText);
#endif
  }
  const char* const kOpNames[] = {"AddSubtract+", "AddSubtract-", "Multiply", "Divide"};
  for (const Pair& pair : kPairs) {
    for (Op op : {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide}) {
      const std::string strCase = std::string(kOpNames[static_cast<int>(op)]) + "/" + pair.pszName;
      benchmark::RegisterBenchmark(("Arithmetic/" + strCase + "/ours").c_str(), ArithmeticOurs,
                                   pair, op);
      benchmark::RegisterBenchmark(("ArithmeticCalc/" + strCase + "/ours").c_str(), CalcOurs, pair,
                                   op);
#if defined(WEXLCALC_HAVE_BOOST)
      benchmark::RegisterBenchmark(("Arithmetic/" + strCase + "/peer").c_str(), ArithmeticPeer,
                                   pair, op);
      benchmark::RegisterBenchmark(("ArithmeticCalc/" + strCase + "/peer").c_str(), CalcPeer, pair,
                                   op);
#endif
    }
  }
}

const int g_registered = (Register(), 0);

}  // namespace
