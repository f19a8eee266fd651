#pragma once

#include "domain/box_identity.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
#include "programming/transfer_progress.h"
#include "programming/verify_error_log.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavrinel {

// Reads every data record of a parameter file back from the box and compares
// it, under the exclusion tables of the box family and firmware. When it
// gives up it leaves one entry in the verify error log.
class Verification {
public:
    struct Parts {
        SerialLink& link;
        BoxIdentity& box; // the answer code follows the file's magic
        Operator& person;
        const ParameterFileState& files;
        TransferProgress& progress;
        std::string logPath = kVerifyErrorLogName;
    };

    explicit Verification(Parts parts);

    // Whether every record of the file (its whole content, as it was read
    // when it was opened from `path`) was read back and every compared byte
    // matched; when not, the record it gave up on, as the log holds it.
    struct Outcome {
        bool verified = false;
        std::optional<VerifyErrorEntry> failure;
    };
    [[nodiscard]] Outcome VerifyParameterFile(const std::string& path,
                                              std::span<const std::uint8_t> file);
    // Sends the read request for k = 1..3 bytes at `address`, waits for its
    // answer (40 ms at most) and moves the bar on by k steps.
    Reply exchangeReadRequest(int k, int address);

private:
    enum class Attempt { Succeeded, Failed, GiveUp };
    struct Record {
        int address = 0;
        int type = 0;
        std::array<std::uint8_t, 3> data{};
        std::array<bool, 3> compare{}; // by the address of each data byte

        bool compared() const { return compare[0] || compare[1] || compare[2]; }
    };
    Attempt readBackOnce(const Record& record, Reply& answer);
    // The first of `count` addresses from `address` that revision 42
    // firmware does not allow; nothing on any other box.
    std::optional<int> refusedAddress(int address, int count) const;
    // StepBackProgressOnError with the steps every failed attempt costs.
    bool countFailure();
    void setAnswerCodeFromMagic(bool kemtrax);

    Parts m_parts;
};

} // namespace tavrinel
