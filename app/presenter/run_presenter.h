#pragma once

#include "app/presenter/view.h"
#include "app/presenter/window_state.h"
#include "app/unattended_outcome.h"
#include "config/startup_config.h"
#include "programming/run_outcome.h"
#include "programming/run_progress.h"

#include <functional>
#include <string>

namespace tavrinel {

// What the operator and the line controller get from a run's outcome.
struct RunPresentation {
    std::string status; // lblStatus: "Success", "Finished", "Failed" or "" (refused)
    Rgb color = colors::kBlack;
    std::string resultText; // the status of the lot record line
    bool recorded = false;  // a lot record line was written
    int exitCode = 100;     // of an unattended run that ends with this outcome
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 100;

[[nodiscard]] RunPresentation Present(const RunOutcome& outcome);

// The line an unattended run appends to result.txt and its exit code.
struct UnattendedResult {
    std::string resultLine;
    int exitCode = kExitFailure;
};

[[nodiscard]] UnattendedResult Present(const UnattendedOutcome& outcome);

// Turns what a Program or Verify run reports into the main window: the
// status word and its colour, the bar, the hourglass and the locked menus.
class RunPresenter : public RunProgress {
public:
    // `showBoxData` shows the production data a run read back from the box.
    RunPresenter(MainWindowState& window, View& view, const StartupConfig& config,
                 std::function<void()> showBoxData);

    void runStarting(RunKind kind) override;
    void stepStarted(RunStep step) override;
    void progressed(int percent) override;
    void catchUp() override;
    void settled(const RunOutcome& outcome) override;
    void runEnded(const RunOutcome& outcome) override;

private:
    void showStatus(const std::string& text, Rgb color);

    MainWindowState& m_window;
    View& m_view;
    const StartupConfig& m_config;
    std::function<void()> m_showBoxData;
};

} // namespace tavrinel
