/*
 * Reads or writes one EEPROM byte in a single exchange. The reply is checked in a fixed order, and
 * the first failed check gives the result code. The short overloads drop the `answered` flag.
 */
#include "link/eeprom_access.h"

namespace tavrinel {

EepromResult ReadEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                            std::uint8_t& value) {
    bool answered = false;
    return ReadEepromByte(link, answerCode, address, value, answered);
}

EepromResult ReadEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                            std::uint8_t& value, bool& answered) {
    const Reply reply = link.exchange(ReadRequest(command::kRead1, address), pause::kSingleByteMs,
                                      ReadReplyFrom(answerCode, address, 1));
    // Set before any check, so a caller learns the box spoke even when its reply is rejected.
    answered = !reply.bytes.empty();
    // A port error wins over every other result, even with a full reply.
    if (reply.portError)
        return eeprom::kPortError;
    if (reply.size() != 5)
        return eeprom::kWrongLength;
    if (!reply.checkByteMatches(5))
        return eeprom::kWrongCheckByte;
    if (reply.at(1) != answerCode)
        return eeprom::kWrongAnswerCode;
    if (reply.at(2) != HighByte(address))
        return eeprom::kWrongEchoByte2;
    if (reply.at(3) != LowByte(address))
        return eeprom::kWrongEchoByte3;
    // `value` changes only here, after every check passed.
    value = reply.at(4);
    return eeprom::kSuccess;
}

EepromResult WriteEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                             std::uint8_t value) {
    bool answered = false;
    return WriteEepromByte(link, answerCode, address, value, answered);
}

EepromResult WriteEepromByte(SerialLink& link, std::uint8_t answerCode, int address,
                             std::uint8_t value, bool& answered) {
    const Reply reply = link.exchange(WriteRequest(address, {value}), pause::kSingleByteMs,
                                      AcknowledgementFrom(answerCode, address));
    answered = !reply.bytes.empty();
    if (reply.portError)
        return eeprom::kPortError;
    if (reply.size() != 3)
        return eeprom::kWrongLength;
    if (!reply.checkByteMatches(3))
        return eeprom::kWrongCheckByte;
    if (reply.at(1) != answerCode)
        return eeprom::kWrongAnswerCode;
    // A write acknowledgement echoes only the low address byte: 0x0492 needs 0x92.
    if (reply.at(2) != LowByte(address))
        return eeprom::kWrongEchoByte2;
    return eeprom::kSuccess;
}

} // namespace tavrinel
