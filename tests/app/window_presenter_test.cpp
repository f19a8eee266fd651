// The presenter's table: what the main window shows for each station state.
// The window is drawn from the state alone, so each row sets a state and
// reads the window.
#include "app/presenter/window_presenter.h"
#include "tests/support/case_name.h"

#include <functional>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// One row of the table. arrange edits the starting config and state, and expect checks the window
// presented from them.
struct DrawCase {
    const char* name;
    std::function<void(StartupConfig&, StationState&)> arrange;
    std::function<void(const MainWindowState&)> expect;
};

class DrawWindow : public ::testing::TestWithParam<DrawCase> {};

// Each row starts from a non-production config and the operator "operator1". Rows change only what
// they need, so anything a row does not set shows the presenter's defaults.
TEST_P(DrawWindow, FromTheStationState) {
    StartupConfig config;
    config.productionMode = false;
    StationState state;
    state.loginName = "operator1";
    GetParam().arrange(config, state);
    // PresentMainWindow gets the config and state directly, so each row checks the presenter
    // alone, without a Station.
    GetParam().expect(PresentMainWindow(config, state));
}

// The family is Tms only for BoxType::TmsTmb and Fenra for every other type. The three version
// numbers are narrowed to int16_t, and the third defaults to 0.
BoxIdentity Identified(BoxType type, const char* name, int main, int sub, int third = 0) {
    BoxIdentity box;
    box.typeCode = type;
    box.family = type == BoxType::TmsTmb ? BoxFamily::Tms : BoxFamily::Fenra;
    box.typeName = name;
    box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub),
                      static_cast<std::int16_t>(third)};
    return box;
}

// Sets both the state's box and a Connected status naming the same box, so rows cannot end up with
// the two disagreeing.
void Connect(StationState& state, const BoxIdentity& box) {
    state.box = box;
    state.connection = {Connection::Connected, box, std::nullopt, std::nullopt, true};
}

ProductionData SomeProduction() {
    ProductionData data;
    data.orderNumber = "12345";
    data.serialNumber = "123456";
    // Five test values, matched one for one against the five current test value labels in the
    // Fenra row.
    data.testValues = {"1", "22", "133", "0", "255"};
    return data;
}

// The outcome kind is always Program; only the result differs between rows.
RunOutcome Outcome(RunResult result) {
    return {RunKind::Program, result};
}

using Config = StartupConfig;
using State = StationState;
using Window = MainWindowState;

INSTANTIATE_TEST_SUITE_P(
    Rows, DrawWindow,
    ::testing::Values(
        // --- The window itself ---
        DrawCase{"caption names the file, the variant and the operator",
                 [](Config&, State& s) { s.currentParameterFile = "/data/params/unit1.rvd"; },
                 [](const Window& w) {
                     // Only the file name is taken from the full path, followed by the variant and
                     // the login name. 7695 is the height of the Ostra window.
                     EXPECT_EQ(w.caption, "unit1.rvd - VORMASTEC Tavrinel-Ostra for operator1");
                     EXPECT_EQ(w.heightTwips, 7695);
                 }},
        DrawCase{"automatic variant: its title and the lower window",
                 [](Config& c, State& s) {
                     // The empty login name leaves nothing after "for ".
                     c.appType = AppType::Automatic;
                     s.loginName = "";
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.caption, "Noname - VORMASTEC Tavrinel-Automatic for ");
                     EXPECT_EQ(w.heightTwips, 4785);
                 }},
        DrawCase{"placement and the load step's end",
                 [](Config&, State& s) {
                     // A top of 0 is shown as 0: the presenter draws the stored placement as it
                     // is, while centring happens when the station loads.
                     s.placement = {1500, 0};
                     s.windowShown = true;
                     s.busy = true;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.leftTwips, 1500);
                     EXPECT_EQ(w.topTwips, 0);
                     EXPECT_TRUE(w.windowShown);
                     EXPECT_TRUE(w.busyCursor);
                 }},
        // --- Menus ---
        DrawCase{"recent files: only used places, with the separator",
                 [](Config&, State& s) {
                     // Only the first of the four slots holds a path, so only the first item is
                     // visible, and that one path is enough to show the separator.
                     s.recentFiles = {"/data/a.rvd", "", "", ""};
                 },
                 [](const Window& w) {
                     EXPECT_TRUE(w.recentFiles[0].visible);
                     EXPECT_EQ(w.recentFiles[0].caption, "/data/a.rvd");
                     EXPECT_FALSE(w.recentFiles[1].visible);
                     EXPECT_TRUE(w.fileBar2Visible);
                 }},
        DrawCase{"no recent files: no separator", [](Config&, State&) {},
                 [](const Window& w) {
                     // With no recent files, no production mode and no parallel programming, the
                     // separator and the password item are hidden and the Options menu is shown.
                     EXPECT_FALSE(w.fileBar2Visible);
                     EXPECT_FALSE(w.passwordMenuVisible);
                     EXPECT_TRUE(w.optionsMenuVisible);
                 }},
        DrawCase{"production mode shows the password item",
                 [](Config& c, State&) { c.productionMode = true; },
                 [](const Window& w) { EXPECT_TRUE(w.passwordMenuVisible); }},
        DrawCase{"parallel programming has no Options menu",
                 [](Config& c, State&) { c.parallelProgramming = true; },
                 [](const Window& w) { EXPECT_FALSE(w.optionsMenuVisible); }},
        DrawCase{"the line in use is checked; lines not there are greyed, busy ones marked",
                 [](Config&, State& s) {
                     // comPort 3 means only comPorts[2] is ticked. lines and comPorts share the
                     // zero-based index, so lines[0] not present greys COM1, and lines[4] busy
                     // marks COM5.
                     s.comPort = 3;
                     s.lines[0].present = false;
                     s.lines[4].busy = true;
                 },
                 [](const Window& w) {
                     for (int i = 0; i < 15; ++i)
                         EXPECT_EQ(w.comPorts[i].checked, i == 2) << i;
                     EXPECT_FALSE(w.comPorts[0].enabled);
                     EXPECT_TRUE(w.comPorts[1].enabled);
                     EXPECT_TRUE(w.comPortBusy[4]);
                     EXPECT_EQ(w.statusBar[2].text, "COM3");
                 }},
        DrawCase{"option Verify shows Verify in Program's place",
                 [](Config&, State& s) {
                     s.option = RunOption::Verify;
                     // Verify is allowed here, so the Verify button that replaces Program is also
                     // enabled.
                     s.runsAllowed = {false, true};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.optionChecked, (std::array<bool, 2>{false, true}));
                     EXPECT_FALSE(w.program.visible);
                     EXPECT_TRUE(w.verify.visible);
                     EXPECT_TRUE(w.verify.enabled);
                 }},
        DrawCase{"the operator's ticks",
                 [](Config&, State& s) {
                     // The two ticks follow the state's flags directly, one off and one on, which
                     // shows neither has a fixed value.
                     s.checkCompatibility = false;
                     s.clearHistory = true;
                 },
                 [](const Window& w) {
                     EXPECT_FALSE(w.checkCompatibilityTicked);
                     EXPECT_TRUE(w.clearHistoryTicked);
                 }},
        // --- The status bar ---
        DrawCase{"why the port does not open", [](Config&, State& s) { s.portTrouble = "busy"; },
                 [](const Window& w) {
                     // The port's trouble text becomes the status bar's tool tip. Under the
                     // default Spec timing the link panel stays empty.
                     EXPECT_EQ(w.statusBarToolTip, "busy");
                     EXPECT_EQ(w.linkTiming, "") << "Spec timing: no panel";
                 }},
        DrawCase{"fast link", [](Config& c, State&) { c.linkTiming = LinkTiming::Fast; },
                 [](const Window& w) {
                     EXPECT_EQ(w.linkTiming, "Fast link");
                     // With no latency advice, the tool tip explains the setting and where it is
                     // set.
                     EXPECT_EQ(w.linkTimingToolTip, "Replies are taken as soon as they are "
                                                    "complete (LinkTiming=Fast in Version.ini)");
                 }},
        DrawCase{"fast link slowed by the adapter",
                 [](Config& c, State& s) {
                     c.linkTiming = LinkTiming::Fast;
                     // Any latency advice marks the panel as slowed and is quoted in the tool tip
                     // after "Fast link slowed: ".
                     s.latencyAdvice = "latency timer 16 ms";
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.linkTiming, "Fast link (slowed)");
                     EXPECT_EQ(w.linkTimingToolTip, "Fast link slowed: latency timer 16 ms");
                 }},
        // --- The connection ---
        DrawCase{"before the first check: red lamp, empty label", [](Config&, State&) {},
                 [](const Window& w) {
                     // Before any check the status bar already says "No connection", but the
                     // version label stays empty until the first check reports NotConnected.
                     EXPECT_EQ(w.statusBar[0].text, "No connection");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Red);
                     EXPECT_EQ(w.controllerVersion.text, "");
                     EXPECT_EQ(w.controllerVersion.color, colors::kNotConnected);
                 }},
        DrawCase{"not connected",
                 [](Config&, State& s) {
                     s.connection.status = Connection::NotConnected;
                     // Progress 0 together with NotConnected: the type panel is empty, both frames
                     // are hidden, and neither run button is enabled.
                     s.progress = 0;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "No connection");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Red);
                     EXPECT_EQ(w.controllerVersion.text, "No connection");
                     EXPECT_EQ(w.controllerVersion.color, colors::kNotConnected);
                     EXPECT_EQ(w.statusBar[1].text, "");
                     EXPECT_FALSE(w.parameterFrameVisible);
                     EXPECT_FALSE(w.productionFrameVisible);
                     EXPECT_FALSE(w.program.enabled);
                     EXPECT_FALSE(w.verify.enabled);
                 }},
        DrawCase{"parallel programming mode instead of a box",
                 [](Config& c, State& s) {
                     c.parallelProgramming = true;
                     // Parallel programming gives a green lamp and its own text even with no box
                     // connected, and the version label stays empty.
                     s.connection.status = Connection::NotConnected;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "Parallel Programming Mode");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Green);
                     EXPECT_EQ(w.controllerVersion.text, "");
                 }},
        DrawCase{"connected Fenra box: version, type and its frames",
                 [](Config&, State& s) {
                     // Version 1.42 with a third number of 3. By default only main.sub is shown.
                     Connect(s, Identified(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42, 3));
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "Controllerversion 1.42");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Green);
                     EXPECT_EQ(w.controllerVersion.text, "Controllerversion 1.42");
                     EXPECT_EQ(w.controllerVersion.color, colors::kConnected);
                     EXPECT_EQ(w.statusBar[1].text, "FenraS-FenraB");
                     EXPECT_TRUE(w.parameterFrameVisible);
                     EXPECT_TRUE(w.productionFrameVisible);
                 }},
        DrawCase{"SubVersion shows the third number",
                 [](Config& c, State& s) {
                     // SubVersion appends the third number: 1.42.3.
                     c.subVersion = true;
                     Connect(s, Identified(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42, 3));
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "Controllerversion 1.42.3");
                     EXPECT_EQ(w.controllerVersion.text, "Controllerversion 1.42.3");
                 }},
        DrawCase{
            "AppType 1 shows the third number",
            [](Config& c, State& s) {
                // AppType::NoUnlockDialog, the row's "AppType 1", also shows the third number
                // without SubVersion being set.
                c.appType = AppType::NoUnlockDialog;
                Connect(s, Identified(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42, 3));
            },
            [](const Window& w) { EXPECT_EQ(w.statusBar[0].text, "Controllerversion 1.42.3"); }},
        DrawCase{
            "the automatic variant shows the third number",
            [](Config& c, State& s) {
                c.appType = AppType::Automatic;
                Connect(s, Identified(BoxType::FenraSFenraB, "FenraS-FenraB", 1, 42, 3));
            },
            [](const Window& w) { EXPECT_EQ(w.statusBar[0].text, "Controllerversion 1.42.3"); }},
        DrawCase{"unsupported TMS-TMB firmware: only the panel says so",
                 [](Config&, State& s) {
                     // The unsupported version is named only in the status bar panel, with a red
                     // lamp, while the version label says "No connection".
                     s.connection.status = Connection::NotConnected;
                     s.connection.unsupported = ControllerVersion{1, 34, 0};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "Controllerversion 1.34 is not supported!");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Red);
                     EXPECT_EQ(w.controllerVersion.text, "No connection");
                 }},
        DrawCase{"the version the last full check showed",
                 [](Config&, State& s) {
                     s.connection.status = Connection::NotConnected;
                     // While not connected, the last fully checked version, 3.255, is still shown
                     // in both places, but with a red lamp and the not-connected colour.
                     s.connection.checkedVersion = ControllerVersion{3, 255, 0};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.statusBar[0].text, "Controllerversion 3.255");
                     EXPECT_EQ(w.statusBar[0].lamp, Lamp::Red);
                     EXPECT_EQ(w.controllerVersion.text, "Controllerversion 3.255");
                     EXPECT_EQ(w.controllerVersion.color, colors::kNotConnected);
                 }},
        // --- The parameter file ---
        DrawCase{"no file opened", [](Config&, State&) {},
                 [](const Window& w) {
                     // With no file opened, the name reads "No file loaded", the path is empty and
                     // both checksums show "0".
                     EXPECT_EQ(w.file, "No file loaded");
                     EXPECT_EQ(w.path, "");
                     EXPECT_EQ(w.checksum1, "0");
                     EXPECT_EQ(w.checksum2, "0");
                     EXPECT_FALSE(w.versionCompatibility.visible);
                 }},
        DrawCase{"the file opened: directory, name, XOR and the sum modulo 256",
                 [](Config&, State& s) {
                     s.openedFile = "/home/operator/files/unit.kpt";
                     // The path keeps its trailing slash and the name is what follows it. The
                     // first checksum is shown as given, and the second modulo 256, so 299 shows
                     // as 43.
                     s.checksums = ImageChecksums{203, 299};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.path, "/home/operator/files/");
                     EXPECT_EQ(w.file, "unit.kpt");
                     EXPECT_TRUE(w.pathVisible);
                     EXPECT_EQ(w.checksum1, "203");
                     EXPECT_EQ(w.checksum2, "43");
                 }},
        DrawCase{"a file not compatible with the controller",
                 [](Config&, State& s) { s.fileNotCompatible = true; },
                 [](const Window& w) {
                     EXPECT_TRUE(w.versionCompatibility.visible);
                     // The compatibility label is visible only when the file is flagged, and then
                     // gives this warning text.
                     EXPECT_EQ(w.versionCompatibility.text, "This file is not compatible!");
                 }},
        // --- The box's data ---
        DrawCase{"a Fenra box's stored data",
                 [](Config& c, State& s) {
                     c.measureBoxValues = true;
                     // Name, date and operator go to parameter[0], [1] and [4]. [2] and [3] hold
                     // the measurements, and with measureBoxValues set they are shown as well.
                     s.boxData = BoxData{
                         {"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(), BoxFamily::Fenra};
                     // 2520 is shown as "25.20", two decimals after dividing by 100, and 45 as
                     // whole degrees.
                     s.measurements = BoxMeasurements{2520, 45};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.parameter[0].text, "Pump 7.hxq");
                     EXPECT_EQ(w.parameter[1].text, "05.03.2026");
                     EXPECT_EQ(w.parameter[4].text, "meier");
                     EXPECT_EQ(w.boxSerialNumber.text, "123456");
                     EXPECT_EQ(w.boxOrderNumber.text, "12345");
                     const char* tests[] = {"1", "22", "133", "0", "255"};
                     for (int i = 0; i < 5; ++i)
                         EXPECT_EQ(w.currentTestValues[i].text, tests[i]) << i;
                     EXPECT_EQ(w.parameter[2].text, "25.20");
                     EXPECT_EQ(w.parameter[3].text, "45");
                     EXPECT_TRUE(w.labelVisible[0]);
                     EXPECT_TRUE(w.boxSerialNumber.visible);
                 }},
        DrawCase{"an invalid stored date shows none",
                 [](Config&, State& s) {
                     // An empty stored date is shown as empty.
                     s.boxData = BoxData{{"name", "", "op"}, SomeProduction(), BoxFamily::Fenra};
                 },
                 [](const Window& w) { EXPECT_EQ(w.parameter[1].text, ""); }},
        DrawCase{"a box that is not a Fenra box shows no stored data",
                 [](Config&, State& s) {
                     // The same data under the Tms family hide the name, date, operator, serial
                     // number, order number and test values, but the measurements are still shown.
                     s.boxData = BoxData{
                         {"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(), BoxFamily::Tms};
                     s.measurements = BoxMeasurements{2520, 45};
                 },
                 [](const Window& w) {
                     for (int index : {0, 1, 4})
                         EXPECT_EQ(w.parameter[index].text, "") << index;
                     EXPECT_EQ(w.boxSerialNumber.text, "");
                     EXPECT_EQ(w.boxOrderNumber.text, "");
                     for (const Label& value : w.currentTestValues)
                         EXPECT_EQ(value.text, "");
                     EXPECT_EQ(w.parameter[2].text, "25.20") << "the measurements stay";
                 }},
        DrawCase{"measured values: two decimals and whole degrees",
                 [](Config&, State& s) {
                     // 68 becomes "0.68": values under 100 still get a leading zero. 130 is shown
                     // unchanged.
                     s.measurements = BoxMeasurements{68, 130};
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.parameter[2].text, "0.68");
                     EXPECT_EQ(w.parameter[3].text, "130");
                 }},
        DrawCase{"nothing measured: both displays empty", [](Config&, State&) {},
                 [](const Window& w) {
                     // With no measurements in the state, both measurement labels are empty rather
                     // than "0".
                     EXPECT_EQ(w.parameter[2].text, "");
                     EXPECT_EQ(w.parameter[3].text, "");
                 }},
        DrawCase{"without measured values the production fields go once data were read",
                 [](Config& c, State& s) {
                     // Once box data are read with measureBoxValues off, the measurement labels,
                     // the labels, the serial and order numbers and the test values are hidden,
                     // while parameter[0] stays visible.
                     c.measureBoxValues = false;
                     s.boxData = BoxData{{}, SomeProduction(), BoxFamily::Fenra};
                 },
                 [](const Window& w) {
                     EXPECT_FALSE(w.parameter[2].visible);
                     EXPECT_FALSE(w.parameter[3].visible);
                     for (bool visible : w.labelVisible)
                         EXPECT_FALSE(visible);
                     EXPECT_FALSE(w.boxSerialNumber.visible);
                     EXPECT_FALSE(w.boxOrderNumber.visible);
                     EXPECT_FALSE(w.currentTestValues[4].visible);
                     EXPECT_TRUE(w.parameter[0].visible);
                 }},
        // --- Runs ---
        DrawCase{"a run locks the menus and the toolbar",
                 [](Config&, State& s) {
                     // A run with no step yet is enough to disable every menu and the toolbar.
                     s.run = RunInProgress{RunKind::Program, std::nullopt, false};
                 },
                 [](const Window& w) {
                     EXPECT_FALSE(w.fileMenuEnabled || w.interfaceMenuEnabled ||
                                  w.optionsMenuEnabled || w.helpMenuEnabled || w.toolbarEnabled);
                 }},
        DrawCase{"the step under way",
                 [](Config&, State& s) {
                     // Once a step is under way, the step's text and colour replace the previous
                     // result, and the progress value is passed through.
                     s.run = RunInProgress{RunKind::Program, RunStep::ClearingHistory, false};
                     s.lastOutcome = Outcome(RunResult::Success);
                     s.resultShown = true;
                     s.progress = 40;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.status.text, "Clearing History ...");
                     EXPECT_EQ(w.status.color, colors::kStatusClearing);
                     EXPECT_EQ(w.progress, 40);
                 }},
        DrawCase{"the previous result stays until the first step",
                 [](Config&, State& s) {
                     // With no step yet, the last outcome's word "Success" is still shown.
                     s.run = RunInProgress{RunKind::Verify, std::nullopt, false};
                     s.lastOutcome = Outcome(RunResult::Success);
                     s.resultShown = true;
                 },
                 [](const Window& w) { EXPECT_EQ(w.status.text, "Success"); }},
        DrawCase{"a settled outcome shows at once",
                 [](Config&, State& s) {
                     // The last field set to true means the outcome is shown at once, even with a
                     // step still named. VerifyFailed shows as "Failed".
                     s.run = RunInProgress{RunKind::Program, RunStep::VerifyingAfterProgram, true};
                     s.lastOutcome = Outcome(RunResult::VerifyFailed);
                     s.resultShown = true;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.status.text, "Failed");
                     EXPECT_EQ(w.status.color, colors::kStatusFailed);
                 }},
        DrawCase{"a result whose box has gone keeps its colour, not its word",
                 [](Config&, State& s) {
                     // With resultShown off and no run, the word is cleared but the result's
                     // colour stays, and the menus are enabled again.
                     s.lastOutcome = Outcome(RunResult::Success);
                     s.resultShown = false;
                 },
                 [](const Window& w) {
                     EXPECT_EQ(w.status.text, "");
                     EXPECT_EQ(w.status.color, colors::kStatusSuccess);
                     EXPECT_TRUE(w.fileMenuEnabled);
                 }}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
