#pragma once

#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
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

    // Sends the restart frame and waits 2000 ms; false on a port error.
    [[nodiscard]] bool SendBoxRestart();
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
    void setProgrammingCompleted(bool completed) { m_programmingCompleted = completed; }

private:
    // Runs attempts of one write frame for k data bytes until the box
    // acknowledges it; false when the run must give up.
    bool writeWithAttempts(const Bytes& frame, int k, bool pumpEvents);
    bool isAcknowledgement(const Reply& answer, const Bytes& frame) const;

    Parts m_parts;
    bool m_programmingCompleted = false;
};

} // namespace tavrinel
