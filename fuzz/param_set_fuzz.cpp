// Any bytes as a parameter set's image, in either in-process mode: the reader reads or refuses
// them with a record error; the values it accepts can be taken back by position; what it
// accepts serializes to an image that another set reads to the same image, directly and, in
// in-process mode, through the in-process image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/utl_param_set.h"
#include "wexlcalc/zbytestring.h"

namespace {

// Positions read back after an accepted image; reading is cheap but refusals cost a ZErr each.
constexpr LONG kPositionsRead = 192;

bool Read(ZUtlParamSet& p, const char* pImage) {
  return fuzz::Accepts(ZErr::kRecordError, [&] { p.Deserialize(pImage); });
}

// Takes one value of whatever type the position holds; false when it holds none (a position
// never written), which ends the walk: nothing but a write would step over it.
bool TakeAny(ZUtlParamSet& p) {
  const LONG k = p.GetCursor();
  LONG n;
  const char* psz;
  double d;
  ZUtlResultset* pRs;
  if (fuzz::Accepts(ZErr::kRecordError, [&] { p.GetNext(n); }) ||
      fuzz::Accepts(ZErr::kRecordError, [&] { p.GetNext(psz); }) ||
      fuzz::Accepts(ZErr::kRecordError, [&] { p.GetNext(d); }) ||
      fuzz::Accepts(ZErr::kRecordError, [&] { p.GetNextDate(d); }) ||
      fuzz::Accepts(ZErr::kRecordError, [&] { p.GetNext(pRs); })) {
    if (p.GetCursor() != k + 1) fuzz::Fail("a read did not move the cursor by one");
    return true;
  }
  if (p.GetCursor() != k) fuzz::Fail("a refused read moved the cursor");
  return false;
}

std::string Image(ZUtlParamSet& p) {
  char* psz = p.Serialize();
  std::string s(psz);
  ZBinSysFreeString(psz);
  return s;
}

}  // namespace

// The first byte's low bit sets the in-process mode; the rest is the image, NUL-terminated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  ZUtlResultset::m_nInproc = data[0] & 1;
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  ZUtlParamSet p;
  if (!Read(p, image.c_str())) return 0;
  if (p.GetCursor() != 0) fuzz::Fail("a read image left the cursor away from 0");
  for (LONG i = 0; i < kPositionsRead && TakeAny(p); ++i) {
  }
  const std::string first = Image(p);
  ZUtlParamSet back;
  if (!Read(back, first.c_str())) fuzz::Fail("a written image is refused");
  if (Image(back) != first) fuzz::Fail("a written image reads back to another image");
  if (ZUtlResultset::m_nInproc) {
    char* inproc = back.SerializeAndPurge();
    ZUtlParamSet moved;
    if (!Read(moved, inproc)) fuzz::Fail("an in-process image is refused");
    ZBinSysFreeString(inproc);
    if (Image(moved) != first) fuzz::Fail("an in-process image moves other values");
    if (back.GetResultset()->GetCount() != 0) fuzz::Fail("an in-process image left rows behind");
  }
  return 0;
}
