#pragma once

#include <cstddef>
#include <string>

namespace tavrinel {

// Private-profile (INI) access, one key at a time, as the line's Windows
// stations have always read and written these files:
// - section and key names match without regard to letter case;
// - a read trims blanks around the value and removes one pair of enclosing
//   quotes, and delivers at most `capacity` - 1 characters;
// - a write changes or adds one "key=value" line and keeps every other line of
//   the file byte for byte (comments, other sections, order, line endings).
// Unreadable, missing or oversized files read as empty and never crash.

inline constexpr std::size_t kProfileBufferSize = 255;
// Files larger than this are not parsed (a station's INI file is a few
// hundred bytes; a runaway file must not stall start-up) and never rewritten.
inline constexpr std::size_t kMaxProfileFileSize = 1 << 20;

// Returns the value, or `defaultValue` when the file, section or key is missing.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path,
                              std::size_t capacity = kProfileBufferSize);

// Parses the file content given as text; the pure core of ReadProfileString.
std::string ReadProfileStringFromText(const std::string& text, const std::string& section,
                                      const std::string& key, const std::string& defaultValue,
                                      std::size_t capacity = kProfileBufferSize);

// Returns the new file content with key=value set in section.
std::string WriteProfileStringToText(const std::string& text, const std::string& section,
                                     const std::string& key, const std::string& value);

// Writes key=value into the file, creating file and section as needed.
// True on success.
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);

} // namespace tavrinel
