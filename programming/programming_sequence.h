#pragma once

#include "app/state/run_state.h"
#include "app/state/view.h"
#include "app/state/window_state.h"
#include "config/startup_config.h"
#include "link/box_identity.h"
#include "link/box_queries.h"
#include "link/box_unlock.h"
#include "link/history_clearing.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
#include "platform/timer.h"
#include "programming/parameter_transfer.h"
#include "programming/rev42_files.h"
#include "programming/transfer_progress.h"
#include "programming/verification.h"
#include "records/lot_records.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tavrinel {

// The Program and Verify commands: lock the window, check that the file
// suits the box, run unlock, reset, transfer, history clearing and
// verification in their fixed order, show a coloured status word and hand
// the run's result text to the lot records.
class ProgrammingSequence {
public:
    struct Parts {
        const StartupConfig& config;
        RunState& run;
        MainWindowState& window;
        BoxIdentity& box;
        ParameterFileState& files;
        SerialLink& link;
        View& view;
        Operator& person;
        PeriodicTimer& monitorTimer; // CheckConnectionTimer
        BoxUnlock& unlock;
        HistoryClearing& history;
        ParameterFiles& parameterFiles;
        BoxQueries& queries;
        LotRecords& lotRecords;
        // Makes the connection monitor's next tick treat the box as newly
        // connected (its last seen controller sub number becomes 255).
        std::function<void()> forgetLastSeen;
        std::string verifyLogPath = kVerifyErrorLogName;
    };

    explicit ProgrammingSequence(const Parts& parts);

    // cmdProgram, and the unattended run: write the current parameter file
    // and, unless verification is off, read it back.
    void ProgramCommand();
    // cmdVerify: compare only.
    void VerifyCommand();
    // Verifies the current parameter file and shows and records the outcome.
    void ShowVerifyResult();
    void LockControlsForRun();
    void UnlockControlsAfterRun();

    // The text of the last run handed to the records ("" when none or the
    // run ended without one).
    const std::string& resultText() const { return m_resultText; }
    bool programmingCompleted() const { return m_transfer.programmingCompleted(); }

    ParameterTransfer& transfer() { return m_transfer; }
    Verification& verification() { return m_verification; }
    TransferProgress& progress() { return m_progress; }

private:
    // The file-kind check of a Program run; the message when it fails.
    std::optional<std::string> FileKindMismatch() const;
    // Why the snapshot of the current file must not be programmed or
    // verified now: the file changed on disk since it was opened, or its
    // records arm the box's EEPROM reset.
    std::optional<std::string> SnapshotRefusal() const;
    // The current file as it was read when it was opened (empty when never).
    std::span<const std::uint8_t> SnapshotBytes() const;
    void ShowStatus(const char* text, Rgb color);
    void ShowFailed();
    // The record of the run, then the box's production data read back.
    void AppendMeasurementRecord(const std::string& resultText);
    void EndSteps();

    Parts m_parts;
    TransferProgress m_progress;
    ParameterTransfer m_transfer;
    Verification m_verification;
    std::string m_resultText;
};

} // namespace tavrinel
