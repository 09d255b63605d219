// Any bytes as a record image: the reader reads or refuses them with a record error, never
// reads outside the image, never leaks; what it accepts writes an image that reads back, and
// to the same image again unless a text ends in 0x01 (each read drops that one character).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

bool Read(ZUtlRecord& r, char* pImage) {
  return fuzz::Accepts(ZErr::kRecordError, [&] { r.DeserializeAndFree(pImage); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A byte string of exactly the input, so that reading one byte too far is caught.
  char* image =
      ZBinSysAllocStringByteLen(reinterpret_cast<const char*>(data), static_cast<UINT>(size));
  ZUtlRecord r;
  if (!Read(r, image)) return 0;
  char* first = r.Serialize();
  const UINT n = ZBinSysStringByteLen(first);
  ZUtlRecord back;
  if (!Read(back, ZBinSysAllocStringByteLen(first, n))) std::abort();
  char* second = back.Serialize();
  const bool bSame = ZBinSysStringByteLen(second) == n && std::memcmp(first, second, n) == 0;
  if (!bSame && std::memchr(first, 1, n) == nullptr) std::abort();
  ZBinSysFreeString(first);
  ZBinSysFreeString(second);
  return 0;
}
