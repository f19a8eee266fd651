/*
 * Turns a run's outcome and a station's run state into what the operator sees and what an
 * unattended run reports. The first Present maps a RunOutcome to a status word, colour, exit code
 * and record flags. The unattended Present reuses it when a run took place and overrides it for
 * early ends and signals. ShowRun writes RunStatus and RunFailureLine into the window state, along
 * with progress, cursor, menu lock and buttons.
 */
#include "app/presenter/run_presenter.h"

#include "records/run_result_text.h"

namespace tavrinel {

RunPresentation Present(const RunOutcome& outcome) {
    RunPresentation shown;
    switch (outcome.result) {
    case RunResult::Success:
        shown.status = "Success";
        shown.color = colors::kStatusSuccess;
        break;
    case RunResult::Finished:
        shown.status = "Finished";
        shown.color = colors::kStatusSuccess;
        break;
    // A refused file leaves the status word empty and the colour black, as the struct was built.
    case RunResult::FileRefused:
        break;
    case RunResult::WrongPassword:
    case RunResult::ResetFailed:
    case RunResult::TransferFailed:
    case RunResult::HistoryFailed:
    case RunResult::VerifyFailed:
        shown.status = "Failed";
        shown.color = colors::kStatusFailed;
        break;
    }
    shown.resultText = outcome.resultText();
    shown.recorded = outcome.record == LotRecord::Written;
    // A lot that lost its record line must not take the box for a good one.
    const bool recordKept = outcome.record != LotRecord::NotWritten;
    // Exit 0 needs both a successful outcome and a record other than NotWritten, so a Success
    // whose lot line was not written still exits 100.
    shown.exitCode = outcome.succeeded() && recordKept ? kExitSuccess : kExitFailure;
    return shown;
}

UnattendedResult Present(const UnattendedOutcome& outcome) {
    // The run is dereferenced only when the end is Ran and a run is present. Otherwise the
    // outcome's message becomes the result line with exit 100.
    const bool ran = outcome.end == UnattendedEnd::Ran && outcome.run;
    UnattendedResult result;
    if (ran) {
        const RunPresentation shown = Present(*outcome.run);
        result = {shown.status, shown.exitCode};
    } else {
        result = {outcome.message, kExitFailure};
    }
    // A run stopped by a signal ends as failed and says so, unless the box
    // was already done.
    if (!outcome.stoppedBy.empty() && !(ran && outcome.run->succeeded()))
        result = {"Stopped by " + outcome.stoppedBy, kExitFailure};
    return result;
}

namespace {

Label StepStatus(RunStep step) {
    switch (step) {
    case RunStep::Programming:
        return {"Programming ...", colors::kBlack};
    case RunStep::ClearingHistory:
        return {"Clearing History ...", colors::kStatusClearing};
    case RunStep::VerifyingAfterProgram:
        return {"Verifying ...", colors::kStatusVerifying};
    case RunStep::Verifying:
        return {"Verifying", colors::kStatusVerifying};
    }
    return {"", colors::kBlack};
}

} // namespace

Label RunStatus(const StationState& state) {
    // The step word shows only while a run exists, is not yet settled and has a step. A settled
    // run falls through to its outcome.
    if (state.run && !state.run->settled && state.run->step)
        return StepStatus(*state.run->step);
    if (!state.lastOutcome)
        return {"", colors::kBlack};
    const RunPresentation shown = Present(*state.lastOutcome);
    // With resultShown false, the word is blanked but the outcome's colour stays, so a Success
    // leaves green with no text.
    return {state.resultShown ? shown.status : std::string(), shown.color};
}

std::string RunFailureLine(const StationState& state) {
    if (!state.resultStands() || !state.lastRecord)
        return {};
    return RunFailureText(*state.lastRecord);
}

void ShowRun(const StationState& state, MainWindowState& window) {
    const Label status = RunStatus(state);
    window.status.text = status.text;
    window.status.color = status.color;
    window.runFailure = RunFailureLine(state);
    window.progress = state.progress;
    window.busyCursor = state.busy;
    // A run locks the four menus and the toolbar until it ends.
    const bool unlocked = !state.running();
    window.fileMenuEnabled = unlocked;
    window.interfaceMenuEnabled = unlocked;
    window.optionsMenuEnabled = unlocked;
    window.helpMenuEnabled = unlocked;
    window.toolbarEnabled = unlocked;
    // Program and Verify share one place; the option decides which is shown.
    window.program = {state.option == RunOption::Program, state.runsAllowed.program};
    window.verify = {state.option == RunOption::Verify, state.runsAllowed.verify};
}

} // namespace tavrinel
