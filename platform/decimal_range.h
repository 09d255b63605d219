// The range check of a DECIMAL value, for the library's conversions.
#ifndef WEXLCALC_PLATFORM_DECIMAL_RANGE_H_
#define WEXLCALC_PLATFORM_DECIMAL_RANGE_H_

#include "wexlcalc/platform.h"

// Whether v holds, by value, by reference or behind one VT_BYREF | VT_VARIANT, a DECIMAL that no
// value has: a scale above 28, or a sign byte other than 0 and DECIMAL_NEG. Every conversion
// from it fails with E_INVALIDARG; the library refuses it before a system's conversion sees
// it, as not every system looks (Wine 8's text conversion writes past its buffer for a large
// scale, and reads a scale of 29 or a stray sign bit as a value).
inline bool WexlIsMalformedDecimal(const VARIANT* v) {
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  const DECIMAL* pDecimal = v->vt == VT_DECIMAL                ? &v->decVal
                            : v->vt == (VT_BYREF | VT_DECIMAL) ? v->pdecVal
                                                               : nullptr;
  return pDecimal != nullptr &&
         (pDecimal->scale > 28 || (pDecimal->sign != 0 && pDecimal->sign != DECIMAL_NEG));
}

#endif  // WEXLCALC_PLATFORM_DECIMAL_RANGE_H_
