#pragma once

#include "link/serial_link.h"

#include <cstdint>

namespace tavrinel {

// Single-byte EEPROM exchanges with the box (command 0x21 and 0x14, 50 ms).
// They neither retry nor touch the communication error counter; the result
// code says what went wrong, tested in this order:
enum class [[nodiscard]] EepromResult : std::int16_t{
    Success = 1,
    WrongLength = -10,     // not exactly 5 (read) or 3 (write) bytes
    WrongCheckByte = -20,  // check byte is not the XOR of the others
    WrongAnswerCode = -30, // byte 1 is not the box answer code
    WrongEchoByte2 = -40,  // read: not the high byte; write: not the low byte
    WrongEchoByte3 = -50,  // read: byte 3 is not the low byte
    PortError = -100,      // the serial port reported an error
};

namespace eeprom {
inline constexpr EepromResult kSuccess = EepromResult::Success;
inline constexpr EepromResult kWrongLength = EepromResult::WrongLength;
inline constexpr EepromResult kWrongCheckByte = EepromResult::WrongCheckByte;
inline constexpr EepromResult kWrongAnswerCode = EepromResult::WrongAnswerCode;
inline constexpr EepromResult kWrongEchoByte2 = EepromResult::WrongEchoByte2;
inline constexpr EepromResult kWrongEchoByte3 = EepromResult::WrongEchoByte3;
inline constexpr EepromResult kPortError = EepromResult::PortError;
} // namespace eeprom

// Reads one EEPROM byte; `value` is set only on success.
EepromResult ReadEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                            std::uint8_t& value);
// The same, and `answered` says whether any byte came back at all: a box
// that is still booting hears nothing and says nothing.
EepromResult ReadEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                            std::uint8_t& value, bool& answered);
// Writes one EEPROM byte.
EepromResult WriteEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                             std::uint8_t value);
// The same, and `answered` says whether any byte came back at all: a box
// that is still starting up takes no write and says nothing.
EepromResult WriteEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                             std::uint8_t value, bool& answered);

} // namespace tavrinel
