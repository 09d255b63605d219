// Any bytes as one record image item of each kind: UiFromImage reads it or refuses it, never
// takes more than the bytes it is given, reports the same size with and without a slot, and
// what it reads writes back as the same item (a nested record as an image that reads back, to
// the same image unless a text in it ends in 0x01).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "wexlcalc/utl_record.h"
#include "wexlcalc/zbytestring.h"

namespace {

// The valid codes of each class, and codes of classes that the item functions refuse.
constexpr LONG kTypes[] = {REC_LONG, REC_STRING, REC_RECORD, REC_ZBSTR, REC_ANY,
                           0x0804,   0x1004,     0x0000,     0x2000,    0x2800};

std::vector<unsigned char> Write(LONG nType, LONG_PTR* pSlot) {
  const LONG n = UiToImage(nullptr, nType, pSlot);
  if (n < 0) fuzz::Fail("an item that was read does not write");
  std::vector<unsigned char> out(static_cast<size_t>(n) + 1);
  if (UiToImage(out.data(), nType, pSlot) != n) fuzz::Fail("the two sizes of an item differ");
  out.resize(static_cast<size_t>(n));
  return out;
}

// Reads a written item back and checks that it writes the same bytes again.
void CheckRoundTrip(LONG nType, const std::vector<unsigned char>& item) {
  std::vector<unsigned char> copy(item);
  LONG_PTR slot = 0;
  const LONG n = UiFromImage(copy.data(), static_cast<LONG>(copy.size()), nType, &slot);
  if (n != static_cast<LONG>(item.size())) fuzz::Fail("a written item does not read back whole");
  // Each read drops a final 0x01 of a text (a column name too), so only an item without the
  // byte must come back the same.
  const bool has01 = std::memchr(item.data(), 1, item.size()) != nullptr;
  if (Write(nType, &slot) != item && !has01)
    fuzz::Fail("a written item reads back to another item");
  if ((nType & REC_CLASS_MASK) == REC_CLASS_RECORD) delete reinterpret_cast<ZUtlRecord*>(slot);
  if (nType == REC_STRING) UiFree(reinterpret_cast<void**>(&slot));
  if (nType == REC_ZBSTR) ZBinSysFreeString(reinterpret_cast<char*>(slot));
}

}  // namespace

// Byte 0 picks the cell type; byte 1, when its high bit is set, makes the given length that
// many bytes shorter than the data (down to negative lengths). The rest is the item, in a buffer
// of its exact size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const LONG nType = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  std::vector<unsigned char> item(data + 2, data + size);
  LONG nRemaining = static_cast<LONG>(item.size());
  if (data[1] & 0x80) nRemaining -= data[1] & 0x7f;
  unsigned char* pSrc = item.empty() ? nullptr : item.data();

  LONG_PTR slot = 0;
  bool accepted = false;
  LONG n = -1;
  fuzz::Accepts(ZErr::kRecordError, [&] {
    n = UiFromImage(pSrc, nRemaining, nType, &slot);
    accepted = true;
  });
  if (!accepted || n < 0) {
    if (slot != 0) fuzz::Fail("a refused item left a value in the slot");
    return 0;
  }
  if (n > (nRemaining > 0 ? nRemaining : 0)) fuzz::Fail("an item took more bytes than it had");
  LONG nWithout = -1;
  if (!fuzz::Accepts(ZErr::kRecordError,
                     [&] { nWithout = UiFromImage(pSrc, nRemaining, nType, nullptr); }) ||
      nWithout != n) {
    fuzz::Fail("an item's size depends on the slot");
  }

  const std::vector<unsigned char> written = Write(nType, &slot);
  switch (nType & REC_CLASS_MASK) {
    case REC_CLASS_VALUE:
    case REC_ANY:
      if (written != std::vector<unsigned char>(pSrc, pSrc + 4)) fuzz::Fail("a value changed");
      break;
    case REC_CLASS_STRING: {
      // A text that ends in 0x01 loses that character; any other comes back as it was.
      const bool cut = n >= 2 && pSrc[n - 2] == 0x01;
      const std::vector<unsigned char> expected(pSrc, pSrc + n - (cut ? 1 : 0));
      std::vector<unsigned char> want(expected);
      if (cut) want.back() = 0;
      if (written != want) fuzz::Fail("a text changed");
      UiFree(reinterpret_cast<void**>(&slot));
      break;
    }
    case REC_CLASS_ZBSTR: {
      // A count of 0 or less reads as no byte string, written as count 0.
      const bool empty = n == 4;
      if (!empty && written != std::vector<unsigned char>(pSrc, pSrc + n)) {
        fuzz::Fail("a byte string changed");
      }
      if (empty && written != std::vector<unsigned char>(4, 0)) fuzz::Fail("an empty byte string");
      ZBinSysFreeString(reinterpret_cast<char*>(slot));
      break;
    }
    case REC_CLASS_RECORD:
      delete reinterpret_cast<ZUtlRecord*>(slot);
      CheckRoundTrip(nType, written);
      break;
    default:
      fuzz::Fail("an item of a class outside the image format was read");
  }
  return 0;
}
