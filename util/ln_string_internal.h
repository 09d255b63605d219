// The currency reader's exponent expansion, apart so that it can be tested on its own.
#ifndef WEXLCALC_UTIL_LN_STRING_INTERNAL_H_
#define WEXLCALC_UTIL_LN_STRING_INTERNAL_H_

#include "wexlcalc/export.h"

// The work area: at most 255 characters and the NUL.
constexpr int kExpansionAreaSize = 256;

enum class ZExpansion {
  kUnchanged,  // not in exponent form (or not cleanly): the text goes on as it is
  kRewritten,  // the area holds the plain decimal text
  kTooLong,    // more than 200 integer digits, beyond every target's range; the area is untouched
};

// Rewrites a number in exponent form with a fraction ("1.5E3") as plain decimal text
// ("1500"), so that the currency conversion reads it exactly. The scan is one pass through
// the states start, integer, point, fraction, letter, exponent sign and exponent digits;
// characters before the number and after the exponent digits are dropped, a leading "-" is
// kept and a "+" dropped. Only a scan that ends among the exponent digits is rewritten.
//
// Each digit run is copied by its start and count, so a run with anything else inside it (a
// blank, a group separator, a second point, a character between the letter and the exponent
// digits) would give a malformed rewrite: such texts are left unchanged for the conversion to
// judge.
//
//   "1.5E3" -> "1500"   "-1.25E+2" -> "-125.0"   "1.2345E2" -> "123.45"   "1.5E-3" -> "0.0015"
//   "12.5E-2" -> "0.125"   "-.5E3" -> "-500"   "  1.5e3 USD" -> "1500"   "1E5" -> unchanged
//   "1.5E300" -> kTooLong
// Where the plain text would need more than 255 characters, a shorter one of the same value as
// any conversion reads it is written: leading zeros dropped, fraction digits beyond the area
// cut, with the cut digits standing as one digit 1 when any of them is not 0, zero as "0":
//   "1.5E-253" -> "0." and 252 zeros and "1"   "0.0E999" -> "0"   ("0" * 300) + "1.5E2" -> "150"
// REQUIRES: pszText not null; pszArea has kExpansionAreaSize characters (only written on
// kRewritten).
WEXL_API ZExpansion ZExpandExponent(const char* pszText, char* pszArea);

#endif  // WEXLCALC_UTIL_LN_STRING_INTERNAL_H_
