/*
 * Tests how the station starts, closes and answers its menus. Each test drives a Station through
 * StationFixture's settings, port, timer, screen, message, help and about recorders, then reads
 * the presented window. Most tests change the fixture's config or settings, call load(""), and
 * check the window, the port and the messages. Rows that each need fresh settings or a different
 * port build their own StationHarness and a second Station from the shared config. The Closing
 * tests check which settings close() writes and in what order, and that a later Station started on
 * those settings picks them up.
 */
#include "tests/app/station_fixture.h"

#include <algorithm>

namespace tavrinel {
namespace {

using testing::StationFixture;

class StartUp : public StationFixture {};

// With nothing stored, the station is expected to place the window at 1000/1000 twips, 7695 high,
// pick and open COM1, choose Program, start the timer and show no message.
TEST_F(StartUp, AFirstStartOpensAtTheDefaults) {
    station().load("");
    EXPECT_EQ(window().leftTwips, 1000);
    EXPECT_EQ(window().topTwips, 1000);
    EXPECT_EQ(window().heightTwips, 7695);
    EXPECT_TRUE(window().comPorts[0].checked);
    EXPECT_EQ(window().statusBar[2].text, "COM1");
    EXPECT_TRUE(window().optionChecked[0]);
    EXPECT_FALSE(window().optionChecked[1]);
    EXPECT_TRUE(window().program.visible);
    EXPECT_FALSE(window().verify.visible);
    for (const MenuItem& item : window().recentFiles)
        EXPECT_FALSE(item.visible);
    EXPECT_FALSE(window().fileBar2Visible);
    EXPECT_FALSE(window().passwordMenuVisible);
    EXPECT_EQ(window().caption, "Noname - VORMASTEC Tavrinel-Ostra for operator1");
    EXPECT_EQ(window().file, "No file loaded");
    EXPECT_EQ(window().statusBar[0].text, "No connection");
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(port.openedPort(), 1);
    EXPECT_TRUE(window().windowShown);
    EXPECT_TRUE(person.messages().empty());
}

TEST_F(StartUp, TheWindowOpensWhereTheSettingsSay) {
    // The expected centring, worked through: left is (28800 - 9900) / 2 = 9450, and top is (16200
    // - 7695) / 2 = 4252 after integer division, 7695 being the default height checked above.
    constexpr int kCentreLeft = (1920 * 15 - 9900) / 2;
    constexpr int kCentreTop = (1080 * 15 - 7695) / 2;
    const struct {
        const char* left;
        const char* top;
        int expectedLeft;
        int expectedTop;
    } cases[] = {
        {"2000", "3000", 2000, 3000},
        // A left or top of 0 centres the window, both coordinates.
        {"0", "2000", kCentreLeft, kCentreTop},
        {"1500", "0", kCentreLeft, kCentreTop},
        // The tool only stores numbers; anything else is the default.
        {"left", "12x", 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + "/" + c.top);
        // Each row gets its own harness so that one row's stored MainLeft and MainTop cannot reach
        // the next; the port is the fixture's.
        testing::StationHarness other;
        other.settings.write("Settings", "MainLeft", c.left);
        other.settings.write("Settings", "MainTop", c.top);
        Station placed(config, other.environment(port));
        placed.load("");
        EXPECT_EQ(placed.window().leftTwips, c.expectedLeft);
        EXPECT_EQ(placed.window().topTwips, c.expectedTop);
    }
}

// Of all the rows, only "12" and "x" actually move the port. "16" lands on COM1 because it is out
// of range, not because of probing, and "2" falls to COM14 because COM1 to COM13 are all greyed.
TEST_F(StartUp, TheProbeMovesAMissingStoredPortToTheFirstPresentOne) {
    const struct {
        const char* stored;
        std::vector<int> present;
        int expected;
    } cases[] = {
        {"12", {3}, 3},   // only COM3 present
        {"3", {3, 5}, 3}, // present: kept
        {"14", {3}, 14},  // never probed, stays
        {"15", {}, 15},   // nothing present at all
        {"2", {}, 14},    // COM1..13 disabled: the first enabled item is COM14
        {"x", {2}, 2},    // no number: COM1, which is missing
        {"16", {1}, 1},   // out of range: COM1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        testing::ScriptedPort probedPort;
        // A row that lists no ports is given port 99 instead, which matches none of COM1 to COM13,
        // so every probed line reads as missing.
        probedPort.setAvailablePorts(c.present.empty() ? std::vector<int>{99} : c.present);
        testing::StationHarness other;
        other.settings.write("Settings", "COM", c.stored);
        Station probed(config, other.environment(probedPort));
        probed.load("");
        EXPECT_EQ(probed.state().comPort, c.expected);
        EXPECT_EQ(probed.window().statusBar[2].text, "COM" + std::to_string(c.expected));
        int checked = 0;
        for (const MenuItem& item : probed.window().comPorts)
            checked += item.checked ? 1 : 0;
        EXPECT_EQ(checked, 1);
        // Menu items are indexed by port number minus one, so COM3 is comPorts[2].
        EXPECT_TRUE(probed.window().comPorts[c.expected - 1].checked);
        // Only COM1 to COM13 are expected to follow the probe. COM14 and COM15, checked just
        // below, stay enabled in every row.
        for (int p = 1; p <= 13; ++p) {
            const bool present =
                std::find(c.present.begin(), c.present.end(), p) != c.present.end();
            EXPECT_EQ(probed.window().comPorts[p - 1].enabled, present) << "COM" << p;
        }
        EXPECT_TRUE(probed.window().comPorts[13].enabled);
        EXPECT_TRUE(probed.window().comPorts[14].enabled);
    }
}

// The stored Option of "2" would select Verify, yet parallel programming is expected to keep
// Program showing and hide the Options menu altogether.
TEST_F(StartUp, ParallelProgrammingHidesTheOptionsAndOffersProgram) {
    config.parallelProgramming = true;
    settings.write("Settings", "Option", "2");
    station().load("");
    EXPECT_FALSE(window().optionsMenuVisible);
    EXPECT_TRUE(window().program.visible);
    EXPECT_FALSE(window().verify.visible);
    EXPECT_EQ(window().statusBar[0].text, "Parallel Programming Mode");
    EXPECT_EQ(window().statusBar[0].lamp, Lamp::Green);
}

// An empty login name leaves the caption ending in "for " with nothing after it.
TEST_F(StartUp, TheAutomaticVariantIsLowerAndNamedSo) {
    config.appType = AppType::Automatic;
    loginName = "";
    station().load("");
    EXPECT_EQ(window().heightTwips, 4785);
    EXPECT_EQ(window().caption, "Noname - VORMASTEC Tavrinel-Automatic for ");
}

// The fast link shows in the status bar; a port that holds bytes back says
// so in the panel, and once on standard error however often it reopens.
TEST_F(StartUp, TheFastLinkShowsAndSaysOnceWhatSlowsIt) {
    struct Case {
        const char* name;
        LinkTiming timing;
        std::string advice;
        std::string panel;
        // The number of newline-ended lines expected on standard error.
        std::size_t errorLines;
    };
    const Case cases[] = {
        {"Spec", LinkTiming::Spec, "", "", 0},
        {"Spec, slow adapter", LinkTiming::Spec, "timer 16 ms", "", 0},
        {"Fast", LinkTiming::Fast, "", "Fast link", 0},
        {"Fast, slow adapter", LinkTiming::Fast, "timer 16 ms", "Fast link (slowed)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupConfig fast = config;
        fast.linkTiming = c.timing;
        testing::StationHarness other;
        // The simulated adapter runs on the harness clock and reports whatever latency advice the
        // row gives it.
        sim::SimulatedPort adapter{other.clock, sim::BoxModel{}};
        adapter.setLatencyAdvice(c.advice);
        Station station(fast, other.environment(adapter));
        station.load("");
        // Reopening the same port must not add a second line to standard error, so the count below
        // still expects at most one.
        station.SelectInterface(0); // reopened: nothing said again
        EXPECT_EQ(adapter.lowLatencyRequested(), c.timing == LinkTiming::Fast);
        EXPECT_EQ(station.window().linkTiming, c.panel);
        const std::string text = other.errors.str();
        // Lines are counted as newline characters in the captured standard error. The "Spec, slow
        // adapter" row expects none, because under Spec timing the advice is neither shown nor
        // printed.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  c.errorLines)
            << text;
        if (c.errorLines > 0) {
            EXPECT_NE(text.find(c.advice), std::string::npos);
            EXPECT_NE(station.window().linkTimingToolTip.find(c.advice), std::string::npos);
        }
    }
}

TEST_F(StartUp, ProductionModeShowsThePasswordEntries) {
    config.productionMode = true;
    station().load("");
    EXPECT_TRUE(window().passwordMenuVisible);
}

TEST_F(StartUp, ATooSmallScreenIsWarnedAbout) {
    // 599 is one pixel short of the 600 the warning names.
    screen = {800, 599, 9900};
    station().load("");
    // ASSERT stops the test before messages()[0] is read when no message arrived.
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].title, "Warning! Wrong screen-resolution!");
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(person.messages()[0].text,
              "Warning!\r\nThe minimum screen-resolution for this software is 800 x 600.\r\n"
              "Some windows are probably not correctly displayed!\r\nPlease adjust your "
              "screen-resolution!");
}

class Closing : public StationFixture {};

TEST_F(Closing, WritesTheSettingsInOrder) {
    settings.write("Settings", "COM", "3");
    station().load("");
    station().selectOption(1);
    // The last argument false means not minimised. With true, as in the next test, nothing is
    // written.
    station().close(1500, 2250, false);
    EXPECT_FALSE(timer.isActive());
    // The first written key is this test's own COM write above, so it is skipped, leaving only
    // what close() wrote.
    const std::vector<std::string> written(settings.writtenKeys().begin() + 1,
                                           settings.writtenKeys().end());
    EXPECT_EQ(written, (std::vector<std::string>{"MainLeft", "MainTop", "MRU1", "MRU2", "MRU3",
                                                 "MRU4", "COM", "Option"}));
    EXPECT_EQ(settings.read("Settings", "MainLeft", ""), "1500");
    EXPECT_EQ(settings.read("Settings", "MainTop", ""), "2250");
    EXPECT_EQ(settings.read("Settings", "COM", ""), "3");
    // selectOption(1) is stored as "2": the option index is kept one-based.
    EXPECT_EQ(settings.read("Settings", "Option", ""), "2");
    EXPECT_EQ(help.quits, 1);
}

// A minimised close saves nothing, not even the port just chosen, but help is still told to quit.
TEST_F(Closing, WritesNothingWhileMinimised) {
    station().load("");
    station().SelectInterface(4);
    station().close(1500, 2250, true);
    EXPECT_TRUE(settings.writtenKeys().empty());
    EXPECT_EQ(help.quits, 1);
}

TEST_F(Closing, TheNextStartUsesThePortChosenInTheMenu) {
    station().load("");
    // Index 4 in the Interface menu is COM5.
    station().SelectInterface(4);
    EXPECT_EQ(window().statusBar[2].text, "COM5");
    EXPECT_TRUE(window().comPorts[4].checked);
    EXPECT_FALSE(window().comPorts[0].checked);
    station().close(1000, 1000, false);

    // The next start, on the per-user settings this one left.
    testing::ScriptedPort nextPort;
    testing::StationHarness other;
    // The copy hands the next station the settings store exactly as close() left it.
    other.settings = settings;
    Station next(config, other.environment(nextPort));
    next.load("");
    EXPECT_EQ(next.state().comPort, 5);
    EXPECT_EQ(nextPort.openedPort(), 5);
}

class Controls : public StationFixture {};

TEST_F(Controls, OptionsCheckExactlyOneItem) {
    station().load("");
    // Index 1 is Verify, which swaps the Program button for the Verify button.
    station().selectOption(1);
    EXPECT_EQ(window().optionChecked, (std::array<bool, 2>{false, true}));
    EXPECT_FALSE(window().program.visible);
    EXPECT_TRUE(window().verify.visible);
    station().selectOption(1); // Verify again: stays checked
    EXPECT_EQ(window().optionChecked, (std::array<bool, 2>{false, true}));
    station().selectOption(0);
    EXPECT_EQ(window().optionChecked, (std::array<bool, 2>{true, false}));
    EXPECT_TRUE(window().program.visible);
}

TEST_F(Controls, HelpAndAboutUseTheProgramDirectoryAndTheTitle) {
    station().load("");
    // The station's own copy comes before the one beside the program.
    testing::WriteFileBytes(home.file("TAVRINELOSTRA.HLP"), "<html>the station's own</html>");
    station().help();
    ASSERT_EQ(help.shown.size(), 1u);
    EXPECT_EQ(help.shown[0], home.file("TAVRINELOSTRA.HLP"));
    station().about();
    EXPECT_EQ(about.captions, std::vector<std::string>{"About Tavrinel-Ostra"});
    EXPECT_EQ(about.titles, std::vector<std::string>{"Tavrinel-Ostra"});
    // rfind with position 0 succeeds only at the very start, so this checks that the string begins
    // with "Version ".
    EXPECT_EQ(about.versions[0].rfind("Version ", 0), 0u);
}

TEST_F(Controls, ChoosingTheSelectedPortAgainKeepsItsCheckAndReopensIt) {
    station().load("");
    // Selecting the port already in use keeps its tick, opens it again and leaves the timer
    // running.
    station().SelectInterface(0);
    EXPECT_TRUE(window().comPorts[0].checked);
    EXPECT_EQ(port.openedPort(), 1);
    EXPECT_TRUE(timer.isActive());
}

} // namespace
} // namespace tavrinel
