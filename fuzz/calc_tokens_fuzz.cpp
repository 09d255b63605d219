// Any stream of tokens into ZUtlCalc::Calc, up to seven per call: the engine takes them or
// refuses them with a calculator error, after which it is empty; a result that cannot be had
// leaves the engine as it was.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/colevariant.h"
#include "wexlcalc/utl_calc.h"

namespace {

// One token as the argument a client would pass: "#n" a VT_I4, "~x" a VT_R8, "$n" a VT_CY of
// n ten-thousandths, "?" an absent argument (it ends the call's arguments), "&t" a reference
// to the value of token t, "@t" a VT_BYREF | VT_VARIANT to the argument t, anything else the
// text as a VT_BSTR (operators, numbers and the rest). What a reference points to is kept in
// pStore, which outlives the call.
COleVariant Argument(const std::string& token, std::deque<COleVariant>* pStore) {
  const char* rest = token.c_str() + 1;
  switch (token.empty() ? '\0' : token[0]) {
    case '#':
      return COleVariant(static_cast<LONG>(std::strtol(rest, nullptr, 10)));
    case '~':
      return COleVariant(std::strtod(rest, nullptr));
    case '$': {
      CY cy;
      cy.int64 = std::strtoll(rest, nullptr, 10);
      return COleVariant(cy);
    }
    case '?': {
      COleVariant absent;
      absent.vt = VT_ERROR;
      absent.scode = DISP_E_PARAMNOTFOUND;
      return absent;
    }
    case '&':
    case '@': {
      pStore->push_back(Argument(token.substr(1), pStore));
      COleVariant& target = pStore->back();
      // A reference owns nothing: clearing it leaves the target alone.
      COleVariant ref;
      if (token[0] == '@') {
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = &target;
      } else {
        ref.vt = static_cast<VARTYPE>(VT_BYREF | (target.vt & VT_TYPEMASK));
        ref.byref = (target.vt & VT_BYREF) ? target.byref : &target.lVal;
      }
      return ref;
    }
    default:
      return COleVariant(token.c_str());
  }
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = line.find(' ', start);
    const size_t stop = end == std::string::npos ? line.size() : end;
    if (stop > start) tokens.push_back(line.substr(start, stop - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return tokens;
}

void Call(ZUtlCalc& calc, const std::vector<std::string>& tokens) {
  std::deque<COleVariant> store;
  std::vector<COleVariant> args;
  for (size_t i = 0; i < tokens.size() && i < 7; ++i) args.push_back(Argument(tokens[i], &store));
  COleVariant* p[7] = {};
  for (size_t i = 0; i < args.size(); ++i) p[i] = &args[i];
  if (!fuzz::Accepts(ZErr::kCalcError,
                     [&] { calc.Calc(p[0], p[1], p[2], p[3], p[4], p[5], p[6]); })) {
    if (calc.DiagInfo(0, 0) != "0") fuzz::Fail("a failed calculation left operands behind");
  }
}

}  // namespace

// Lines are calls, blanks part the tokens of a call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  ZUtlCalc calc;
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = input.find('\n', start);
    const size_t stop = end == std::string::npos ? input.size() : end;
    Call(calc, Split(input.substr(start, stop - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const ZString before = calc.DiagInfo(1, 1);
  if (!fuzz::Accepts(ZErr::kCalcError, [&] { calc.GetCalcResult(1); }) &&
      calc.DiagInfo(1, 1) != before) {
    fuzz::Fail("a refused result changed the engine");
  }
  return 0;
}
