#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"

namespace tavrinel {

// The four most recently opened parameter files, most recent first, and
// their items in the File menu.
class RecentFiles {
public:
    RecentFiles(StationState& run, MainWindowState& window);

    // Puts the current parameter file at the top ("Noname" never enters).
    void AddToRecentFiles();
    void UpdateRecentFilesMenu();

private:
    StationState& m_run;
    MainWindowState& m_window;
};

} // namespace tavrinel
