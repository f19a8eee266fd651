#pragma once

#include "sim/box_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::sim {

// Values as an engineer types them on the simulator's command line or console.

// The type name ("FenraK"), case-insensitive, or a short name: tms, fenras,
// fenrak, fenrasp.
std::optional<BoxType> ParseBoxType(std::string_view text);
std::string BoxTypeChoices(); // for messages: the names accepted

// MAIN.SUB or MAIN.SUB.THIRD, each 0 to 255; THIRD defaults to 0.
std::optional<FirmwareVersion> ParseFirmware(std::string_view text);
std::string FirmwareText(const FirmwareVersion& version); // "3.20.1"

// A whole number in decimal or, after 0x, hexadecimal, at most `maximum`.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t maximum);

// A probability from 0 to 1.
std::optional<double> ParseRate(std::string_view text);

// "1168,1170-1172,0x3C8": single EEPROM addresses and inclusive ranges.
std::optional<std::vector<int>> ParseAddressList(std::string_view text);

// "60" or "55-75" milliseconds.
std::optional<std::pair<int, int>> ParseMsRange(std::string_view text);

// Five bytes separated by commas: the motor-current test values.
std::optional<std::array<std::uint8_t, 5>> ParseTestValues(std::string_view text);

} // namespace tavrinel::sim
