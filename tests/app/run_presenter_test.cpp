/*
 * Tests how Present turns the way a run ended into what the operator, the lot records and the line
 * controller see. A RunOutcome (kind, result, whether it verified, lot record state) maps to
 * status, colour, result text, recorded flag and exit code. An UnattendedOutcome maps to the
 * result line and exit code. Both are table-driven: each row is one parameter, and kCaseNameOfRow
 * takes its name as the test name.
 */
#include "app/presenter/run_presenter.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Builds an outcome from the kind and result, then sets the two fields the rows vary.
RunOutcome Outcome(RunKind kind, RunResult result, bool verified, LotRecord record) {
    RunOutcome outcome(kind, result);
    outcome.verified = verified;
    outcome.record = record;
    return outcome;
}

// Short names keep each table row readable.
constexpr RunKind P = RunKind::Program;
constexpr RunKind V = RunKind::Verify;
constexpr LotRecord kWritten = LotRecord::Written;
constexpr LotRecord kNotDue = LotRecord::NotDue;

// One row: the outcome fed to Present and every field the presentation is expected to carry.
struct PresentCase {
    const char* name;
    RunOutcome outcome;
    const char* status;
    Rgb color;
    const char* resultText;
    bool recorded;
    int exitCode;
};

class PresentRun : public ::testing::TestWithParam<PresentCase> {};

// What the operator, the lot records and the line controller get from every
// way a run can end.
TEST_P(PresentRun, GivesStatusColourResultTextRecordAndExitCode) {
    const PresentCase& c = GetParam();
    const RunPresentation shown = Present(c.outcome);
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.color, c.color);
    EXPECT_EQ(shown.resultText, c.resultText);
    EXPECT_EQ(shown.recorded, c.recorded);
    EXPECT_EQ(shown.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PresentRun,
    ::testing::Values(
        PresentCase{"program and verify", Outcome(P, RunResult::Success, true, kWritten), "Success",
                    colors::kStatusSuccess, "PROGRAM + VERIFY SUCCESSFUL", true, 0},
        PresentCase{"program without verification", Outcome(P, RunResult::Success, false, kWritten),
                    "Success", colors::kStatusSuccess, "", true, 0},
        PresentCase{"verify", Outcome(V, RunResult::Success, true, kWritten), "Success",
                    colors::kStatusSuccess, "VERIFY SUCCESSFUL", true, 0},
        PresentCase{"success on a box without records",
                    Outcome(P, RunResult::Success, true, kNotDue), "Success",
                    colors::kStatusSuccess, "PROGRAM + VERIFY SUCCESSFUL", false, 0},
        PresentCase{"parallel programming", Outcome(P, RunResult::Finished, false, kNotDue),
                    "Finished", colors::kStatusSuccess, "", false, 0},
        PresentCase{"file refused", Outcome(P, RunResult::FileRefused, false, kNotDue), "",
                    colors::kBlack, "", false, 100},
        PresentCase{"wrong password", Outcome(P, RunResult::WrongPassword, false, kNotDue),
                    "Failed", colors::kStatusFailed, "WRONG PASSWORD", false, 100},
        PresentCase{"EEPROM reset failed", Outcome(P, RunResult::ResetFailed, false, kNotDue),
                    "Failed", colors::kStatusFailed, "FAILED RESETING EEPROM", false, 100},
        PresentCase{"transfer failed", Outcome(P, RunResult::TransferFailed, false, kWritten),
                    "Failed", colors::kStatusFailed, "PROGRAM + VERIFY FAILED", true, 100},
        PresentCase{"history clearing failed",
                    Outcome(P, RunResult::HistoryFailed, false, kWritten), "Failed",
                    colors::kStatusFailed, "CLEAR HISTORY FAILED", true, 100},
        PresentCase{"program verification failed",
                    Outcome(P, RunResult::VerifyFailed, true, kWritten), "Failed",
                    colors::kStatusFailed, "PROGRAM + VERIFY FAILED", true, 100},
        PresentCase{"verify found other bytes", Outcome(V, RunResult::VerifyFailed, true, kWritten),
                    "Failed", colors::kStatusFailed, "VERIFY FAILED", true, 100},
        // A box whose record line was lost is not reported good to the line.
        PresentCase{"success whose record was not written",
                    Outcome(P, RunResult::Success, true, LotRecord::NotWritten), "Success",
                    colors::kStatusSuccess, "PROGRAM + VERIFY SUCCESSFUL", false, 100}),
    testing::kCaseNameOfRow);

struct UnattendedCase {
    const char* name;
    UnattendedOutcome outcome;
    const char* resultLine;
    int exitCode;
};

// Wraps a verified program run with a written record. An empty stoppedBy means no signal stopped
// it.
UnattendedOutcome Ran(RunResult result, std::string stoppedBy = {}) {
    UnattendedOutcome outcome;
    outcome.run = Outcome(P, result, true, kWritten);
    outcome.stoppedBy = std::move(stoppedBy);
    return outcome;
}

class PresentUnattendedRun : public ::testing::TestWithParam<UnattendedCase> {};

TEST_P(PresentUnattendedRun, GivesTheResultLineAndExitCode) {
    const UnattendedResult result = Present(GetParam().outcome);
    EXPECT_EQ(result.resultLine, GetParam().resultLine);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
}

// A signal during a failed run replaces the result line with "Stopped by" and the signal name.
// After a Success, the same signal leaves Success and exit code 0. The no-connection and busy
// cases carry their own text as the result line.
INSTANTIATE_TEST_SUITE_P(
    Ends, PresentUnattendedRun,
    ::testing::Values(
        UnattendedCase{"success", Ran(RunResult::Success), "Success", 0},
        UnattendedCase{"finished", Ran(RunResult::Finished), "Finished", 0},
        UnattendedCase{"failed", Ran(RunResult::VerifyFailed), "Failed", 100},
        UnattendedCase{"refused at the file check", Ran(RunResult::FileRefused), "", 100},
        UnattendedCase{"no connection",
                       UnattendedOutcome(UnattendedEnd::NoConnection, "No connection"),
                       "No connection", 100},
        UnattendedCase{"busy interface",
                       UnattendedOutcome(UnattendedEnd::InterfaceBusy, "Selected interface busy"),
                       "Selected interface busy", 100},
        UnattendedCase{"stopped during the run", Ran(RunResult::TransferFailed, "SIGTERM"),
                       "Stopped by SIGTERM", 100},
        UnattendedCase{"stopped after the box was done", Ran(RunResult::Success, "SIGTERM"),
                       "Success", 0}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
