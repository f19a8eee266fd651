/*
 * Decides from a file's own records whether programming it would leave the box's EEPROM reset
 * markers armed, and words the refusal of such a file. The marker addresses depend only on whether
 * the box runs Rev 42 firmware.
 */
#include "programming/reset_markers.h"

#include <optional>

namespace tavrinel {

namespace {

constexpr ResetAddresses kResetAddresses{60, 62, 64};
constexpr ResetAddresses kResetAddressesRev42{1404, 1406, 1408};

// The byte the file leaves at `address`: the last record that writes it wins.
std::optional<std::uint8_t> LastWrite(const ParameterRecordList& list, int address) {
    std::optional<std::uint8_t> value;
    for (const ParameterRecord& record : list.records) {
        // Example: a record at 60 with three data bytes covers 60 to 62, so for address 62 the
        // offset is 2 and its third byte is taken; any later record covering 62 replaces it.
        const int offset = address - record.address;
        if (offset >= 0 && offset < record.dataCount())
            value = record.data[static_cast<std::size_t>(offset)];
    }
    return value;
}

} // namespace

ResetAddresses ResetAddressesFor(bool firmwareRev42) {
    return firmwareRev42 ? kResetAddressesRev42 : kResetAddresses;
}

bool FileArmsEepromReset(const ParameterRecordList& list, bool firmwareRev42) {
    constexpr std::uint8_t kErased = 0xFF;
    const ResetAddresses addresses = ResetAddressesFor(firmwareRev42);
    // An unwritten address counts as 0xFF, so a file that writes 0x00 at marker 1 (62) and never
    // writes 64 arms the reset.
    const auto held = [&](int address) { return LastWrite(list, address).value_or(kErased); };
    return held(addresses.marker1) == kMarker1Armed && held(addresses.marker2) == kMarker2Armed;
}

std::string ArmedMarkersMessage(bool firmwareRev42) {
    const ResetAddresses addresses = ResetAddressesFor(firmwareRev42);
    return "This file sets the EEPROM reset markers (addresses " +
           std::to_string(addresses.marker1) + " and " + std::to_string(addresses.marker2) +
           "): the control box would erase itself at its next restart!";
}

} // namespace tavrinel
