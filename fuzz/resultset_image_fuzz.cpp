// Any bytes as a result set image: the reader reads or refuses them with a record error,
// never reads past the NUL, never leaks; what it accepts serializes and reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/utl_resultset.h"
#include "wexlcalc/zbytestring.h"

namespace {

bool Read(ZUtlResultset& rs, const char* pImage) {
  return fuzz::Accepts(ZErr::kRecordError, [&] { rs.Deserialize(pImage); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a NUL-terminated text: hand it exactly the input and one NUL.
  char* image = static_cast<char*>(std::malloc(size + 1));
  if (size) std::memcpy(image, data, size);
  image[size] = '\0';
  // The first byte's low bit picks the mode, so in-process images are tried too.
  ZUtlResultset::m_nInproc = size && (data[0] & 1) ? 1 : 0;
  ZUtlResultset rs;
  if (Read(rs, image)) {
    char* again = rs.Serialize();
    ZUtlResultset back;
    if (!Read(back, again)) std::abort();
    ZBinSysFreeString(again);
  }
  std::free(image);
  return 0;
}
