/*
 * Builds the whole main window state afresh from the startup configuration and one station's
 * state. PresentMainWindow starts from a default-built MainWindowState and passes it through local
 * helpers for caption and placement, menus and status bar. It then passes it through the
 * connection, run, file and box-data presenters. Fields that no helper touches keep the defaults
 * of MainWindowState.
 */
#include "app/presenter/window_presenter.h"

#include "app/presenter/box_data_display.h"
#include "app/presenter/connection_display.h"
#include "app/presenter/file_display.h"
#include "app/presenter/run_presenter.h"
#include "paramfile/file_path.h"

namespace tavrinel {

namespace {

constexpr int kWindowHeightTwips = 7695;
constexpr int kAutomaticWindowHeightTwips = 4785;

constexpr const char* kFastLinkPanel = "Fast link";
constexpr const char* kFastLinkToolTip =
    "Replies are taken as soon as they are complete (LinkTiming=Fast in Version.ini)";

void ShowPlace(const StartupConfig& config, const StationState& state, MainWindowState& window) {
    window.caption =
        WindowCaption(state.currentParameterFile, config.applicationTitle(), state.loginName);
    window.windowShown = state.windowShown;
    window.leftTwips = state.placement.leftTwips;
    window.topTwips = state.placement.topTwips;
    window.heightTwips = WindowHeightTwips(config);
}

void ShowMenus(const StartupConfig& config, const StationState& state, MainWindowState& window) {
    window.fileBar2Visible = false;
    // The separator after the recent files starts hidden and is ORed per entry, so it shows only
    // if at least one entry has a non-empty caption.
    for (std::size_t i = 0; i < state.recentFiles.size(); ++i) {
        MenuItem& item = window.recentFiles[i];
        item.caption = state.recentFiles[i];
        item.visible = !item.caption.empty();
        window.fileBar2Visible = window.fileBar2Visible || item.visible;
    }
    window.passwordMenuVisible = config.productionMode;
    // Parallel programming always programs: no Options menu.
    window.optionsMenuVisible = !config.parallelProgramming;
    window.optionChecked = {state.option == RunOption::Program, state.option == RunOption::Verify};
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        window.comPorts[i].enabled = state.lines[i].present;
        // The menu index is the port minus one, so with comPort 3 only index 2 is checked.
        window.comPorts[i].checked = static_cast<int>(i) == state.comPort - 1;
        window.comPortBusy[i] = state.lines[i].busy;
    }
    window.checkCompatibilityTicked = state.checkCompatibility;
    window.clearHistoryTicked = state.clearHistory;
}

void ShowStatusBar(const StartupConfig& config, const StationState& state,
                   MainWindowState& window) {
    window.statusBar[2].text = "COM" + std::to_string(state.comPort);
    window.statusBarToolTip = state.portTrouble;
    // Without fast link timing, the panel text stays empty, which leaves no panel.
    if (config.linkTiming != LinkTiming::Fast)
        return;
    const std::string& advice = state.latencyAdvice;
    // Empty latency advice keeps the plain panel and its fixed tool tip. Any advice switches to
    // the slowed wording and puts the advice in the tool tip.
    window.linkTiming = advice.empty() ? kFastLinkPanel : "Fast link (slowed)";
    window.linkTimingToolTip = advice.empty() ? kFastLinkToolTip : "Fast link slowed: " + advice;
}

} // namespace

int WindowHeightTwips(const StartupConfig& config) {
    return config.automaticVariant() ? kAutomaticWindowHeightTwips : kWindowHeightTwips;
}

std::string WindowCaption(const std::string& path, const std::string& applicationTitle,
                          const std::string& loginName) {
    // Only the file's name from the path enters the caption, followed by the fixed brand, the
    // title and the login.
    return FileNameOf(path) + " - VORMASTEC " + applicationTitle + " for " + loginName;
}

MainWindowState PresentMainWindow(const StartupConfig& config, const StationState& state) {
    MainWindowState window;
    ShowPlace(config, state, window);
    ShowMenus(config, state, window);
    ShowStatusBar(config, state, window);
    ShowConnection(config, state, window);
    ShowRun(state, window);
    ShowFile(state, window);
    ShowBoxData(config, state, window);
    return window;
}

} // namespace tavrinel
