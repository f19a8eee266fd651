#pragma once

#include "domain/box_identity.h"
#include "link/serial_link.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel {

// The reply to the identification request (22 80 00): 6 bytes echoing
// 80 00 with a right check byte, from a box the tool knows.
ExpectedReply IdentificationReply();

// Told when a query gives the box up, so that the station shows it gone.
class BoxLossListener {
public:
    virtual ~BoxLossListener() = default;
    virtual void boxLost() = 0;
};

// The four box queries: who is connected, which firmware, what the box has
// stored from production, and what it measures. They never show a message:
// a box that answers wrongly ends in the not-connected display.
class BoxQueries {
public:
    BoxQueries(SerialLink& link, BoxIdentity& box, BoxLossListener& listener);

    // Identification query (22 80 00): family, type, controller main and sub.
    void AskVersion();
    // Sub-version query (22 80 08): the third version number of a Fenra box.
    void AskSubVersion();
    // The parameter-info block (into `infoBlock`, the image's 968..1023), order
    // and serial number and the five motor-current test values.
    void ReadBoxProductionData(std::span<std::uint8_t, 56> infoBlock);
    // The 8-byte measurement block at 0x8001..0x8004.
    void ReadMeasurementBlock();
    // The serial number's three bytes (1170-1172) as the box holds them;
    // nothing when a read failed. Cheaper than ReadBoxProductionData.
    std::optional<std::array<std::uint8_t, 3>> readSerialNumberBytes();

    // The retry rule: counts a failure; true (and the box forgotten) at 3.
    bool CountQueryFailure();
    // Forgets the box; always true.
    bool DropBoxIdentification();

    const ProductionData& production() const { return m_production; }
    const MeasurementBlock& measurements() const { return m_measurements; }

private:
    // The answer of a 2-byte read of a box-function or EEPROM address.
    Reply readTwoBytes(int address);
    void forgetBox();

    SerialLink& m_link;
    BoxIdentity& m_box;
    BoxLossListener& m_listener;
    ProductionData m_production;
    MeasurementBlock m_measurements{};
};

} // namespace tavrinel
