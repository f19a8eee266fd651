#pragma once

#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
#include "programming/reset_markers.h"
#include "programming/transfer_progress.h"

#include <cstdint>
#include <span>

namespace tavrinel {

// Every exchange that writes the box EEPROM during a Program run: the EEPROM
// reset that keeps two bytes across a restart, the restart frame, the info
// block and the record-by-record transfer of the parameter file.
class ParameterTransfer {
public:
    struct Parts {
        SerialLink& link;
        const BoxIdentity& box;
        const StartupConfig& config;
        Operator& person;
        ParameterFileState& files;
        TransferProgress& progress;
    };

    explicit ParameterTransfer(const Parts& parts);

    // Sends the restart frame and waits for the box, at most `pauseMs`
    // (Spec: that pause; Fast: until it has gone quiet and answers again).
    // False on a port error.
    [[nodiscard]] bool SendBoxRestart(int pauseMs = pause::kRestartMs);
    // Keeps two bytes across a controller restart that resets the EEPROM;
    // false at the first exchange that fails (nothing after it is run), and
    // false when the markers read back still armed after the restart.
    [[nodiscard]] bool ResetBoxEeprom();
    // Writes the info block of the image (968..1023) as 28 two-byte writes.
    // An abort sets the load-failed flag.
    void WriteInfoBlock();
    // Writes every record of the file (its whole content, as it was read
    // when it was opened); success is programmingCompleted().
    void TransferParameterFile(std::span<const std::uint8_t> file);

    // Set by TransferParameterFile when it reached the end of the records.
    bool programmingCompleted() const { return m_programmingCompleted; }
    // The last transfer ended by sending the file's end record, a write to
    // the restart address: the box restarts.
    bool endedWithRestart() const { return m_endedWithRestart; }
    void setProgrammingCompleted(bool completed) { m_programmingCompleted = completed; }

private:
    // Runs attempts of one write frame for k data bytes until the box
    // acknowledges it; false when the run must give up.
    bool writeWithAttempts(int address, const Bytes& frame, int k, bool pumpEvents);
    // After the reset's restart: whether the markers read back disarmed
    // (Fast: by `settledUs` at the latest, Spec: after the settling pause).
    bool markersReadDisarmed(const ResetAddresses& addresses, std::int64_t settledUs);
    // Writes a byte the reset keeps back; false when the box does not
    // acknowledge it.
    bool restoreKeptByte(int address, std::uint8_t value, std::int64_t settledUs);

    Parts m_parts;
    bool m_programmingCompleted = false;
    bool m_endedWithRestart = false;
};

} // namespace tavrinel
