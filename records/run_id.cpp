/*
 * Builds a random version 4 UUID text from a per-thread 64-bit Mersenne Twister seeded with eight
 * random_device draws. Two draws fill the 16 bytes, the version and variant bits are forced, and
 * the bytes are printed as lowercase hex grouped 8-4-4-4-12.
 */
#include "records/run_id.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tavrinel {

std::string NewRunId() {
    // One generator per thread, seeded from the system's entropy.
    thread_local std::mt19937_64 generator = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(),
                           entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    std::array<std::uint8_t, 16> bytes{};
    // Each 64-bit draw gives eight bytes, least significant first.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits, four hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace tavrinel
