#include "tests/app/station_fixture.h"

#include <gmock/gmock.h>

namespace tavrinel {
namespace {

using ::testing::HasSubstr;
using testing::StationFixture;

// When a port does not open, the result keeps its fixed text and the line
// engineer reads the cause: on standard error in an unattended run, in the
// status bar's tooltip in the window.
class PortTrouble : public StationFixture {
protected:
    static constexpr const char* kCause = "permission denied; add user op to group dialout";
};

TEST_F(PortTrouble, AnUnattendedRunWritesWhyItsPortDoesNotOpen) {
    port.setAvailablePorts({1, 2});
    port.setDiagnosis(kCause);
    station().load("/p:" + home.file("unit.rvd") + " /c:3 /v:1");
    EXPECT_EQ(testing::ResultLineOf(station()), "Selectedinterface not available");
    EXPECT_EQ(process.exitCodes, std::vector<int>{100});
    const std::string written = errors.str();
    EXPECT_THAT(written, HasSubstr(std::string("tavrinel-ostra: COM3: ") + kCause + "\n"));
    EXPECT_EQ(written.find("COM3"), written.rfind("COM3")) << "said once:\n" << written;
}

TEST_F(PortTrouble, AnUnattendedRunOnAWorkingPortWritesNoCause) {
    port.setDiagnosis(kCause); // would be found if anybody asked
    station().load("/p:" + home.file("missing.rvd") + " /c:3 /v:1");
    EXPECT_EQ(testing::ResultLineOf(station()), "File doesn't exist");
    EXPECT_EQ(errors.str().find("COM3"), std::string::npos) << errors.str();
}

TEST_F(PortTrouble, TheStatusBarTooltipSaysWhyTheWindowsPortDoesNotOpen) {
    port.setAvailablePorts({99}); // no port opens; the probe moves to COM14
    port.setDiagnosis(kCause);
    station().load("");
    EXPECT_EQ(window().statusBar[2].text, "COM14");
    EXPECT_EQ(window().statusBarToolTip, std::string("COM14: ") + kCause);

    station().SelectInterface(1);
    EXPECT_EQ(window().statusBarToolTip, std::string("COM2: ") + kCause);

    port.setAvailablePorts({3});
    station().SelectInterface(2);
    EXPECT_EQ(window().statusBarToolTip, "") << "COM3 opens";
}

TEST_F(PortTrouble, TheTooltipGoesOnceThePortHasReopenedOnItsOwn) {
    port.setAvailablePorts({99});
    port.setDiagnosis(kCause);
    station().load("");
    ASSERT_NE(window().statusBarToolTip, "");
    station().tick();
    EXPECT_NE(window().statusBarToolTip, "") << "still closed";

    port.setAvailablePorts({14});
    ASSERT_TRUE(port.open(14)); // as the serial port does at its next write
    station().tick();
    EXPECT_EQ(window().statusBarToolTip, "");
}

} // namespace
} // namespace tavrinel
