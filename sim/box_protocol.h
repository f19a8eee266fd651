#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The box protocol as the simulated box understands it, written down on the
// box's side of the line. The tool has its own frame code; the simulator
// shares none of it, so a fault in the tool's frames cannot hide behind the
// same fault in the box.
namespace tavrinel::sim::protocol {

// Request commands: command, address high byte, address low byte, data,
// check byte (the XOR of the bytes before it).
inline constexpr std::uint8_t kWrite1 = 0x14;
inline constexpr std::uint8_t kWrite2 = 0x15;
inline constexpr std::uint8_t kWrite3 = 0x16;
inline constexpr std::uint8_t kRead1 = 0x21;
inline constexpr std::uint8_t kRead2 = 0x22;
inline constexpr std::uint8_t kRead3 = 0x23;
inline constexpr std::uint8_t kUnlock = 0x90;
inline constexpr std::uint8_t kUnlockWithPassword = 0x91;

// The first byte of a locked box's reply (the type's answer codes are in
// the table of known boxes).
inline constexpr std::uint8_t kAnswerLocked = 0xC4;

// Box functions live at 0x8000 and above, EEPROM below.
inline constexpr int kFunctionFirst = 0x8000;
inline constexpr int kIdentification = 0x8000;   // read: sub, main; two-byte write: restart
inline constexpr int kMeasurementFirst = 0x8001; // four two-byte blocks; write 15 0F: history mode
inline constexpr int kSubVersion = 0x8008;

inline constexpr std::uint8_t High(int address) {
    return static_cast<std::uint8_t>((address >> 8) & 0xFF);
}
inline constexpr std::uint8_t Low(int address) {
    return static_cast<std::uint8_t>(address & 0xFF);
}

inline std::uint8_t CheckByte(std::span<const std::uint8_t> bytes) {
    std::uint8_t check = 0;
    for (const std::uint8_t byte : bytes)
        check ^= byte;
    return check;
}

// Length of a whole request by its command byte; 0 for a byte that starts none.
inline constexpr std::size_t RequestLength(std::uint8_t command) {
    switch (command) {
    case kWrite1:
        return 5;
    case kWrite2:
        return 6;
    case kWrite3:
        return 7;
    case kRead1:
    case kRead2:
    case kRead3:
    case kUnlock:
    case kUnlockWithPassword:
        return 4;
    default:
        return 0;
    }
}

} // namespace tavrinel::sim::protocol
