// The decimal core against libmpdec, called as its documentation and examples call it: a
// context of 42 digits without traps, numbers from mpd_new, results into reused numbers.
// Fixed point at ten fraction digits on both sides: products round half up, quotients
// truncate, currency rounds half up to four fraction digits.
#include <mpdecimal.h>

#include <cstring>

#include "bench/decimal_operands.h"
#include "bench/instructions/meter.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"

namespace {

using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

using Op = wexlcalc_bench::DecimalOp;
using wexlcalc_bench::ApplyDecimal;
using wexlcalc_bench::kDecimalLarge;
using wexlcalc_bench::kDecimalPrecision;
using wexlcalc_bench::kDecimalScale;
using wexlcalc_bench::kDecimalSmallA;
using wexlcalc_bench::kDecimalSmallB;
using wexlcalc_bench::ParseDecimal;

constexpr long kOps = 20000;

// ---- libmpdec ----

struct Mpdec {
  mpd_context_t ctx;
  mpd_t* pResult;
  mpd_t* pA;
  mpd_t* pB;
  mpd_t* pFixed;  // 1E-10, the exponent of our scale
  mpd_t* pFour;

  Mpdec(const char* pszA, const char* pszB) {
    // mpd_init sets the library's minimum allocation and so runs once.
    static const mpd_context_t kContext = [] {
      mpd_context_t c;
      mpd_init(&c, kDecimalPrecision);
      c.traps = 0;
      return c;
    }();
    ctx = kContext;
    pResult = mpd_new(&ctx);
    pA = mpd_new(&ctx);
    pB = mpd_new(&ctx);
    pFixed = mpd_new(&ctx);
    pFour = mpd_new(&ctx);
    mpd_set_string(pA, pszA, &ctx);
    mpd_set_string(pB, pszB != nullptr ? pszB : "0", &ctx);
    mpd_set_string(pFixed, "1E-10", &ctx);
    mpd_set_i32(pFour, 4, &ctx);
  }
  ~Mpdec() {
    for (mpd_t* p : {pResult, pA, pB, pFixed, pFour}) mpd_del(p);
  }
};

void MpdecApply(Mpdec& m, Op op) {
  switch (op) {
    case Op::kAdd:
      mpd_add(m.pResult, m.pA, m.pB, &m.ctx);
      break;
    case Op::kSubtract:
      mpd_sub(m.pResult, m.pA, m.pB, &m.ctx);
      break;
    case Op::kMultiply:
      m.ctx.round = MPD_ROUND_HALF_UP;
      mpd_mul(m.pResult, m.pA, m.pB, &m.ctx);
      mpd_quantize(m.pResult, m.pResult, m.pFixed, &m.ctx);
      break;
    case Op::kDivide:
      // Truncating at 42 digits and then at ten fraction digits truncates once.
      m.ctx.round = MPD_ROUND_DOWN;
      mpd_div(m.pResult, m.pA, m.pB, &m.ctx);
      mpd_quantize(m.pResult, m.pResult, m.pFixed, &m.ctx);
      break;
  }
}

ZNumericString OursApply(const char* pszA, const char* pszB, Op op) {
  ZNumericString x = ParseDecimal(pszA);
  ZNumericString y = ParseDecimal(pszB);
  ApplyDecimal(x, y, op);
  return x;
}

// Both sides' results compared as numbers (ours prints the shortest text, the peer keeps
// the exponent of the quantum).
void ExpectSame(const char* pszA, const char* pszB, Op op) {
  Mpdec m(pszA, pszB);
  MpdecApply(m, op);
  const ZString strOurs = OursApply(pszA, pszB, op).ToString(FALSE, FALSE);
  mpd_t* pOurs = mpd_new(&m.ctx);
  mpd_set_string(pOurs, strOurs, &m.ctx);
  Expect(mpd_cmp(pOurs, m.pResult, &m.ctx) == 0, "libmpdec and ours differ");
  mpd_del(pOurs);
}

// Each round starts from fresh copies of the operands, which the operation consumes.
template <const char* pszA, const char* pszB, Op op>
void ArithmeticOurs(Meter& meter) {
  ExpectSame(pszA, pszB, op);
  const ZNumericString a = ParseDecimal(pszA);
  const ZNumericString b = ParseDecimal(pszB);
  ZNumericString x;
  meter.Measure(kOps, [&] {
    x = a;
    ZNumericString y = b;
    ApplyDecimal(x, y, op);
  });
}

template <const char* pszA, const char* pszB, Op op>
void ArithmeticMpdec(Meter& meter) {
  Mpdec m(pszA, pszB);
  meter.Measure(kOps, [&] { MpdecApply(m, op); });
}

template <const char* pszText>
void FromStringOurs(Meter& meter) {
  ZNumericString n;
  meter.Measure(kOps, [&] {
    n.Reset(kDecimalPrecision, kDecimalScale);
    n.FromString(pszText);
  });
}

template <const char* pszText>
void FromStringMpdec(Meter& meter) {
  Mpdec m(pszText, nullptr);
  meter.Measure(kOps, [&] { mpd_set_string(m.pResult, pszText, &m.ctx); });
}

template <const char* pszText>
void ToStringOurs(Meter& meter) {
  const ZNumericString n = ParseDecimal(pszText);
  Expect(std::strcmp(n.ToString(FALSE, FALSE), pszText) == 0, "ours does not print the text");
  meter.Measure(kOps, [&] { ZString s = n.ToString(FALSE, FALSE); });
}

template <const char* pszText>
void ToStringMpdec(Meter& meter) {
  Mpdec m(pszText, nullptr);
  char* pszPeer = mpd_to_sci(m.pA, 1);
  Expect(std::strcmp(pszPeer, pszText) == 0, "libmpdec does not print the text");
  mpd_free(pszPeer);
  meter.Measure(kOps, [&] { mpd_free(mpd_to_sci(m.pA, 1)); });
}

// Half up to four fraction digits, as the 64-bit integer of a currency value.
int64_t MpdecCurrency(Mpdec& m) {
  m.ctx.round = MPD_ROUND_HALF_UP;
  mpd_scaleb(m.pResult, m.pA, m.pFour, &m.ctx);
  mpd_round_to_int(m.pResult, m.pResult, &m.ctx);
  return mpd_get_i64(m.pResult, &m.ctx);
}

template <const char* pszText>
void ToCurrencyOurs(Meter& meter) {
  const ZNumericString n = ParseDecimal(pszText);
  VARIANT v;
  VariantInit(&v);
  Mpdec m(pszText, nullptr);
  n.ToCurrency(&v);
  Expect(v.vt == VT_CY && v.cyVal.int64 == MpdecCurrency(m), "libmpdec and ours differ");
  meter.Measure(kOps, [&] { n.ToCurrency(&v); });
}

template <const char* pszText>
void ToCurrencyMpdec(Meter& meter) {
  Mpdec m(pszText, nullptr);
  meter.Measure(kOps, [&] { MpdecCurrency(m); });
}

#define ARITHMETIC_ROW(name, a, b, op) \
  INSTRUCTION_ROW(name, "libmpdec", (ArithmeticOurs<a, b, op>), (ArithmeticMpdec<a, b, op>))

ARITHMETIC_ROW("Decimal/Multiply/small", kDecimalSmallA, kDecimalSmallB, Op::kMultiply);
ARITHMETIC_ROW("Decimal/Multiply/large", kDecimalLarge, kDecimalSmallA, Op::kMultiply);
ARITHMETIC_ROW("Decimal/Divide/small", kDecimalSmallA, kDecimalSmallB, Op::kDivide);
ARITHMETIC_ROW("Decimal/Divide/large", kDecimalLarge, kDecimalSmallA, Op::kDivide);
INSTRUCTION_ROW("Decimal/ToCurrency/small", "libmpdec", ToCurrencyOurs<kDecimalSmallA>,
                ToCurrencyMpdec<kDecimalSmallA>);
INSTRUCTION_ROW("Decimal/FromString/small", "libmpdec", FromStringOurs<kDecimalSmallA>,
                FromStringMpdec<kDecimalSmallA>);
INSTRUCTION_ROW("Decimal/FromString/large", "libmpdec", FromStringOurs<kDecimalLarge>,
                FromStringMpdec<kDecimalLarge>);
ARITHMETIC_ROW("Decimal/Add/small", kDecimalSmallA, kDecimalSmallB, Op::kAdd);
ARITHMETIC_ROW("Decimal/Add/large", kDecimalLarge, kDecimalSmallA, Op::kAdd);
ARITHMETIC_ROW("Decimal/Subtract/small", kDecimalSmallA, kDecimalSmallB, Op::kSubtract);
ARITHMETIC_ROW("Decimal/Subtract/large", kDecimalLarge, kDecimalSmallA, Op::kSubtract);
INSTRUCTION_ROW("Decimal/ToString/small", "libmpdec", ToStringOurs<kDecimalSmallA>,
                ToStringMpdec<kDecimalSmallA>);
INSTRUCTION_ROW("Decimal/ToString/large", "libmpdec", ToStringOurs<kDecimalLarge>,
                ToStringMpdec<kDecimalLarge>);

}  // namespace
