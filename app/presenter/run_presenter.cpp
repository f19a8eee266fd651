#include "app/presenter/run_presenter.h"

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
    shown.exitCode = outcome.succeeded() && recordKept ? kExitSuccess : kExitFailure;
    return shown;
}

UnattendedResult Present(const UnattendedOutcome& outcome) {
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

RunPresenter::RunPresenter(MainWindowState& window, View& view, const StartupConfig& config,
                           std::function<void()> showBoxData)
    : m_window(window)
    , m_view(view)
    , m_config(config)
    , m_showBoxData(std::move(showBoxData)) {}

void RunPresenter::showStatus(const std::string& text, Rgb color) {
    m_window.status.text = text;
    m_window.status.color = color;
}

void RunPresenter::runStarting(RunKind kind) {
    // The pressed button stays off until the next tick has seen the box again.
    if (kind == RunKind::Program)
        m_window.program.enabled = false;
    else
        m_window.verify.enabled = false;
    m_window.toolbarEnabled = false;
    m_window.fileMenuEnabled = false;
    m_window.interfaceMenuEnabled = false;
    m_window.optionsMenuEnabled = false;
    m_window.helpMenuEnabled = false;
}

void RunPresenter::stepStarted(RunStep step) {
    switch (step) {
    case RunStep::Programming:
        m_window.busyCursor = true;
        showStatus("Programming ...", colors::kBlack);
        m_window.status.visible = true;
        break;
    case RunStep::ClearingHistory:
        showStatus("Clearing History ...", colors::kStatusClearing);
        break;
    case RunStep::VerifyingAfterProgram:
        showStatus("Verifying ...", colors::kStatusVerifying);
        break;
    case RunStep::Verifying:
        m_window.busyCursor = true;
        showStatus("Verifying", colors::kStatusVerifying);
        break;
    }
    m_view.refresh();
}

void RunPresenter::progressed(int percent) {
    m_window.progress = percent;
}

void RunPresenter::catchUp() {
    m_view.refresh();
}

void RunPresenter::settled(const RunOutcome& outcome) {
    const RunPresentation shown = Present(outcome);
    showStatus(shown.status, shown.color);
    // The operator may have to answer a message about the record next.
    if (!outcome.succeeded())
        m_window.busyCursor = false;
    m_view.refresh();
}

void RunPresenter::runEnded(const RunOutcome& outcome) {
    if (outcome.productionReadBack && m_showBoxData)
        m_showBoxData();
    m_window.busyCursor = false;
    if (m_config.parallelProgramming)
        m_window.program.enabled = true;
    m_window.toolbarEnabled = true;
    m_window.fileMenuEnabled = true;
    m_window.interfaceMenuEnabled = true;
    m_window.optionsMenuEnabled = true;
    m_window.helpMenuEnabled = true;
}

} // namespace tavrinel
