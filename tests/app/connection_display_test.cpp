/*
 * Tests ConnectionDisplay, which writes the outcome of a connection check straight into a
 * MainWindowState. It works from a StartupConfig and a BoxIdentity, all three held as fixture
 * members. Each test sets the identity and config, calls ShowConnectionState or boxLost, and then
 * inspects the status bar, lamp, controller version label, frames and buttons.
 */
#include "app/presenter/connection_display.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class Display : public ::testing::Test {
protected:
    // Only TmsTmb counts as the Tms family, and every other type is Fenra. The controller's third
    // number starts at 0.
    void identifyAs(BoxType type, const char* name, int main, int sub) {
        box.typeCode = type;
        box.family = type == BoxType::TmsTmb ? BoxFamily::Tms : BoxFamily::Fenra;
        box.typeName = name;
        box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub), 0};
    }

    StartupConfig config;
    MainWindowState window;
    BoxIdentity box;
    // Declared last so that window, config and box are already constructed when the display is
    // built from them.
    ConnectionDisplay display{window, config, box};
};

// With controller 1, 42, 3, Standard shows "1.42" unless subVersion is set, in which case it shows
// "1.42.3". NoUnlockDialog and Automatic always show all three numbers. The unnamed app type value
// 3 behaves like Standard without subVersion.
TEST_F(Display, ControllerVersionTextFollowsAppTypeAndSubVersion) {
    identifyAs(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42);
    box.controller.third = 3;
    const struct {
        AppType appType;
        bool subVersion;
        const char* text;
    } cases[] = {
        {AppType::Standard, false, "Controllerversion 1.42"},
        {AppType::Standard, true, "Controllerversion 1.42.3"},
        {AppType::NoUnlockDialog, false, "Controllerversion 1.42.3"},
        {AppType::Automatic, false, "Controllerversion 1.42.3"},
        {AppType{3}, false, "Controllerversion 1.42"},
    };
    for (const auto& c : cases) {
        config.appType = c.appType;
        config.subVersion = c.subVersion;
        display.ShowConnectionState(true);
        EXPECT_EQ(window.statusBar[0].text, c.text);
        EXPECT_EQ(window.controllerVersion.text, c.text);
        EXPECT_EQ(window.statusBar[0].lamp, Lamp::Green);
        EXPECT_EQ(window.controllerVersion.color, colors::kConnected);
        EXPECT_EQ(window.statusBar[1].text, "FenraS-FenraB");
        // The parameter frame appears for every app type except Automatic.
        EXPECT_EQ(window.parameterFrameVisible, c.appType != AppType::Automatic);
        EXPECT_TRUE(window.program.enabled);
        // Cleared between rows so that the next row's check cannot pass just because an earlier
        // row left the frame visible.
        window.parameterFrameVisible = false;
    }
}

TEST_F(Display, NotConnectedShowsTheRedLampOrParallelMode) {
    // Progress and both frames are raised first so the check can see the disconnected display
    // reset each of them.
    window.progress = 50;
    window.parameterFrameVisible = window.productionFrameVisible = true;
    display.ShowConnectionState(false);
    EXPECT_EQ(window.progress, 0);
    EXPECT_EQ(window.statusBar[0].text, "No connection");
    EXPECT_EQ(window.statusBar[0].lamp, Lamp::Red);
    EXPECT_EQ(window.controllerVersion.text, "No connection");
    EXPECT_EQ(window.controllerVersion.color, colors::kNotConnected);
    EXPECT_FALSE(window.parameterFrameVisible);
    EXPECT_FALSE(window.productionFrameVisible);
    EXPECT_FALSE(window.program.enabled);
    EXPECT_FALSE(window.verify.enabled);

    // In parallel programming mode, a missing connection shows the mode name with a green lamp and
    // leaves the controller version label empty.
    config.parallelProgramming = true;
    display.ShowConnectionState(false);
    EXPECT_EQ(window.statusBar[0].text, "Parallel Programming Mode");
    EXPECT_EQ(window.statusBar[0].lamp, Lamp::Green);
    EXPECT_EQ(window.controllerVersion.text, "");
}

TEST_F(Display, ABoxLostByAQueryEndsTheHourglass) {
    identifyAs(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42);
    display.ShowConnectionState(true);
    // Raised by hand so that boxLost can be seen clearing it along with the connected display.
    window.busyCursor = true;
    display.boxLost();
    EXPECT_FALSE(window.busyCursor);
    EXPECT_EQ(window.statusBar[0].text, "No connection");
    EXPECT_FALSE(window.program.enabled);
}

} // namespace
} // namespace tavrinel
