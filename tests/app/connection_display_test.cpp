#include "tests/link/link_fixture.h"

namespace tavrinel {
namespace {

using testing::LinkFixture;

class Display : public LinkFixture {};

TEST_F(Display, ControllerVersionTextFollowsAppTypeAndSubVersion) {
    identifyAs(0xC3, boxtype::kFenraSFenraB, 1, 42);
    box.controller.third = 3;
    const struct {
        std::uint8_t appType;
        bool subVersion;
        const char* text;
    } cases[] = {
        {0, false, "Controllerversion 1.42"},   {0, true, "Controllerversion 1.42.3"},
        {1, false, "Controllerversion 1.42.3"}, {2, false, "Controllerversion 1.42.3"},
        {3, false, "Controllerversion 1.42"},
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
        EXPECT_EQ(window.parameterFrameVisible, c.appType != 2);
        EXPECT_TRUE(window.program.enabled);
        window.parameterFrameVisible = false;
    }
}

TEST_F(Display, NotConnectedShowsTheRedLampOrParallelMode) {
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

    config.noAcknowledge = true;
    display.ShowConnectionState(false);
    EXPECT_EQ(window.statusBar[0].text, "Parallel Programming Mode");
    EXPECT_EQ(window.statusBar[0].lamp, Lamp::Green);
    EXPECT_EQ(window.controllerVersion.text, "");
}

} // namespace
} // namespace tavrinel
