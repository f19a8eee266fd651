#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrinel {

// Box type codes as the identification reply's answer code gives them.
namespace boxtype {
inline constexpr std::int16_t kNone = 0;
inline constexpr std::int16_t kTmsTmb = 1;
inline constexpr std::int16_t kFenraSFenraB = 2;
inline constexpr std::int16_t kFenraK = 3;
inline constexpr std::int16_t kFenraSPOlvin = 4;
} // namespace boxtype

inline constexpr std::int16_t kNoController = 255; // controller sub number: nothing identified

struct ControllerVersion {
    std::int16_t main = 0;
    std::int16_t sub = kNoController;
    std::int16_t third = 0;
};

// What the station knows of the connected box. Set by the identification
// query, read by nearly every other part of the tool.
struct BoxIdentity {
    std::int16_t typeCode = boxtype::kNone;
    std::uint8_t familyFlag = 0; // 1 for the three Fenra types
    std::uint8_t answerCode = 0; // first byte of every reply of this box
    std::string typeName;
    ControllerVersion controller;
    bool identificationSucceeded = false;

    bool isFenra() const { return familyFlag == 1; }
};

// The controller firmware that status texts call "Rev 42": a FenraS-FenraB
// box with sub-version 42 and a non-negative third number.
bool IsFirmwareRev42(const BoxIdentity& box);

// Production values stored in a Fenra box, as last read back.
struct ProductionData {
    std::string orderNumber;  // "" when unprogrammed
    std::string serialNumber; // "" when unprogrammed
    std::array<std::string, 5> testValues;
};

// Box addresses 0x8001..0x8004, two bytes each.
using MeasurementBlock = std::array<std::uint8_t, 8>;

} // namespace tavrinel
