#pragma once

#include "link/serial_link.h"

#include <cstdint>

namespace tavrinel {

// Single-byte EEPROM exchanges with the box (command 0x21 and 0x14, 50 ms).
// They neither retry nor touch the communication error counter; the result
// code says what went wrong, tested in this order:
namespace eeprom {
inline constexpr std::int16_t kSuccess = 1;
inline constexpr std::int16_t kWrongLength = -10;     // not exactly 5 (read) or 3 (write) bytes
inline constexpr std::int16_t kWrongCheckByte = -20;  // check byte is not the XOR of the others
inline constexpr std::int16_t kWrongAnswerCode = -30; // byte 1 is not the box answer code
inline constexpr std::int16_t kWrongEchoByte2 =
    -40; // read: not the high byte; write: not the low byte
inline constexpr std::int16_t kWrongEchoByte3 = -50; // read: byte 3 is not the low byte
inline constexpr std::int16_t kPortError = -100;     // the serial port reported an error
} // namespace eeprom

// Reads one EEPROM byte; `value` is set only on success.
std::int16_t ReadEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                            std::uint8_t& value);
// Writes one EEPROM byte.
std::int16_t WriteEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                             std::uint8_t value);

} // namespace tavrinel
