#pragma once

#include "link/frame.h"

#include <array>
#include <cstdint>

namespace tavrinel::testing {

// Answer tests without the length and echo tests: answer code and low byte
// for a write; check byte over the first 3 + k bytes, answer code and data
// for a read. The tests use them to show that an answer the tool refuses
// would pass them, i.e. that the length and echo tests are what refused it.
inline bool WeakerWriteChecksAccept(const Bytes& answer, std::uint8_t code, std::uint8_t low) {
    return answer.size() >= 2 && answer[0] == code && answer[1] == low;
}

inline bool WeakerReadChecksAccept(const Bytes& answer, std::uint8_t code, int k,
                                   const std::array<std::uint8_t, 3>& expected) {
    const std::size_t last = 4 + static_cast<std::size_t>(k);
    if (answer.size() < last || XorOf(answer, last - 1) != answer[last - 1] || answer[0] != code)
        return false;
    for (int i = 0; i < k; ++i)
        if (answer[3 + static_cast<std::size_t>(i)] != expected[static_cast<std::size_t>(i)])
            return false;
    return true;
}

} // namespace tavrinel::testing
