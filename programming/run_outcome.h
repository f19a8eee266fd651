#pragma once

#include "programming/verify_error_log.h"

#include <optional>
#include <string>

namespace tavrinel {

enum class RunKind { Program, Verify };

// How a Program or Verify run ended.
enum class RunResult {
    Success,        // the box holds the file (or was programmed, without verification)
    Finished,       // parallel programming: every frame sent, nothing checked
    FileRefused,    // the file does not suit the box or changed on disk; nothing sent
    WrongPassword,  // the box stayed locked
    ResetFailed,    // the EEPROM reset before the transfer failed
    TransferFailed, // the transfer gave up
    HistoryFailed,  // the history clearing failed
    VerifyFailed,   // the read-back gave up or found different bytes
};

// The line of the lot records file that a run adds.
enum class LotRecord { NotDue, Written, NotWritten };

// Everything a run's caller needs to show, record and report it.
struct RunOutcome {
    RunOutcome() = default;
    RunOutcome(RunKind runKind, RunResult runResult)
        : kind(runKind)
        , result(runResult) {}

    RunKind kind = RunKind::Program;
    RunResult result = RunResult::FileRefused;
    // Verification ran and said so; false for a run without verification.
    bool verified = false;
    // FileRefused: the message the operator was shown.
    std::string refusal;
    // VerifyFailed: the record the verification gave up on, as logged.
    std::optional<VerifyErrorEntry> verifyFailure;
    LotRecord record = LotRecord::NotDue;
    // The production data were read back from the box after the record.
    bool productionReadBack = false;

    // "PROGRAM + VERIFY SUCCESSFUL", "WRONG PASSWORD", ...: the status of
    // the run's lot record line; empty when the run has none.
    [[nodiscard]] std::string resultText() const;
    // The box is done: "Success" or "Finished".
    [[nodiscard]] bool succeeded() const {
        return result == RunResult::Success || result == RunResult::Finished;
    }
};

} // namespace tavrinel
