// Any text through the locale-neutral readers in en-US and de-DE: the exponent expansion never
// writes outside its work area, a refusal is always the Input Value error, and every value
// read comes back unchanged through its writer and reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/ln_string_internal.h"
#include "wexlcalc/wexlcalc.h"

namespace {

void Require(bool bOk) {
  if (!bOk) std::abort();
}

// Runs f; a ZErr must be the Input Value error with a failure status. True when f returned.
template <class F>
bool Accepted(F f) {
  try {
    f();
    return true;
  } catch (ZErr* e) {
    Require(e->GetErrorCode() == ZErr::kCalcError && FAILED(e->GetStatus()) &&
            std::strcmp(e->GetErrorMessage(), "Input Value") == 0);
    delete e;
    return false;
  }
}

void CheckExpansion(const char* pszText) {
  char guarded[kExpansionAreaSize + 2];
  std::memset(guarded, '#', sizeof(guarded));
  if (ZExpandExponent(pszText, guarded + 1) == ZExpansion::kRewritten) {
    Require(std::memchr(guarded + 1, '\0', kExpansionAreaSize) != nullptr);
  }
  Require(guarded[0] == '#' && guarded[kExpansionAreaSize + 1] == '#');
}

void CheckReaders(const char* pszText) {
  LONG l = 0;
  if (Accepted([&] { l = UtlLnStringToLong(pszText); })) {
    Require(UtlLnStringToLong(UtlLongToLnString(l)) == l);
  }
  CY cy = {};
  if (Accepted([&] { cy = UtlLnStringToCurrency(pszText); })) {
    Require(UtlLnStringToCurrency(UtlCurrencyToLnString(cy)).int64 == cy.int64);
  }
  DECIMAL dec = {};
  if (Accepted([&] { dec = UtlLnStringToDecimal(pszText); })) {
    const ZString strDec = UtlDecimalToLnString(dec);
    Require(UtlDecimalToLnString(UtlLnStringToDecimal(strDec)) == strDec);
  }
  // A double prints with fewer digits than it holds: its text is what must stay once printed.
  double d = 0;
  if (Accepted([&] { d = UtlLnStringToDouble(pszText); })) {
    const ZString strDouble = UtlDoubleToLnString(d);
    Require(UtlDoubleToLnString(UtlLnStringToDouble(strDouble)) == strDouble);
  }
  const double dt = UtlLnStringToDate(pszText);
  const ZString strDate = UtlDateToLnString(dt);
  Require(strDate.IsEmpty() || UtlLnStringToDate(strDate) == dt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at a NUL inside
  CheckExpansion(text.c_str());
  for (LCID lcid : {1033u, 1031u}) {
    SetThreadLocale(lcid);
    CheckReaders(text.c_str());
  }
  return 0;
}
