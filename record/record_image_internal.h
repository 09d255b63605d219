// Limits of the record image reader, shared with its tests.
#ifndef WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_
#define WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_

namespace wexlcalc_record {

// How many records deep an image may nest below the record being read. Real trees are a few
// levels deep; the limit only keeps a hostile image from exhausting the stack, and a deeper
// image is refused with "Illegal Image format".
constexpr int kMaxImageNesting = 256;

}  // namespace wexlcalc_record

#endif  // WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_
