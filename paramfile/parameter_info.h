#pragma once

#include "paramfile/parameter_image.h"
#include "platform/clock.h"

#include <string>

namespace tavrinel {

// Writes the programming date, the file name (the part of the path after its
// last separator, at most 38 characters) and the operator (at most 16
// characters) into the info block; unused bytes of both fields become 0.
void StampInfoBlock(InfoBlock block, const DateTime& date, const std::string& filePath,
                    const std::string& loginName);

// The texts of the "Preprogrammed parameter" panel.
struct ParameterInfoTexts {
    std::string name;
    std::string date; // "dd.mm.yyyy", or "" when the block holds no valid date
    std::string operatorName;
    bool operator==(const ParameterInfoTexts&) const = default;
};

// Reads an info block as the box or a stamp left it. Text fields end at the
// first NUL or, in an erased box, at the first 0xFF. The block keeps only the
// low four bits of the year's last two digits: the date shows the year with
// those bits nearest to `currentYear` and not after it.
ParameterInfoTexts DecodeInfoBlock(ConstInfoBlock block, int currentYear);

// That year, for the stored bits (0 to 15).
int StampedYear(int yearBits, int currentYear);

} // namespace tavrinel
