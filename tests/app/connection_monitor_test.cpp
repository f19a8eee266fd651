/*
 * Drives a whole Station against a simulated box port through StationFixture. Each tick advances a
 * fake clock and runs one station tick, during which the station queries the box and updates the
 * window. Tests plug, unplug or exchange simulated boxes, or inject protocol faults, and then
 * check the presented window. Frame counts from the simulator show how much traffic a tick costs.
 * One test builds separate stations to vary the startup config.
 */
#include "tests/app/station_fixture.h"

namespace tavrinel {
namespace {

using sim::BoxModel;
using testing::StationFixture;

// The third controller number defaults to 1, which only matters where a config shows three
// numbers.
BoxModel Box(BoxType type, std::uint8_t main, std::uint8_t sub, std::uint8_t third = 1) {
    BoxModel model;
    model.setType(type);
    model.setController({main, sub, third});
    return model;
}

class Monitor : public StationFixture {
protected:
    // The simulator is selected, the box detached and the station loaded with an empty path, so
    // every test starts with nothing connected.
    void SetUp() override {
        useSimulator();
        box.detachBox();
        station().load("");
    }
    void tick() {
        // The fake clock moves one second before each tick, so any time the station measures sees
        // that second pass.
        clock.advance(1000);
        station().tick();
    }
    void expectNotConnected() {
        EXPECT_EQ(window().statusBar[0].text, "No connection");
        EXPECT_EQ(window().statusBar[0].lamp, Lamp::Red);
        EXPECT_EQ(window().controllerVersion.text, "No connection");
        EXPECT_EQ(window().statusBar[1].text, "");
        EXPECT_FALSE(window().parameterFrameVisible);
        EXPECT_FALSE(window().program.enabled);
        EXPECT_FALSE(window().verify.enabled);
    }
};

TEST_F(Monitor, FollowsABoxPluggedUnpluggedAndExchanged) {
    tick();
    expectNotConnected();
    // With no box answering, a tick costs exactly one identification frame.
    EXPECT_EQ(box.framesWritten(), 1u) << "nothing connected: one identification frame per tick";

    BoxModel fenra = Box(BoxType::FenraSFenraB, 1, 29);
    // The serial and order numbers are set here to appear in the production frame. The expected
    // 24.19 and 45 are not set here, so they come from the BoxModel as built.
    fenra.setSerialNumber(123456);
    fenra.setOrderNumber(12345);
    box.attachBox(fenra);
    tick();
    EXPECT_EQ(window().statusBar[0].text, "Controllerversion 1.29");
    EXPECT_EQ(window().statusBar[0].lamp, Lamp::Green);
    EXPECT_EQ(window().statusBar[1].text, "FenraS-FenraB");
    EXPECT_EQ(window().controllerVersion.color, colors::kConnected);
    EXPECT_TRUE(window().parameterFrameVisible);
    EXPECT_TRUE(window().productionFrameVisible);
    EXPECT_EQ(window().boxSerialNumber.text, "123456");
    EXPECT_EQ(window().boxOrderNumber.text, "12345");
    EXPECT_EQ(window().parameter[2].text, "24.19");
    EXPECT_EQ(window().parameter[3].text, "45");
    // Program stays disabled even with a supported box connected, because no parameter file was
    // loaded in SetUp.
    EXPECT_FALSE(window().program.enabled) << "no parameter file loaded";

    // Counters are cleared so the next count covers only one tick with the same box still
    // attached.
    box.resetCounters();
    tick();
    EXPECT_EQ(box.framesWritten(), 1u) << "same box: only the identification";

    box.unplugBox();
    tick();
    expectNotConnected();

    box.attachBox(Box(BoxType::TmsTmb, 1, 40));
    tick();
    EXPECT_EQ(window().statusBar[0].text, "Controllerversion 1.40");
    EXPECT_EQ(window().statusBar[1].text, "TMS-TMB");
    EXPECT_FALSE(window().parameterFrameVisible) << "no data frames for a TMS-TMB box";

    // A new box is attached without an unplug in between, and the window follows the exchange on
    // the next tick.
    box.attachBox(Box(BoxType::FenraK, 2, 7));
    tick();
    EXPECT_EQ(window().statusBar[1].text, "FenraK");
    EXPECT_EQ(window().statusBar[0].text, "Controllerversion 2.7");
}

// Supported sub versions lie in 35 to 38 and 40 to 100. The rows sit on each boundary: 34, 39 and
// 101 fail, while 35, 38, 40 and 100 pass.
TEST_F(Monitor, TmsTmbFirmwareSupport) {
    const struct {
        std::uint8_t sub;
        bool supported;
    } cases[] = {{34, false}, {35, true},  {38, true},  {39, false},
                 {40, true},  {100, true}, {101, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionMonitor::isSupportedTmsTmbFirmware(c.sub), c.supported) << int(c.sub);
    }
}

// Below 35, the status text itself flags the version as unsupported. Version 39 is shown like any
// other, with a green lamp, but the buttons stay off and the operator gets no message.
TEST_F(Monitor, ATmsTmbControllerBelow35IsNotSupported) {
    box.attachBox(Box(BoxType::TmsTmb, 1, 34));
    tick();
    EXPECT_EQ(window().statusBar[0].text, "Controllerversion 1.34 is not supported!");
    EXPECT_FALSE(window().program.enabled);

    box.attachBox(Box(BoxType::TmsTmb, 1, 39));
    tick();
    EXPECT_EQ(window().statusBar[0].text, "Controllerversion 1.39");
    EXPECT_EQ(window().statusBar[0].lamp, Lamp::Green);
    EXPECT_FALSE(window().program.enabled) << "39 only leaves the buttons disabled";
    EXPECT_TRUE(person.messages().empty());
}

TEST_F(Monitor, ABoxThatMisbehavesEndsNotConnectedWithoutHanging) {
    const struct {
        const char* what;
        sim::FaultSettings faults;
    } cases[] = {
        {"garbage",
         [] {
             sim::FaultSettings f;
             f.garbageRate = 1.0;
             return f;
         }()},
        {"flood",
         [] {
             sim::FaultSettings f;
             f.flood = true;
             return f;
         }()},
        {"silent",
         [] {
             sim::FaultSettings f;
             f.silent = true;
             return f;
         }()},
        {"stops mid-query",
         [] {
             sim::FaultSettings f;
             f.unplugAfterFrames = 3;
             return f;
         }()},
        {"bad check bytes",
         [] {
             sim::FaultSettings f;
             f.badCheckRate = 1.0;
             return f;
         }()},
    };
    // Each fault gets three ticks with a faulty Fenra box. The box must end with a red lamp and
    // disabled buttons. Elapsed fake time must stay under 3 × 1000 ms of ticking plus 3 × 5000 ms
    // of protocol pauses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxModel model = Box(BoxType::FenraSFenraB, 1, 29);
        model.setFaults(c.faults);
        box.attachBox(model);
        const std::int64_t before = clock.monotonicMs();
        for (int i = 0; i < 3; ++i)
            tick();
        EXPECT_EQ(window().statusBar[0].lamp, Lamp::Red);
        EXPECT_FALSE(window().program.enabled);
        // Every tick ends within a few seconds of protocol pauses.
        EXPECT_LT(clock.monotonicMs() - before, 3 * 1000 + 3 * 5000);
        // The box is detached and ticked once more so the next fault starts from no connection.
        box.detachBox();
        tick();
    }
}

// The config is handed to a Station when it is constructed, so each variant gets its own harness,
// port and station, with a box whose controller is 1.29.3.
TEST_F(Monitor, ThreeNumberVersionsForSubVersionAndTheAutomaticVariants) {
    for (const auto& [appType, subVersion, text] :
         {std::tuple{0, true, "Controllerversion 1.29.3"},
          std::tuple{1, false, "Controllerversion 1.29.3"},
          std::tuple{0, false, "Controllerversion 1.29"}}) {
        SCOPED_TRACE(text);
        StartupConfig variant = config;
        variant.appType = static_cast<AppType>(appType);
        variant.subVersion = subVersion;
        testing::StationHarness other;
        sim::SimulatedPort variantPort(other.clock, Box(BoxType::FenraSFenraB, 1, 29, 3));
        Station variantStation(variant, other.environment(variantPort));
        variantStation.load("");
        variantStation.tick();
        EXPECT_EQ(variantStation.window().statusBar[0].text, text);
        EXPECT_EQ(variantStation.window().controllerVersion.text, text);
    }
}

} // namespace
} // namespace tavrinel
