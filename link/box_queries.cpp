/*
 * Runs the box queries over the serial link and checks each reply's check byte, answer code and,
 * mostly, its echoed address. Results go into the shared BoxIdentity or into the production and
 * measurement members. Every failed reply goes through CountQueryFailure, which raises the link's
 * communication error counter and, at the third failure, forgets the box and tells the listener.
 * AskVersion, ReadBoxProductionData and ReadMeasurementBlock reset that counter first, so all
 * reads in one query share three failures. Two-byte reads and EEPROM reads are checked against the
 * answer code AskVersion stores.
 */
#include "link/box_queries.h"

#include "domain/known_boxes.h"
#include "link/eeprom_access.h"

#include <array>

namespace tavrinel {

namespace {

// True when byte 3 exists and bytes 2 and 3 echo the address high byte first; for 0x8008 that is
// 0x80 then 0x08. The reply length is not checked.
bool EchoIs(const Reply& reply, int address) {
    return reply.has(3) && reply.at(2) == HighByte(address) && reply.at(3) == LowByte(address);
}

// 968..1023 is 56 bytes, fetched two at a time, so 28 clean reads fill it.
constexpr int kInfoBlockFirst = 968; // the parameter-info block, 968..1023
constexpr int kInfoBlockSize = 56;
// Five EEPROM bytes from 1168: the order number in 1168..1169, then the serial number in
// 1170..1172.
constexpr int kOrderNumberLow = 1168;
constexpr int kSerialNumberLow = 1170;
constexpr int kTestValuesBase = 1784;
// The Rev 42 firmware keeps the five test values 16 bytes lower.
constexpr int kTestValuesBaseRev42 = 1768;

} // namespace

BoxQueries::BoxQueries(SerialLink& link, BoxIdentity& box, BoxLossListener& listener)
    : m_link(link)
    , m_box(box)
    , m_listener(listener) {}

// A reply counts only at 6 bytes, echoing 0x8000 with a right check byte, from an answer code in
// the known-box table.
ExpectedReply IdentificationReply() {
    return {replylength::OfRead(2), [](const Reply& reply) {
                return IsReadReplyTo(reply, address::kIdentification, 2) &&
                       FindKnownBox(reply.at(1)) != nullptr;
            }};
}

// The fast link takes only a reply starting with the stored answer code, so this read serves only
// the box AskVersion identified.
Reply BoxQueries::readTwoBytes(int address) {
    return m_link.exchange(ReadRequest(command::kRead2, address), pause::kExchangeMs,
                           ReadReplyFrom(m_box.answerCode, address, 2));
}

// The listener hears first; then family, controller sub and type code are reset, while answerCode
// and typeName keep their values.
void BoxQueries::forgetBox() {
    m_listener.boxLost();
    m_box.family = BoxFamily::Tms;
    m_box.controller.sub = kNoController;
    m_box.typeCode = BoxType::None;
}

bool BoxQueries::DropBoxIdentification() {
    forgetBox();
    return true;
}

// Reads the link's counter after raising it: counts 1 and 2 return false and count 3 gives the box
// up.
bool BoxQueries::CountQueryFailure() {
    m_link.addCommError();
    if (m_link.commErrors() < 3)
        return false;
    forgetBox();
    return true;
}

void BoxQueries::AskVersion() {
    // One exchange with no retry: any failure below drops the box at once.
    m_link.setCommErrors(0);
    m_box.identificationSucceeded = false;

    const Reply reply =
        m_link.exchange(frames::kIdentification, pause::kExchangeMs, IdentificationReply());

    if (!reply.checkByteMatches(6) || !EchoIs(reply, address::kIdentification)) {
        DropBoxIdentification();
        return;
    }
    const KnownBox* known = FindKnownBox(reply.at(1));
    if (!known) {
        DropBoxIdentification();
        return;
    }
    // Type data comes from the known-box table; controller main is byte 5 and sub is byte 4 of the
    // reply.
    m_box.answerCode = known->answerCode;
    m_box.typeName = known->name;
    m_box.family = known->family;
    m_box.typeCode = known->type;
    m_box.controller.main = reply.at(5);
    m_box.controller.sub = reply.at(4);

    // The values stored above stay, but a port error still drops the identification.
    if (reply.portError) {
        m_link.CountCommError(1);
        DropBoxIdentification();
        return;
    }
    m_box.identificationSucceeded = true;
}

// Loops until a clean reply or until CountQueryFailure gives up. The counter is not reset here, so
// failures left by an earlier query count too.
void BoxQueries::AskSubVersion() {
    for (;;) {
        const Reply reply = readTwoBytes(address::kSubVersion);
        if (!reply.checkByteMatches(6) || !EchoIs(reply, address::kSubVersion)) {
            if (CountQueryFailure())
                return;
            continue;
        }
        if (const KnownBox* answering = FindKnownBox(reply.at(1));
            answering && answering->family == BoxFamily::Fenra) {
            m_box.controller.third = reply.at(4);
            // A third number equal to sub is taken as 0; sub 42 with third 42 gives third 0.
            if (m_box.controller.third == m_box.controller.sub)
                m_box.controller.third = 0;
        } else if (CountQueryFailure()) {
            // A TMS-TMB box answers 0xAA: one failure, and it is not asked again.
            return;
        }
        // Even after storing the third number, a port error counts and asks again.
        if (!reply.portError)
            return;
        m_link.CountCommError(1);
        if (CountQueryFailure())
            return;
    }
}

std::optional<std::array<std::uint8_t, 3>> BoxQueries::readSerialNumberBytes() {
    // Three separate reads at 1170..1172; the first failure returns nothing and counts no failure.
    std::array<std::uint8_t, 3> bytes{};
    for (int i = 0; i < 3; ++i)
        if (ReadEepromByte(m_link, m_box.answerCode, kSerialNumberLow + i, bytes[i]) !=
            eeprom::kSuccess)
            return std::nullopt;
    return bytes;
}

// The reads follow the box's fixed order, each with the shared retry rule;
// NOLINTNEXTLINE(readability-function-cognitive-complexity): see .clang-tidy
void BoxQueries::ReadBoxProductionData(std::span<std::uint8_t, 56> infoBlock) {
    m_link.setCommErrors(0);

    for (int offset = 0; offset < kInfoBlockSize;) {
        const int address = kInfoBlockFirst + offset;
        // The pair is zeroed before each try, so a query given up leaves this pair at 0 and the
        // later pairs as the caller's span held them.
        infoBlock[offset] = 0;
        infoBlock[offset + 1] = 0;
        const Reply reply = readTwoBytes(address);
        // The echoed address is not compared here: only check byte and answer code.
        if (!reply.checkByteMatches(6) || reply.at(1) != m_box.answerCode) {
            if (CountQueryFailure())
                return;
            continue;
        }
        infoBlock[offset] = reply.at(4);
        infoBlock[offset + 1] = reply.at(5);
        // The bytes are kept, but a port error re-reads the same pair.
        if (reply.portError) {
            m_link.CountCommError(1);
            if (CountQueryFailure())
                return;
            continue;
        }
        // The offset advances only after a reply without a port error.
        offset += 2;
    }

    // A byte that could not be read counts as unprogrammed (0xFF) rather than
    // as a made-up value.
    std::array<std::uint8_t, 5> numbers;
    numbers.fill(0xFF);
    // A failed byte stays 0xFF and still counts as one failure.
    for (int i = 0; i < 5; ++i) {
        std::uint8_t value = 0;
        if (ReadEepromByte(m_link, m_box.answerCode, kOrderNumberLow + i, value) ==
            eeprom::kSuccess)
            numbers[i] = value;
        else if (CountQueryFailure())
            return;
    }
    // Any byte below 0xFF marks the box as programmed.
    bool programmed = false;
    for (std::uint8_t value : numbers)
        programmed = programmed || value < 0xFF;
    if (programmed) {
        // Little-endian: bytes 0x34, 0x12 give order 4660; serial bytes 0x01, 0x00, 0x00 give 1.
        // An unread byte enters as 255.
        m_production.orderNumber = std::to_string(numbers[1] * 256 + numbers[0]);
        m_production.serialNumber =
            std::to_string(numbers[4] * 65536 + numbers[3] * 256 + numbers[2]);
    } else {
        m_production.orderNumber.clear();
        m_production.serialNumber.clear();
    }

    const int base = IsFirmwareRev42(m_box) ? kTestValuesBaseRev42 : kTestValuesBase;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t value = 0;
        if (ReadEepromByte(m_link, m_box.answerCode, base + i, value) == eeprom::kSuccess) {
            m_production.testValues[i] = std::to_string(value);
        } else {
            // A failed test value is left empty rather than stale.
            m_production.testValues[i].clear();
            if (CountQueryFailure())
                return;
        }
    }
}

void BoxQueries::ReadMeasurementBlock() {
    // Four reads at 0x8001..0x8004 fill the 8 bytes two at a time, sharing three failures.
    m_link.setCommErrors(0);
    int index = 0;
    int address = address::kMeasurementFirst;
    while (index < 8) {
        const Reply reply = readTwoBytes(address);
        if (!reply.checkByteMatches(6) || !EchoIs(reply, address)) {
            if (CountQueryFailure())
                return;
            continue;
        }
        // A wrong answer code with a right echo is stored, but costs a failure.
        if (reply.at(1) != m_box.answerCode && CountQueryFailure())
            return;
        m_measurements[index] = reply.at(4);
        m_measurements[index + 1] = reply.at(5);
        if (reply.portError) {
            m_link.CountCommError(1);
            if (CountQueryFailure())
                return;
            continue;
        }
        // The address moves by one while the index moves by two.
        index += 2;
        ++address;
    }
}

} // namespace tavrinel
