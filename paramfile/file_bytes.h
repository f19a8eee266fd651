#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrinel {

// Parameter files are a few kilobytes. Anything far larger is not one and is
// treated as unreadable; the cap also keeps the readers' 32-bit counters safe.
inline constexpr std::size_t kMaxParameterFileBytes = std::size_t{16} * 1024 * 1024;

// The whole content of a regular file of at most kMaxParameterFileBytes;
// nothing when it is missing, not a regular file (a directory or a pipe would
// fail or block), too large, or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadParameterFileBytes(const std::string& path);

// True when anything at all exists at the path.
bool PathExists(const std::string& path);

} // namespace tavrinel
