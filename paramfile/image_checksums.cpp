#include "paramfile/image_checksums.h"

namespace tavrinel {
namespace {

struct Range {
    int first;
    int last;
};

// Fenra boxes: only the parameters below the info block count.
constexpr int kFenraChecksumEnd = 984;
constexpr Range kFenraExcluded[] = {{16, 22}, {24, 31}, {56, 56}, {64, 68}, {112, 143}, {160, 167}};
constexpr Range kOtherExcluded[] = {{12, 13}, {19, 23}, {44, 47}, {148, 175}};

template <std::size_t N>
bool InAny(int address, const Range (&ranges)[N]) {
    for (const Range& range : ranges)
        if (address >= range.first && address <= range.last)
            return true;
    return false;
}

} // namespace

bool CountsTowardChecksum(int address, BoxFamily family) {
    if (address < 0 || address > kLastImageAddress)
        return false;
    if (family == BoxFamily::Fenra)
        return address < kFenraChecksumEnd && !InAny(address, kFenraExcluded);
    return !InAny(address, kOtherExcluded);
}

ImageChecksums ComputeChecksums(const ParameterImage& image, BoxFamily family) {
    ImageChecksums checksums;
    for (int address = 0; address <= kLastImageAddress; ++address) {
        if (!CountsTowardChecksum(address, family))
            continue;
        checksums.xorSum ^= image[static_cast<std::size_t>(address)];
        checksums.sum += image[static_cast<std::size_t>(address)];
    }
    return checksums;
}

} // namespace tavrinel
