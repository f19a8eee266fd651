#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrinel {

// Firmware revision 42 refuses EEPROM addresses inside these ranges.
bool IsRev42AddressAllowed(std::int32_t address);

// Whether a parameter file was converted for firmware revision 42: every
// record lies in allowed addresses and the file ends exactly with a
// compatibility trailer of B0 = 0 and B2 = 42. Any read error gives false.
bool IsRev42ConvertedFile(const std::string& path);
// The same test on the whole content of a file.
bool IsRev42ConvertedFileBytes(std::span<const std::uint8_t> file);

} // namespace tavrinel
