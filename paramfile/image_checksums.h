#pragma once

#include "domain/box_identity.h"
#include "paramfile/parameter_image.h"

#include <cstdint>

namespace tavrinel {

// The two checksums shown beside the file: an XOR and an addition over the
// image, leaving out the addresses the box itself changes. Which addresses
// count follows the box identified now, not the file.
struct ImageChecksums {
    std::uint8_t xorSum = 0;
    std::uint32_t sum = 0; // shown modulo 256
    bool operator==(const ImageChecksums&) const = default;
};

bool CountsTowardChecksum(int address, BoxFamily family);
ImageChecksums ComputeChecksums(const ParameterImage& image, BoxFamily family);

} // namespace tavrinel
