#pragma once

#include "app/presenter/window_state.h"
#include "app/run_state.h"

namespace tavrinel {

// The four most recently opened parameter files, most recent first, and
// their items in the File menu.
class RecentFiles {
public:
    RecentFiles(RunState& run, MainWindowState& window);

    // Puts the current parameter file at the top ("Noname" never enters).
    void AddToRecentFiles();
    void UpdateRecentFilesMenu();

private:
    RunState& m_run;
    MainWindowState& m_window;
};

} // namespace tavrinel
