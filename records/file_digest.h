#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrinel {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace tavrinel
