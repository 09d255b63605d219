// Limits of the record image reader, shared with its tests.
#ifndef WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_
#define WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_

#include "runtime/image_cursor_internal.h"

namespace wexlcalc_record {

// How many records deep an image may nest below the record being read; a deeper image is
// refused with "Illegal Image format".
constexpr int kMaxImageNesting = wexlcalc_image::kMaxNesting;

}  // namespace wexlcalc_record

#endif  // WEXLCALC_RECORD_RECORD_IMAGE_INTERNAL_H_
