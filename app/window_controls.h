#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "config/startup_config.h"

#include <string>

namespace tavrinel {

// The operations that belong to the main window itself: its caption, File
// New and the Program/Verify option.
class WindowControls {
public:
    WindowControls(const StartupConfig& config, StationState& run, MainWindowState& window);

    // "unit1.rvd - VORMASTEC Tavrinel-Ostra for operator1".
    void SetWindowCaption(const std::string& path);
    // "Tavrinel-Automatic" in the automatic variant, "Tavrinel-Ostra" otherwise.
    std::string applicationTitle() const;

    void FileNew();

    // mnuOptionSet: index 0 Program, 1 Verify.
    void SelectOption(int index);
    void ApplyOptionToButtons();

private:
    const StartupConfig& m_config;
    StationState& m_run;
    MainWindowState& m_window;
};

} // namespace tavrinel
