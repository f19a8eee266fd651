#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavrinel {

// The in-memory copy of the box EEPROM: addresses 0 to 2048 inclusive.
inline constexpr int kLastImageAddress = 2048;
inline constexpr std::size_t kImageSize = kLastImageAddress + 1;
using ParameterImage = std::array<std::uint8_t, kImageSize>;

// The parameter-info block: who programmed which file when (Fenra boxes).
inline constexpr int kInfoBlockAddress = 968;
inline constexpr std::size_t kInfoBlockSize = 56; // 968..1023
using InfoBlock = std::span<std::uint8_t, kInfoBlockSize>;
using ConstInfoBlock = std::span<const std::uint8_t, kInfoBlockSize>;

// Offsets inside the info block.
namespace infoblock {
inline constexpr std::size_t kOperator = 0; // 968..983
inline constexpr std::size_t kOperatorSize = 16;
inline constexpr std::size_t kDay = 16;       // 984
inline constexpr std::size_t kMonthYear = 17; // 985: month << 4 | year & 0x0F
inline constexpr std::size_t kFileName = 18;  // 986..1023
inline constexpr std::size_t kFileNameSize = 38;
} // namespace infoblock

inline InfoBlock InfoBlockOf(ParameterImage& image) {
    return InfoBlock(image.data() + kInfoBlockAddress, kInfoBlockSize);
}
inline ConstInfoBlock InfoBlockOf(const ParameterImage& image) {
    return ConstInfoBlock(image.data() + kInfoBlockAddress, kInfoBlockSize);
}

// The bytes of a parameter file as they were read when it was opened. A run
// programs, verifies and checks exactly these bytes, the ones the image and
// its checksums were made from, whatever happens to the file on disk since.
struct FileSnapshot {
    std::string path;
    std::vector<std::uint8_t> bytes;

    bool isOf(const std::string& filePath) const { return !bytes.empty() && path == filePath; }
};

// The parameter image and the flags of the file behind it, owned by the main
// window for the whole run.
struct ParameterFileState {
    ParameterImage image{};
    FileSnapshot snapshot; // of the current parameter file, once loaded
    // Data bytes placed into the image by the last load: the total of the
    // progress display while programming and verifying.
    std::int32_t loadedByteCount = 0;
    bool fileLoaded = false; // Program and Verify are offered only while set
    bool loadFailed = false; // a load or a transfer went wrong

    InfoBlock infoBlock() { return InfoBlockOf(image); }
    ConstInfoBlock infoBlock() const { return InfoBlockOf(image); }
};

} // namespace tavrinel
