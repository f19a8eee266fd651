/*
 * Tests the recent-files list and its menu. AddToRecentFiles takes the path from
 * state.currentParameterFile and keeps four entries, most recent first, with no duplicates and
 * letter case counted. PresentMainWindow shows only the filled places.
 */
#include "app/presenter/window_presenter.h"
#include "app/recent_files.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class Recent : public ::testing::Test {
protected:
    // Sets the current file first, because AddToRecentFiles reads it from the state.
    void open(const std::string& path) {
        state.currentParameterFile = path;
        AddToRecentFiles(state);
    }
    std::array<std::string, 4> list() const { return state.recentFiles; }

    StationState state;
};

TEST_F(Recent, KeepsTheFourMostRecentFirst) {
    for (const char* path : {"A", "B", "C", "D", "E"})
        open(path);
    // Opening five files pushes the oldest, A, off the end.
    EXPECT_EQ(list(), (std::array<std::string, 4>{"E", "D", "C", "B"}));
    open("B");
    // Reopening B moves it to the front instead of adding it twice.
    EXPECT_EQ(list(), (std::array<std::string, 4>{"B", "E", "D", "C"}));
    open("b");
    EXPECT_EQ(list(), (std::array<std::string, 4>{"b", "B", "E", "D"})) << "letter case counts";
}

TEST_F(Recent, NonameNeverEntersAndTheMenuShowsOnlyUsedPlaces) {
    open("Noname");
    EXPECT_EQ(list(), (std::array<std::string, 4>{}));
    open("/data/a.rvd");
    const MainWindowState window = PresentMainWindow(StartupConfig{}, state);
    EXPECT_TRUE(window.recentFiles[0].visible);
    EXPECT_EQ(window.recentFiles[0].caption, "/data/a.rvd");
    EXPECT_FALSE(window.recentFiles[1].visible);
    EXPECT_TRUE(window.fileBar2Visible);
}

} // namespace
} // namespace tavrinel
