#pragma once

#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"
#include "link/box_unlock.h"
#include "link/history_clearing.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
#include "programming/parameter_transfer.h"
#include "programming/run_outcome.h"
#include "programming/run_progress.h"
#include "programming/transfer_progress.h"
#include "programming/verification.h"
#include "records/box_measurements.h"
#include "records/lot_records.h"

#include <optional>
#include <span>
#include <string>

namespace tavrinel {

// Why a Program run refuses the file for the identified box: its ending
// (".hxq" for TMS-TMB, ".kpt" for FenraK, ".wzo" for FenraSP-Olvin, ".rvd"
// for FenraS-FenraB) and, on Rev 42 firmware, whether the file was converted
// for it; nothing when the file suits the box.
[[nodiscard]] std::optional<std::string> FileKindMismatch(const BoxIdentity& box,
                                                          const std::string& path,
                                                          std::span<const std::uint8_t> fileBytes);

// The refusal of a file that changed on disk since it was opened.
[[nodiscard]] std::string FileChangedMessage(const std::string& path);

// The Program and Verify commands: check that the file suits the box, run
// unlock, reset, transfer, history clearing and verification in their fixed
// order, hand the run's result text to the lot records and say how the run
// ended. What the operator sees on the way goes to the RunProgress.
class ProgrammingSequence {
public:
    struct Parts {
        const StartupConfig& config;
        // The station's current parameter file, as it was opened.
        const std::string& currentFile;
        BoxIdentity& box;
        ParameterFileState& files;
        SerialLink& link;
        RunProgress& progress;
        Operator& person;
        BoxUnlock& unlock;
        HistoryClearing& history;
        ParameterFiles& parameterFiles;
        BoxQueries& queries;
        LotRecords& lotRecords;
        // The box's measurements as last shown; a lot record keeps them.
        const std::optional<BoxMeasurements>& measurements;
        std::string verifyLogPath = kVerifyErrorLogName;
    };

    explicit ProgrammingSequence(const Parts& parts);

    // The Program button, and the unattended run: write the current parameter file
    // and, unless verification is off, read it back. `clearHistory` is the
    // operator's tick for clearing the box's history after the transfer.
    [[nodiscard]] RunOutcome ProgramCommand(bool clearHistory);
    // The Verify button: compare only.
    [[nodiscard]] RunOutcome VerifyCommand();

    bool programmingCompleted() const { return m_transfer.programmingCompleted(); }

    ParameterTransfer& transfer() { return m_transfer; }
    Verification& verification() { return m_verification; }
    TransferProgress& progress() { return m_progress; }

private:
    // Why the snapshot of the current file must not be programmed or
    // verified now: the file changed on disk since it was opened, or its
    // records arm the box's EEPROM reset.
    std::optional<std::string> snapshotRefusal() const;
    // The current file as it was read when it was opened (empty when never).
    std::span<const std::uint8_t> snapshotBytes() const;
    // The refused run: the operator is told why; nothing was sent.
    RunOutcome refuse(RunKind kind, std::string message);
    // Verifies the current parameter file, then restarts the box after a
    // success; settles and records the outcome.
    void verifyAndRecord(RunOutcome& outcome);
    // Settles a failed run at `result` and records it.
    void fail(RunOutcome& outcome, RunResult result, bool recorded);
    // The record of the run, then the box's production data read back.
    void record(RunOutcome& outcome);
    // Restarts the box after a run and lets it settle.
    void restartBox();
    // Lets the box settle after a completed transfer.
    void settleAfterTransfer();
    // Empties the line between the steps of a Program run.
    void flush();
    RunOutcome endSteps(RunOutcome outcome);

    Parts m_parts;
    TransferProgress m_progress;
    ParameterTransfer m_transfer;
    Verification m_verification;
};

} // namespace tavrinel
