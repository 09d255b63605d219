// The decimal core against libmpdec, called as its documentation and examples call it: a
// context of 42 digits without traps, numbers from mpd_new, results into reused numbers.
// Fixed point at ten fraction digits on both sides: products round half up, quotients
// truncate, currency rounds half up to four fraction digits.
#include <mpdecimal.h>

#include <cstring>

#include "bench/instructions/meter.h"
#include "wexlcalc/numeric_string.h"
#include "wexlcalc/platform.h"

namespace {

using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

constexpr int kPrecision = 42;
constexpr int kScale = 10;
constexpr long kOps = 20000;

const char kSmallA[] = "12345.6789";
const char kSmallB[] = "0.1234567891";
const char kLarge[] = "98765432109876543210.5";

ZNumericString Parse(const char* pszText) { return ZNumericString(pszText, kPrecision, kScale); }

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
      mpd_init(&c, kPrecision);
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

enum class Op { kAdd, kSubtract, kMultiply, kDivide };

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
  ZNumericString x = Parse(pszA);
  ZNumericString y = Parse(pszB);
  switch (op) {
    case Op::kAdd:
      x.AddSubtract(&y, FALSE);
      break;
    case Op::kSubtract:
      x.AddSubtract(&y, TRUE);
      break;
    case Op::kMultiply:
      x.Multiply(&y);
      break;
    case Op::kDivide:
      x.Divide(&y);
      break;
  }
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

// The operation consumes both operands (the right one is compacted), so each round starts
// from fresh copies, as the calculator's stack would hold them.
template <const char* pszA, const char* pszB, Op op>
void ArithmeticOurs(Meter& meter) {
  ExpectSame(pszA, pszB, op);
  const ZNumericString a = Parse(pszA);
  const ZNumericString b = Parse(pszB);
  ZNumericString x;
  meter.Measure(kOps, [&] {
    x = a;
    ZNumericString y = b;
    switch (op) {
      case Op::kAdd:
        x.AddSubtract(&y, FALSE);
        break;
      case Op::kSubtract:
        x.AddSubtract(&y, TRUE);
        break;
      case Op::kMultiply:
        x.Multiply(&y);
        break;
      case Op::kDivide:
        x.Divide(&y);
        break;
    }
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
    n.Reset(kPrecision, kScale);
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
  const ZNumericString n = Parse(pszText);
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
  const ZNumericString n = Parse(pszText);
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

ARITHMETIC_ROW("Decimal/Multiply/small", kSmallA, kSmallB, Op::kMultiply);
ARITHMETIC_ROW("Decimal/Multiply/large", kLarge, kSmallA, Op::kMultiply);
ARITHMETIC_ROW("Decimal/Divide/small", kSmallA, kSmallB, Op::kDivide);
ARITHMETIC_ROW("Decimal/Divide/large", kLarge, kSmallA, Op::kDivide);
INSTRUCTION_ROW("Decimal/ToCurrency/small", "libmpdec", ToCurrencyOurs<kSmallA>,
                ToCurrencyMpdec<kSmallA>);
INSTRUCTION_ROW("Decimal/FromString/small", "libmpdec", FromStringOurs<kSmallA>,
                FromStringMpdec<kSmallA>);
INSTRUCTION_ROW("Decimal/FromString/large", "libmpdec", FromStringOurs<kLarge>,
                FromStringMpdec<kLarge>);
ARITHMETIC_ROW("Decimal/Add/small", kSmallA, kSmallB, Op::kAdd);
ARITHMETIC_ROW("Decimal/Add/large", kLarge, kSmallA, Op::kAdd);
ARITHMETIC_ROW("Decimal/Subtract/small", kSmallA, kSmallB, Op::kSubtract);
ARITHMETIC_ROW("Decimal/Subtract/large", kLarge, kSmallA, Op::kSubtract);
INSTRUCTION_ROW("Decimal/ToString/small", "libmpdec", ToStringOurs<kSmallA>,
                ToStringMpdec<kSmallA>);
INSTRUCTION_ROW("Decimal/ToString/large", "libmpdec", ToStringOurs<kLarge>, ToStringMpdec<kLarge>);

}  // namespace
