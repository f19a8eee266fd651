/*
 * Maps a run's result to the status text of its lot record line, telling Program and Verify runs
 * apart where the two share a result.
 */
#include "programming/run_outcome.h"

namespace tavrinel {

std::string RunOutcome::resultText() const {
    const bool program = kind == RunKind::Program;
    switch (result) {
    case RunResult::Success:
        // A Success without verification gives no status text.
        if (!verified)
            return {};
        return program ? "PROGRAM + VERIFY SUCCESSFUL" : "VERIFY SUCCESSFUL";
    case RunResult::WrongPassword:
        return "WRONG PASSWORD";
    case RunResult::ResetFailed:
        return "FAILED RESETING EEPROM";
    case RunResult::TransferFailed:
        // A transfer that gave up reports the same text as a failed verification after
        // programming.
        return "PROGRAM + VERIFY FAILED";
    case RunResult::HistoryFailed:
        return "CLEAR HISTORY FAILED";
    case RunResult::VerifyFailed:
        return program ? "PROGRAM + VERIFY FAILED" : "VERIFY FAILED";
    case RunResult::Finished:
    case RunResult::FileRefused:
        return {};
    }
    return {};
}

} // namespace tavrinel
