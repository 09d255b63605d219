// The decimal core against libmpdec, each operation called the cheapest correct way we know:
// the quiet functions (mpd_q*, no signal handling), results in static storage (no allocation,
// no resize check beyond the first), operands set once. Fixed point at ten fraction digits on
// both sides: products round half up, quotients truncate, currency rounds half up to four
// fraction digits. Each peer's comment says why its calls are the cheapest; each row checks
// that both sides give the same value before it is measured. The limit rows hold ours against
// a 128-bit integer of ten fraction digits doing the same arithmetic: no peer, a lower bound.
#include <mpdecimal.h>

#include <cstdint>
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

// A number whose coefficient lives in the object itself: libmpdec never allocates for it.
struct StaticDecimal {
  mpd_uint_t data[MPD_MINALLOC_MAX];
  mpd_t n;
  StaticDecimal() : data(), n{MPD_STATIC | MPD_STATIC_DATA, 0, 0, 0, MPD_MINALLOC_MAX, data} {}
  StaticDecimal(const StaticDecimal&) = delete;
  StaticDecimal& operator=(const StaticDecimal&) = delete;
};

struct Mpdec {
  // 42 digits; products are exact with twice that, so that the rescale rounds them once.
  mpd_context_t ctx;
  mpd_context_t ctxProduct;
  StaticDecimal result, a, b;
  uint32_t nStatus = 0;

  Mpdec(const char* pszA, const char* pszB) {
    // mpd_init sets the library's minimum allocation and so runs once.
    static const mpd_context_t kContext = [] {
      mpd_context_t c;
      mpd_init(&c, kDecimalPrecision);
      c.traps = 0;
      return c;
    }();
    ctx = kContext;
    ctxProduct = kContext;
    ctxProduct.prec = 2 * kDecimalPrecision;
    ctxProduct.round = MPD_ROUND_HALF_UP;
    mpd_qset_string(&a.n, pszA, &ctx, &nStatus);
    mpd_qset_string(&b.n, pszB != nullptr ? pszB : "0", &ctx, &nStatus);
  }
};

// Multiply: the exact product, then one rescale to exponent -10 rounding half up; a quantize
// against a 1E-10 number would compare two exponents more. Divide: the integer quotient of
// a * 10^10 by b is the quotient truncated to ten fraction digits, and mpd_qdivint computes only
// the integer part, where mpd_qdiv computes 42 significant digits and a quantize truncates them
// again; a * 10^10 is a's coefficient under another exponent, a header copy with no digit
// moved, and the quotient's exponent goes back down by 10 the same way.
void MpdecApply(Mpdec& m, Op op) {
  switch (op) {
    case Op::kAdd:
      mpd_qadd(&m.result.n, &m.a.n, &m.b.n, &m.ctx, &m.nStatus);
      break;
    case Op::kSubtract:
      mpd_qsub(&m.result.n, &m.a.n, &m.b.n, &m.ctx, &m.nStatus);
      break;
    case Op::kMultiply:
      mpd_qmul(&m.result.n, &m.a.n, &m.b.n, &m.ctxProduct, &m.nStatus);
      mpd_qrescale(&m.result.n, &m.result.n, -kDecimalScale, &m.ctxProduct, &m.nStatus);
      break;
    case Op::kDivide: {
      mpd_t scaled = m.a.n;
      scaled.flags =
          static_cast<uint8_t>((scaled.flags & ~MPD_DATAFLAGS) | MPD_STATIC | MPD_CONST_DATA);
      scaled.exp += kDecimalScale;
      mpd_qdivint(&m.result.n, &scaled, &m.b.n, &m.ctx, &m.nStatus);
      m.result.n.exp -= kDecimalScale;
      break;
    }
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
  StaticDecimal ours;
  mpd_qset_string(&ours.n, strOurs, &m.ctx, &m.nStatus);
  Expect(mpd_cmp(&ours.n, &m.result.n, &m.ctx) == 0 && (m.nStatus & MPD_Errors) == 0,
         "libmpdec and ours differ");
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
  meter.Measure(kOps, [&] { mpd_qset_string(&m.result.n, pszText, &m.ctx, &m.nStatus); });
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
  char* pszPeer = mpd_to_sci(&m.a.n, 1);
  Expect(std::strcmp(pszPeer, pszText) == 0, "libmpdec does not print the text");
  mpd_free(pszPeer);
  meter.Measure(kOps, [&] { mpd_free(mpd_to_sci(&m.a.n, 1)); });
}

// Half up to four fraction digits, as the 64-bit integer of a currency value: one rescale to
// exponent -4, whose coefficient is then the integer itself; below 10^19 it is one word, read
// directly (mpd_qget_i64 would first check and rescale the exponent again).
int64_t MpdecCurrency(Mpdec& m) {
  m.ctx.round = MPD_ROUND_HALF_UP;
  mpd_qrescale(&m.result.n, &m.a.n, -4, &m.ctx, &m.nStatus);
  const mpd_t& r = m.result.n;
  if (r.len != 1 || r.data[0] > static_cast<mpd_uint_t>(INT64_MAX)) return INT64_MIN;
  const int64_t n = static_cast<int64_t>(r.data[0]);
  return mpd_isnegative(&r) ? -n : n;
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

// ---- The limit: a 128-bit integer holding the value times 10^10 ----

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;
constexpr uint64_t kUnit = 10000000000ull;  // 10^10

struct Limit {
  I128 a;
  I128 b;
  I128 result;
};

// Our number's value times 10^10 (its scale is 10).
I128 LimitOf(const ZNumericString& n) {
  U128 v = 0;
  for (int i = n.m_nPrecision - 1; i >= 0; --i) v = 10 * v + n.m_digits[i];
  return n.m_bNegative ? -static_cast<I128>(v) : static_cast<I128>(v);
}

U128 Magnitude(I128 v) { return v < 0 ? -static_cast<U128>(v) : static_cast<U128>(v); }

// a * b as four 64-bit words, least significant first.
void Multiply256(U128 a, U128 b, uint64_t w[4]) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const U128 p00 = static_cast<U128>(a0) * b0, p01 = static_cast<U128>(a0) * b1;
  const U128 p10 = static_cast<U128>(a1) * b0, p11 = static_cast<U128>(a1) * b1;
  w[0] = static_cast<uint64_t>(p00);
  const U128 nMiddle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  w[1] = static_cast<uint64_t>(nMiddle);
  const U128 nHigh = (nMiddle >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
  w[2] = static_cast<uint64_t>(nHigh);
  w[3] = static_cast<uint64_t>((nHigh >> 64) + (p11 >> 64));
}

// w div d, for a quotient below 2^128: long division in 64-bit words from the top.
U128 Divide256(const uint64_t w[4], uint64_t d) {
  uint64_t q[4];
  U128 r = 0;
  for (int i = 3; i >= 0; --i) {
    const U128 t = (r << 64) | w[i];
    q[i] = static_cast<uint64_t>(t / d);
    r = t % d;
  }
  return (static_cast<U128>(q[1]) << 64) | q[0];
}

I128 Signed(U128 v, bool bNegative) {
  return bNegative ? -static_cast<I128>(v) : static_cast<I128>(v);
}

// Products round half up on the magnitude, quotients truncate (the divisor must fit 64 bits,
// as both pairs' divisors do).
void LimitApply(Limit& l, Op op) {
  const bool bNegative = (l.a < 0) != (l.b < 0);
  uint64_t w[4];
  switch (op) {
    case Op::kAdd:
      l.result = l.a + l.b;
      return;
    case Op::kSubtract:
      l.result = l.a - l.b;
      return;
    case Op::kMultiply: {
      Multiply256(Magnitude(l.a), Magnitude(l.b), w);
      const uint64_t nLow = w[0] + kUnit / 2;
      uint64_t nCarry = nLow < w[0] ? 1 : 0;
      w[0] = nLow;
      for (int i = 1; i < 4 && nCarry != 0; ++i) w[i] += nCarry, nCarry = w[i] == 0 ? 1 : 0;
      l.result = Signed(Divide256(w, kUnit), bNegative);
      return;
    }
    case Op::kDivide:
      Multiply256(Magnitude(l.a), kUnit, w);
      l.result = Signed(Divide256(w, static_cast<uint64_t>(Magnitude(l.b))), bNegative);
      return;
  }
}

template <const char* pszA, const char* pszB, Op op>
void ArithmeticLimit(Meter& meter) {
  Limit l{LimitOf(ParseDecimal(pszA)), LimitOf(ParseDecimal(pszB)), 0};
  Expect(Magnitude(l.b) >> 64 == 0, "the limit's divisor does not fit 64 bits");
  LimitApply(l, op);
  Expect(l.result == LimitOf(OursApply(pszA, pszB, op)), "the limit and ours differ");
  meter.Measure(kOps, [&] {
    // Fresh operands each round, as ours gets, which the compiler cannot fold away.
    Limit* volatile pLimit = &l;
    LimitApply(*pLimit, op);
  });
}

#define LIMIT_ROW(name, a, b, op) \
  INSTRUCTION_ROW(name, "int128 limit", (ArithmeticOurs<a, b, op>), (ArithmeticLimit<a, b, op>))

LIMIT_ROW("Decimal/Add/small/limit", kDecimalSmallA, kDecimalSmallB, Op::kAdd);
LIMIT_ROW("Decimal/Add/large/limit", kDecimalLarge, kDecimalSmallA, Op::kAdd);
LIMIT_ROW("Decimal/Multiply/small/limit", kDecimalSmallA, kDecimalSmallB, Op::kMultiply);
LIMIT_ROW("Decimal/Multiply/large/limit", kDecimalLarge, kDecimalSmallA, Op::kMultiply);
LIMIT_ROW("Decimal/Divide/small/limit", kDecimalSmallA, kDecimalSmallB, Op::kDivide);
LIMIT_ROW("Decimal/Divide/large/limit", kDecimalLarge, kDecimalSmallA, Op::kDivide);
#endif

}  // namespace
