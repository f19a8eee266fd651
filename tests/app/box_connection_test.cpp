/*
 * Tests that BoxConnection, built over a shared StationState and StartupConfig, records connection
 * results in that state, and that PresentMainWindow turns the state into what the window shows.
 * Each test first writes a box identity into state.box, then calls ShowConnectionState or boxLost,
 * then presents a fresh window and checks it. The expectations show the identity written to
 * state.box being carried into state.connection.box once the box is shown as connected.
 */
#include "app/box_connection.h"
#include "app/presenter/window_presenter.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class Connecting : public ::testing::Test {
protected:
    // Only TmsTmb maps to the Tms family; every other type is treated as Fenra. The controller
    // version is stored as main.sub with the third number 0.
    void identifyAs(BoxType type, const char* name, int main, int sub) {
        state.box.typeCode = type;
        state.box.family = type == BoxType::TmsTmb ? BoxFamily::Tms : BoxFamily::Fenra;
        state.box.typeName = name;
        state.box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub), 0};
    }
    // Presents afresh on every call, so each expectation sees the state as it is at that moment.
    MainWindowState window() const { return PresentMainWindow(config, state); }

    StartupConfig config;
    StationState state;
    // Declared last because members are built in declaration order, so config and state already
    // exist when the connection is built from them.
    BoxConnection connection{state, config};
};

// Across the four rows, frames appear only for a Fenra family box outside Automatic mode, while
// Program and Verify are enabled in every row.
TEST_F(Connecting, AConnectedBoxMayBeProgrammedAndShowsItsFrames) {
    const struct {
        AppType appType;
        BoxType type;
        bool frames;
    } cases[] = {
        {AppType::Standard, BoxType::FenraSFenraB, true},
        {AppType::NoUnlockDialog, BoxType::FenraK, true},
        {AppType::Automatic, BoxType::FenraSFenraB, false},
        {AppType::Standard, BoxType::TmsTmb, false},
    };
    for (const auto& c : cases) {
        config.appType = c.appType;
        // Reset for each row so that frames shown by an earlier row cannot carry over, since the
        // next test shows that they otherwise stay up.
        state.connection.boxDataShown = false;
        identifyAs(c.type, "a box", 1, 42);
        connection.ShowConnectionState(true);
        EXPECT_EQ(state.connection.status, Connection::Connected);
        EXPECT_EQ(state.connection.box.typeName, "a box");
        EXPECT_EQ(window().statusBar[1].text, "a box");
        EXPECT_EQ(window().parameterFrameVisible, c.frames);
        EXPECT_TRUE(window().program.enabled);
        EXPECT_TRUE(window().verify.enabled);
    }
}

// The frames of a Fenra box stay up when the next box found connected has
// no such data, until a check finds no box at all.
TEST_F(Connecting, FramesGoOnlyWithTheConnection) {
    identifyAs(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42);
    connection.ShowConnectionState(true);
    identifyAs(BoxType::TmsTmb, "TMS-TMB", 1, 40);
    connection.ShowConnectionState(true);
    EXPECT_TRUE(window().parameterFrameVisible);

    // Set to a nonzero value so the check below proves that losing the connection resets progress
    // to 0.
    state.progress = 50;
    connection.ShowConnectionState(false);
    EXPECT_EQ(window().progress, 0);
    EXPECT_FALSE(window().parameterFrameVisible);
    EXPECT_FALSE(window().productionFrameVisible);
    EXPECT_FALSE(window().program.enabled);
    EXPECT_FALSE(window().verify.enabled);
    EXPECT_EQ(window().statusBar[0].text, "No connection");
}

TEST_F(Connecting, ABoxLostByAQueryEndsTheHourglass) {
    identifyAs(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42);
    connection.ShowConnectionState(true);
    // The busy flag is raised before the loss so the test can see boxLost clear the busy cursor.
    state.busy = true;
    connection.boxLost();
    EXPECT_FALSE(window().busyCursor);
    EXPECT_EQ(window().statusBar[0].text, "No connection");
    EXPECT_FALSE(window().program.enabled);
}

} // namespace
} // namespace tavrinel
