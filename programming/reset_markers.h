#pragma once

#include "paramfile/parameter_records.h"

#include <cstdint>
#include <string>

namespace tavrinel {

// The EEPROM reset of a Program run: two bytes the run keeps across it, and
// two markers that make the restarted controller erase its EEPROM. The box
// erases itself at every restart that finds marker 1 at 0x00 and marker 2 at
// 0xFF, the restarts that end a successful run included.
struct ResetAddresses {
    int kept;
    int marker1;
    int marker2;
};
inline constexpr int kSecondKeptAddress = 92;
inline constexpr std::uint8_t kMarker1Armed = 0x00;
inline constexpr std::uint8_t kMarker2Armed = 0xFF;

ResetAddresses ResetAddressesFor(bool firmwareRev42);

// Whether the file's own records leave the markers armed once they are in
// the box: the box would then erase the file at the restart that ends the
// run. An address the file does not write counts as erased (0xFF), as in a
// Fenra box, which a run erases before the transfer, and in a new box.
bool FileArmsEepromReset(const ParameterRecordList& list, bool firmwareRev42);

// Why such a file is not programmed.
std::string ArmedMarkersMessage(bool firmwareRev42);

} // namespace tavrinel
