// The locale-neutral conversions and VariantChangeType between text and VT_R8 / VT_CY, against
// std::to_chars / std::from_chars. Our side builds a string (a ZString or a BSTR); so does the
// peer (a std::string), so both pay for one allocation per text made.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "wexlcalc/ln_string.h"
#include "wexlcalc/platform.h"

namespace {

const char* const kTexts[] = {"12345.6789", "0.1234567891", "-98765.4321", "42", "1000000.25"};
const char16_t* const kWideTexts[] = {u"12345.6789", u"0.1234567891", u"-98765.4321", u"42",
                                      u"1000000.25"};
const double kValues[] = {12345.6789, 0.1234567891, -98765.4321, 42.0, 1000000.25};
constexpr int kCount = sizeof kTexts / sizeof kTexts[0];

// The fifteen significant digits that the variant conversion writes.
std::string PeerDoubleText(double d) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

double PeerTextDouble(const char* psz) {
  double d = 0;
  std::from_chars(psz, psz + std::char_traits<char>::length(psz), d);
  return d;
}

// Rotates through the inputs; fn(i) does one conversion of input i.
template <class Fn>
void Loop(benchmark::State& state, Fn fn) {
  int i = 0;
  for (auto _ : state) {
    fn(i);
    i = i + 1 == kCount ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DoubleToLnString_ours(benchmark::State& state) {
  Loop(state, [](int i) { benchmark::DoNotOptimize(UtlDoubleToLnString(kValues[i])); });
}
void BM_DoubleToLnString_peer(benchmark::State& state) {
  Loop(state, [](int i) { benchmark::DoNotOptimize(PeerDoubleText(kValues[i])); });
}
void BM_LnStringToDouble_ours(benchmark::State& state) {
  Loop(state, [](int i) { benchmark::DoNotOptimize(UtlLnStringToDouble(kTexts[i])); });
}
void BM_LnStringToDouble_peer(benchmark::State& state) {
  Loop(state, [](int i) { benchmark::DoNotOptimize(PeerTextDouble(kTexts[i])); });
}
void BM_LnStringToCurrency_ours(benchmark::State& state) {
  Loop(state, [](int i) { benchmark::DoNotOptimize(UtlLnStringToCurrency(kTexts[i])); });
}
void BM_LnStringToCurrency_peer(benchmark::State& state) {
  Loop(state,
       [](int i) { benchmark::DoNotOptimize(std::llround(PeerTextDouble(kTexts[i]) * 10000.0)); });
}

// One VariantChangeType from a variant built once per input to vtTo; the result is cleared.
void ChangeType(benchmark::State& state, VARTYPE vtFrom, VARTYPE vtTo) {
  VARIANT sources[kCount];
  for (int i = 0; i < kCount; ++i) {
    VariantInit(&sources[i]);
    sources[i].vt = VT_BSTR;
    sources[i].bstrVal = SysAllocString(kWideTexts[i]);
    if (vtFrom != VT_BSTR && VariantChangeType(&sources[i], &sources[i], 0, vtFrom) != S_OK) {
      state.SkipWithError("the source does not convert");
      return;
    }
  }
  Loop(state, [&](int i) {
    VARIANT result;
    VariantInit(&result);
    benchmark::DoNotOptimize(VariantChangeType(&result, &sources[i], 0, vtTo));
    VariantClear(&result);
  });
  for (VARIANT& v : sources) VariantClear(&v);
}

void BM_ChangeTypeBstrToR8_ours(benchmark::State& state) { ChangeType(state, VT_BSTR, VT_R8); }
void BM_ChangeTypeR8ToBstr_ours(benchmark::State& state) { ChangeType(state, VT_R8, VT_BSTR); }
void BM_ChangeTypeBstrToCy_ours(benchmark::State& state) { ChangeType(state, VT_BSTR, VT_CY); }
void BM_ChangeTypeCyToBstr_ours(benchmark::State& state) { ChangeType(state, VT_CY, VT_BSTR); }

// The currency text: the scaled integer written as digits with four places after the point.
void BM_ChangeTypeCyToBstr_peer(benchmark::State& state) {
  long long raw[kCount];
  for (int i = 0; i < kCount; ++i) raw[i] = std::llround(kValues[i] * 10000.0);
  Loop(state, [&](int i) {
    char buf[32];
    const long long n = raw[i];
    auto r = std::to_chars(buf, buf + 24, n / 10000);  // leaves room for the point
    *r.ptr++ = '.';
    r = std::to_chars(r.ptr, buf + sizeof buf, std::llabs(n % 10000));
    benchmark::DoNotOptimize(std::string(buf, r.ptr));
  });
}

}  // namespace

BENCHMARK(BM_DoubleToLnString_ours)->Name("Conversions/DoubleToLnString/ours");
BENCHMARK(BM_DoubleToLnString_peer)->Name("Conversions/DoubleToLnString/peer");
BENCHMARK(BM_LnStringToDouble_ours)->Name("Conversions/LnStringToDouble/ours");
BENCHMARK(BM_LnStringToDouble_peer)->Name("Conversions/LnStringToDouble/peer");
BENCHMARK(BM_LnStringToCurrency_ours)->Name("Conversions/LnStringToCurrency/ours");
BENCHMARK(BM_LnStringToCurrency_peer)->Name("Conversions/LnStringToCurrency/peer");
BENCHMARK(BM_ChangeTypeBstrToR8_ours)->Name("Conversions/ChangeTypeBstrToR8/ours");
BENCHMARK(BM_LnStringToDouble_peer)->Name("Conversions/ChangeTypeBstrToR8/peer");
BENCHMARK(BM_ChangeTypeR8ToBstr_ours)->Name("Conversions/ChangeTypeR8ToBstr/ours");
BENCHMARK(BM_DoubleToLnString_peer)->Name("Conversions/ChangeTypeR8ToBstr/peer");
BENCHMARK(BM_ChangeTypeBstrToCy_ours)->Name("Conversions/ChangeTypeBstrToCy/ours");
BENCHMARK(BM_LnStringToCurrency_peer)->Name("Conversions/ChangeTypeBstrToCy/peer");
BENCHMARK(BM_ChangeTypeCyToBstr_ours)->Name("Conversions/ChangeTypeCyToBstr/ours");
BENCHMARK(BM_ChangeTypeCyToBstr_peer)->Name("Conversions/ChangeTypeCyToBstr/peer");
