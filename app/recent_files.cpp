#include "app/recent_files.h"

namespace tavrinel {

RecentFiles::RecentFiles(StationState& run, MainWindowState& window)
    : m_run(run)
    , m_window(window) {}

void RecentFiles::AddToRecentFiles() {
    const std::string current = m_run.currentParameterFile;
    if (current == kNoFileName)
        return;
    auto& places = m_run.recentFiles;
    std::size_t from = places.size() - 1; // not found: the last place is dropped
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i] == current) { // exact, case-sensitive
            from = i;
            break;
        }
    }
    for (std::size_t j = from; j >= 1; --j)
        places[j] = places[j - 1];
    places[0] = current;
    UpdateRecentFilesMenu();
}

void RecentFiles::UpdateRecentFilesMenu() {
    m_window.fileBar2Visible = false;
    for (std::size_t i = 0; i < m_run.recentFiles.size(); ++i) {
        MenuItem& item = m_window.recentFiles[i];
        item.caption = m_run.recentFiles[i];
        item.visible = !item.caption.empty();
        if (item.visible)
            m_window.fileBar2Visible = true;
    }
}

} // namespace tavrinel
