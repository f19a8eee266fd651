/*
 * Checks that ReadEepromByte and WriteEepromByte each write exactly one framed request, pause once
 * for 50 ms, and map the box's reply to an EepromResult. Every parameter row supplies the bytes
 * the scripted port returns and whether its reads fail. The test body then compares the result,
 * the request written and the pauses. Most failing rows keep a valid check byte through WithCheck
 * and break a single field, so the expected code names that field.
 */
#include "domain/known_boxes.h"
#include "link/eeprom_access.h"
#include "tests/support/case_name.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

constexpr std::uint8_t kCode = AnswerCodeOf(BoxType::FenraSFenraB);
// The address travels as high byte 0x04 then low byte 0x90; the read reply echoes both, the write
// reply only 0x90.
constexpr int kAddress = 0x0490; // 1168

struct ExchangeCase {
    const char* name;
    Bytes reply;
    bool portFails;
    EepromResult expected;
};

// MakeFrame appends the XOR of all given bytes, so a reply built here fails only on the field a
// row breaks.
Bytes WithCheck(Bytes bytes) {
    return MakeFrame(std::move(bytes));
}

class ReadEeprom : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ReadEeprom, JudgesTheAnswerInOrder) {
    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link(port, clock);
    port.queueReply(GetParam().reply);
    port.failReads(GetParam().portFails);
    // Preset to 0x77 so the check below shows the output is left alone on every failure and
    // becomes the reply's data byte 0x39 only on success.
    std::uint8_t value = 0x77;
    EXPECT_EQ(ReadEepromByte(link, kCode, kAddress, value), GetParam().expected);
    EXPECT_EQ(value, GetParam().expected == eeprom::kSuccess ? 0x39 : 0x77)
        << "set only on success";
    ASSERT_EQ(port.written().size(), 1u);
    // The request goes out in every row, port error included: 0x21, the two address bytes and
    // their XOR.
    EXPECT_EQ(port.written()[0], (Bytes{0x21, 0x04, 0x90, 0x21 ^ 0x04 ^ 0x90}));
    EXPECT_EQ(clock.sleeps(), std::vector<int>{50});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReadEeprom,
    ::testing::Values(
        ExchangeCase{"success", WithCheck({kCode, 0x04, 0x90, 0x39}), false, eeprom::kSuccess},
        ExchangeCase{"nothing", {}, false, eeprom::kWrongLength},
        ExchangeCase{"six bytes", WithCheck({kCode, 0x04, 0x90, 0x39, 0x00}), false,
                     eeprom::kWrongLength},
        ExchangeCase{"first five right then one more",
                     [] {
                         // A valid five-byte frame plus a trailing zero: six bytes give
                         // kWrongLength although the first five would pass.
                         Bytes b = WithCheck({kCode, 0x04, 0x90, 0x39});
                         b.push_back(0);
                         return b;
                     }(),
                     false, eeprom::kWrongLength},
        ExchangeCase{"check byte", {kCode, 0x04, 0x90, 0x39, 0x00}, false, eeprom::kWrongCheckByte},
        ExchangeCase{"answer code", WithCheck({0xAA, 0x04, 0x90, 0x39}), false,
                     eeprom::kWrongAnswerCode},
        ExchangeCase{"echo high", WithCheck({kCode, 0x05, 0x90, 0x39}), false,
                     eeprom::kWrongEchoByte2},
        ExchangeCase{"echo low", WithCheck({kCode, 0x04, 0x91, 0x39}), false,
                     eeprom::kWrongEchoByte3},
        ExchangeCase{"port error", WithCheck({kCode, 0x04, 0x90, 0x39}), true, eeprom::kPortError}),
    testing::kCaseNameOfRow);

class WriteEeprom : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(WriteEeprom, JudgesTheAnswerInOrder) {
    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link(port, clock);
    port.queueReply(GetParam().reply);
    port.failReads(GetParam().portFails);
    EXPECT_EQ(WriteEepromByte(link, kCode, kAddress, 0xAB), GetParam().expected);
    ASSERT_EQ(port.written().size(), 1u);
    EXPECT_EQ(port.written()[0], (Bytes{0x14, 0x04, 0x90, 0xAB, 0x14 ^ 0x04 ^ 0x90 ^ 0xAB}));
    EXPECT_EQ(clock.sleeps(), std::vector<int>{50});
}

// Write replies are three bytes: answer code, the low address byte 0x90 and their XOR; the echo
// row returns the high byte 0x04 instead.
INSTANTIATE_TEST_SUITE_P(
    Codes, WriteEeprom,
    ::testing::Values(
        ExchangeCase{"success", {kCode, 0x90, kCode ^ 0x90}, false, eeprom::kSuccess},
        ExchangeCase{"short", {kCode, 0x90}, false, eeprom::kWrongLength},
        ExchangeCase{"long", {kCode, 0x90, kCode ^ 0x90, 0}, false, eeprom::kWrongLength},
        ExchangeCase{"check byte", {kCode, 0x90, 0}, false, eeprom::kWrongCheckByte},
        ExchangeCase{"answer code", {0xE9, 0x90, 0xE9 ^ 0x90}, false, eeprom::kWrongAnswerCode},
        ExchangeCase{"echo", {kCode, 0x04, kCode ^ 0x04}, false, eeprom::kWrongEchoByte2},
        ExchangeCase{"port error", {kCode, 0x90, kCode ^ 0x90}, true, eeprom::kPortError}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
