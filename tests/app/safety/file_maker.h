#pragma once

#include "tests/app/safety/box_kind.h"
#include "tests/app/safety/dice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrinel::testing::safety {

using FileBytes = std::vector<std::uint8_t>;

// A generated parameter file and how it was made.
struct MadeFile {
    FileBytes bytes;
    std::string description;
    // Compared records right behind a record that is read back but not
    // compared, with the same data (see SessionPlan::weakSpots).
    std::vector<int> weakSpots;
};

// A parameter file for this kind of box: a few dozen records of one to three
// bytes (now and then about a thousand), at any address, near the places
// where the exclusion tables change, in the parameter-info block and past the
// end of the image; with an end record, a trailer, no end at all or one cut
// off; now and then setting the reset markers. With `blankHistory` the
// history area mostly holds 0xFF.
MadeFile MakeParameterFile(BoxKind kind, bool blankHistory, Dice& dice);

// Another whole file for this kind of box, for a file replaced on disk.
FileBytes MakeOtherFile(BoxKind kind, Dice& dice);

} // namespace tavrinel::testing::safety
