#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "app/unattended_outcome.h"
#include "programming/run_outcome.h"

#include <string>

namespace tavrinel {

// What the operator and the line controller get from a run's outcome.
struct RunPresentation {
    std::string status; // the status word: "Success", "Finished", "Failed" or "" (refused)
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

// The status word of the step under way until the run's outcome is decided;
// then the outcome's, whose word goes when the box it belongs to does (its
// colour stays).
[[nodiscard]] Label RunStatus(const StationState& state);

// Why the run whose word stands did not succeed, in the words of its record
// (as the run history says it); empty when it succeeded or no word stands.
[[nodiscard]] std::string RunFailureLine(const StationState& state);

// The run as the window shows it: the status word of the step under way or
// of the last outcome while it stands, with the reason of a run that did not
// succeed in the words of its record, the bar, the hourglass, the menus and
// toolbar locked while a run goes, and the Program and Verify buttons.
void ShowRun(const StationState& state, MainWindowState& window);

} // namespace tavrinel
