/*
 * Draws every random choice of a session from one seeded std::mt19937, so the same seed gives the
 * same choices as long as the calls come in the same order.
 */
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tavrinel::testing::safety {

// Seeded choices; every choice of a session comes from here.
class Dice {
public:
    explicit Dice(std::uint32_t seed)
        : m_random(seed) {}
    // Both ends are included, so pick(1, 3) yields 1, 2 or 3.
    int pick(int first, int last) {
        return std::uniform_int_distribution<int>(first, last)(m_random);
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(pick(0, 255)); }
    template <typename T>
    const T& oneOf(const std::vector<T>& choices) {
        return choices[static_cast<std::size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
    }
    std::uint32_t number() { return m_random(); }

private:
    std::mt19937 m_random;
};

} // namespace tavrinel::testing::safety
