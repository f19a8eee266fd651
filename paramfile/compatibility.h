#pragma once

#include "domain/box_identity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel {

// The compatibility trailer: the last nine bytes of a file, an end record
// followed by a signature and the lowest controller version the file is for.
inline constexpr std::size_t kTrailerLength = 9;
inline constexpr std::uint8_t kTrailerStart[6] = {0x02, 0x80, 0x00, 0x00, 0x15, 0x0F};
inline constexpr std::uint8_t kRev42SubVersion = 42;

struct CompatibilityTrailer {
    std::uint8_t reserved = 0;   // B0, 0 in files converted for Rev 42
    std::uint8_t lowestMain = 0; // B1
    std::uint8_t lowestSub = 0;  // B2; 42 marks a file converted for Rev 42

    // All three 0: the file asks nothing of the controller.
    bool statesRequirement() const { return reserved != 0 || lowestMain != 0 || lowestSub != 0; }
    bool operator==(const CompatibilityTrailer&) const = default;
};

// The trailer of a whole file; nothing when the file is shorter than a
// trailer or its last nine bytes do not start with the trailer's six bytes.
std::optional<CompatibilityTrailer> FindCompatibilityTrailer(std::span<const std::uint8_t> file);

// Whether the controller meets the file's requirement. Sub-version 42 is a
// firmware line of its own: its files need it and it takes only its files.
bool MeetsTrailerRequirement(const CompatibilityTrailer& trailer,
                             const ControllerVersion& controller);

} // namespace tavrinel
