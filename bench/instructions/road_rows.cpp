// The calculator's roads: the engine on "a b +" with the exact text of the result (no peer),
// and one expression through IDispatch::Invoke as a script client makes it, against libmpdec
// doing the same work: two integers in, their sum, the sum out as a currency value.
#include <mpdecimal.h>

#include <cstdint>
#include <cstring>

#include "bench/automation_expression.h"
#include "bench/instructions/meter.h"
#include "wexlcalc/platform.h"
#include "wexlcalc/utl_calc.h"

namespace {

using wexlcalc_instructions::Expect;
using wexlcalc_instructions::Meter;

constexpr long kOps = 20000;

void CalcAddOurs(Meter& meter) {
  ZUtlCalc calc;
  COleVariant a("12345.6789"), b("0.1234567891"), o("+");
  calc.Calc(&a, &b, &o, nullptr, nullptr, nullptr, nullptr);
  Expect(std::strcmp(calc.DiagInfo(FALSE, FALSE), "12345.8023567891") == 0,
         "the calculator does not add");
  calc.ClearCalculator();
  meter.Measure(kOps, [&] {
    calc.Calc(&a, &b, &o, nullptr, nullptr, nullptr, nullptr);
    ZString s = calc.DiagInfo(FALSE, FALSE);
    calc.ClearCalculator();
  });
}

// Calculate(2, 3, "+") and GetCalcResult(True) on one object.
void AutomationOurs(Meter& meter) {
  wexlcalc_bench::AutomationExpression expression;
  const char* pszWhy = expression.Open();
  Expect(pszWhy == nullptr, pszWhy);
  bool bFive = true;
  meter.Measure(kOps, [&] {
    const bool bRun = expression.Run();
    bFive = bFive && bRun;
  });
  Expect(bFive, "the calculator did not answer 5");
}

// The same work at libmpdec's cheapest: both integers set into static numbers (no allocation),
// the quiet add, one rescale to four fraction digits whose coefficient is the currency value's
// integer, read as a word.
void AutomationMpdec(Meter& meter) {
  // mpd_init would set the library's minimum allocation a second time (the decimal rows set it).
  mpd_context_t ctx;
  mpd_defaultcontext(&ctx);
  ctx.prec = 42;
  ctx.traps = 0;
  ctx.round = MPD_ROUND_HALF_UP;
  mpd_uint_t aData[MPD_MINALLOC_MAX], bData[MPD_MINALLOC_MAX], rData[MPD_MINALLOC_MAX];
  mpd_t a = {MPD_STATIC | MPD_STATIC_DATA, 0, 0, 0, MPD_MINALLOC_MAX, aData};
  mpd_t b = {MPD_STATIC | MPD_STATIC_DATA, 0, 0, 0, MPD_MINALLOC_MAX, bData};
  mpd_t r = {MPD_STATIC | MPD_STATIC_DATA, 0, 0, 0, MPD_MINALLOC_MAX, rData};
  volatile int32_t nA = 2, nB = 3;
  int64_t nCurrency = 0;
  uint32_t nStatus = 0;
  meter.Measure(kOps, [&] {
    mpd_qsset_i32(&a, nA, &ctx, &nStatus);
    mpd_qsset_i32(&b, nB, &ctx, &nStatus);
    mpd_qadd(&r, &a, &b, &ctx, &nStatus);
    mpd_qrescale(&r, &r, -4, &ctx, &nStatus);
    const int64_t n = r.len == 1 ? static_cast<int64_t>(r.data[0]) : INT64_MIN;
    nCurrency = mpd_isnegative(&r) ? -n : n;
  });
  Expect(nCurrency == 50000 && (nStatus & MPD_Errors) == 0, "libmpdec did not answer 5");
}

INSTRUCTION_ROW("Road/CalcAddDiagInfo", "", CalcAddOurs, nullptr);
INSTRUCTION_ROW("Road/AutomationCalculateAndResult", "libmpdec", AutomationOurs, AutomationMpdec);

}  // namespace
