// The out-of-line parts of the limb arithmetic.
#include "calc/numeric_limbs_internal.h"

namespace numeric_limbs {

#if defined(__SIZEOF_INT128__)
// Both routines work on base 10^8 limbs, least significant first, and write into arrays that the
// caller supplies. WideToLimbs peels a 128-bit value into limbs, two at a time while it is wide.
// DivideLimbs runs a short division for a one-limb divisor and otherwise scales both operands
// before estimating quotient limbs from the top down.
int WideToLimbs(Wide x, uint64_t* limbs) {
  constexpr uint64_t kHalf = kLimb * kLimb;
  int n = 0;
  while ((x >> 64) != 0) {
    const Wide h = x / kHalf;
    const uint64_t nPart = static_cast<uint64_t>(x - h * kHalf);
    limbs[n++] = nPart % kLimb;
    limbs[n++] = nPart / kLimb;
    x = h;
  }
  // A wide x leaves at least 1844 after a 16-digit part comes off, so the top limb is never 0.
  // Zero writes nothing and returns 0.
  for (uint64_t y = static_cast<uint64_t>(x); y != 0; y /= kLimb) limbs[n++] = y % kLimb;
  return n;
}
#endif

int DivideLimbs(const uint64_t* pU, int nu, const uint64_t* pV, int nv, uint64_t* q) {
  if (nu < nv) return 0;
  if (nv == 1) {
    const uint64_t d = pV[0];
    uint64_t r = 0;
    for (int i = nu - 1; i >= 0; --i) {
      // r stays below d, so t is below 10^16 and each quotient limb below 10^8.
      const uint64_t t = r * kLimb + pU[i];
      q[i] = t / d;
      r = t - q[i] * d;
    }
    return nu;
  }
  const uint64_t m = kLimb / (pV[nv - 1] + 1);
  uint64_t u[kLimbs + 1];
  uint64_t v[kLimbs];
  uint64_t nCarry = 0;
  for (int i = 0; i < nu; ++i) {
    const uint64_t t = pU[i] * m + nCarry;
    nCarry = t / kLimb;
    u[i] = t - nCarry * kLimb;
  }
  u[nu] = nCarry;
  nCarry = 0;
  for (int i = 0; i < nv; ++i) {
    const uint64_t t = pV[i] * m + nCarry;
    nCarry = t / kLimb;
    v[i] = t - nCarry * kLimb;
  }
  const uint64_t vTop = v[nv - 1];
  const uint64_t vNext = v[nv - 2];
  for (int j = nu - nv; j >= 0; --j) {
    const uint64_t nTop2 = u[j + nv] * kLimb + u[j + nv - 1];
    uint64_t qhat = nTop2 / vTop;
    uint64_t rhat = nTop2 - qhat * vTop;
    while (qhat >= kLimb || qhat * vNext > rhat * kLimb + u[j + nv - 2]) {
      --qhat;
      rhat += vTop;
      if (rhat >= kLimb) break;
    }
    uint64_t nMul = 0;
    uint64_t nBorrow = 0;
    for (int i = 0; i < nv; ++i) {
      const uint64_t p = qhat * v[i] + nMul;
      nMul = p / kLimb;
      const uint64_t nSub = p - nMul * kLimb + nBorrow;
      nBorrow = u[i + j] < nSub;
      // Lending kLimb before the subtraction keeps the unsigned difference from wrapping.
      u[i + j] = u[i + j] + (nBorrow ? kLimb : 0) - nSub;
    }
    // The window's top limb becomes 0 either way and is not read again.
    if (u[j + nv] < nMul + nBorrow) {
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < nv; ++i) {
        const uint64_t t = u[i + j] + v[i] + c;
        c = t >= kLimb;
        u[i + j] = c ? t - kLimb : t;
      }
    }
    q[j] = qhat;
  }
  return nu - nv + 1;
}

}  // namespace numeric_limbs
