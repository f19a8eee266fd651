#include "paramfile/compatibility.h"

#include <algorithm>

namespace tavrinel {

std::optional<CompatibilityTrailer> FindCompatibilityTrailer(std::span<const std::uint8_t> file) {
    if (file.size() < kTrailerLength)
        return std::nullopt;
    const auto trailer = file.last(kTrailerLength);
    if (!std::equal(std::begin(kTrailerStart), std::end(kTrailerStart), trailer.begin()))
        return std::nullopt;
    return CompatibilityTrailer{trailer[6], trailer[7], trailer[8]};
}

bool MeetsTrailerRequirement(const CompatibilityTrailer& trailer,
                             const ControllerVersion& controller) {
    const int main = controller.main;
    const int sub = controller.sub;
    const int lowestMain = trailer.lowestMain;
    const int lowestSub = trailer.lowestSub;
    const bool rev42Line = lowestSub == kRev42SubVersion || sub == kRev42SubVersion;
    return lowestMain <= main && lowestSub <= sub && (!rev42Line || lowestSub == sub);
}

} // namespace tavrinel
