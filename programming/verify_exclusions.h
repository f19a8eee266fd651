#pragma once

#include "domain/box_identity.h"
#include "paramfile/parameter_image.h"

#include <cstdint>

namespace tavrinel {

// What the verification does with a record, decided by its start address,
// the box family and firmware, and three bits of the image.
enum class RecordCheck {
    Compared,    // read back and compared
    NotCompared, // read back only
    Refused,     // revision 42 firmware does not allow the address: verification fails
};

// The exclusion tables. Records at 0..9 are not compared on any box; that
// rule is part of this answer too.
RecordCheck CheckOfAddress(int address, BoxFamily family, bool firmwareRev42,
                           const ParameterImage& image);

} // namespace tavrinel
