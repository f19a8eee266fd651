#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrinel {

// The box types as the identification reply's answer code names them; the
// numbers are the type codes the tool has always used.
enum class BoxType : std::int16_t {
    None = 0,
    TmsTmb = 1,
    FenraSFenraB = 2,
    FenraK = 3,
    FenraSPOlvin = 4,
};

// The two families the tool tells apart: the three Fenra types share their
// EEPROM layout, TMS-TMB has its own. A box not identified counts as Tms.
enum class BoxFamily : std::uint8_t { Tms = 0, Fenra = 1 };

inline constexpr std::int16_t kNoController = 255; // controller sub number: nothing identified

struct ControllerVersion {
    std::int16_t main = 0;
    std::int16_t sub = kNoController;
    std::int16_t third = 0;
};

// What the station knows of the connected box. Set by the identification
// query, read by nearly every other part of the tool.
struct BoxIdentity {
    BoxType typeCode = BoxType::None;
    BoxFamily family = BoxFamily::Tms;
    std::uint8_t answerCode = 0; // first byte of every reply of this box
    std::string typeName;
    ControllerVersion controller;
    bool identificationSucceeded = false;

    bool isFenra() const { return family == BoxFamily::Fenra; }
};

// The controller firmware that status texts call "Rev 42": a FenraS-FenraB
// box with sub-version 42 and a non-negative third number.
[[nodiscard]] bool IsFirmwareRev42(const BoxIdentity& box);

// Production values stored in a Fenra box, as last read back.
struct ProductionData {
    std::string orderNumber;  // "" when unprogrammed
    std::string serialNumber; // "" when unprogrammed
    std::array<std::string, 5> testValues;
};

// Box addresses 0x8001..0x8004, two bytes each.
using MeasurementBlock = std::array<std::uint8_t, 8>;

} // namespace tavrinel
