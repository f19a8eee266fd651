#include "app/recent_files.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class Recent : public ::testing::Test {
protected:
    void open(const std::string& path) {
        run.currentParameterFile = path;
        recent.AddToRecentFiles();
    }
    std::array<std::string, 4> list() const { return run.recentFiles; }

    StationState run;
    MainWindowState window;
    RecentFiles recent{run, window};
};

TEST_F(Recent, KeepsTheFourMostRecentFirst) {
    for (const char* path : {"A", "B", "C", "D", "E"})
        open(path);
    EXPECT_EQ(list(), (std::array<std::string, 4>{"E", "D", "C", "B"}));
    open("B");
    EXPECT_EQ(list(), (std::array<std::string, 4>{"B", "E", "D", "C"}));
    open("b");
    EXPECT_EQ(list(), (std::array<std::string, 4>{"b", "B", "E", "D"})) << "letter case counts";
}

TEST_F(Recent, NonameNeverEntersAndTheMenuShowsOnlyUsedPlaces) {
    open("Noname");
    EXPECT_EQ(list(), (std::array<std::string, 4>{}));
    open("/data/a.rvd");
    EXPECT_TRUE(window.recentFiles[0].visible);
    EXPECT_EQ(window.recentFiles[0].caption, "/data/a.rvd");
    EXPECT_FALSE(window.recentFiles[1].visible);
    EXPECT_TRUE(window.fileBar2Visible);
}

} // namespace
} // namespace tavrinel
