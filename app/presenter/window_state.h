#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrinel {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

namespace colors {
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kStatusFailed{240, 16, 16};
inline constexpr Rgb kStatusSuccess{32, 192, 32};
inline constexpr Rgb kStatusVerifying{32, 32, 240};
inline constexpr Rgb kStatusClearing{0, 192, 192};
inline constexpr Rgb kConnected{0, 128, 0};
inline constexpr Rgb kNotConnected{255, 0, 0};
} // namespace colors

struct Label {
    std::string text;
    Rgb color = colors::kBlack;
    bool visible = true;
    bool operator==(const Label&) const = default;
};

struct Button {
    bool visible = true;
    bool enabled = false;
    bool operator==(const Button&) const = default;
};

struct MenuItem {
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuItem&) const = default;
};

enum class Lamp { None, Green, Red };

struct StatusPanel {
    std::string text;
    Lamp lamp = Lamp::None;
    bool operator==(const StatusPanel&) const = default;
};

// Everything the main window shows, as the core decides it. The window is a
// view of this state: it draws a copy and sends the operator's commands back.
// Names follow the window's elements (lblStatus -> status, cmdProgram -> program).
struct MainWindowState {
    std::string caption;
    bool windowShown = false; // the window appears once the load step lets it
    int leftTwips = 1000;
    int topTwips = 1000;
    int heightTwips = 7695;
    bool busyCursor = false;

    // Menus and toolbar; the run lock disables the four menus and the toolbar.
    bool fileMenuEnabled = true;
    bool interfaceMenuEnabled = true;
    bool optionsMenuEnabled = true;
    bool helpMenuEnabled = true;
    bool toolbarEnabled = true;
    bool optionsMenuVisible = true;
    std::array<MenuItem, 4> recentFiles{MenuItem{"", false}, MenuItem{"", false},
                                        MenuItem{"", false}, MenuItem{"", false}}; // mnuFileMRU
    bool fileBar2Visible = false;
    bool passwordMenuVisible = false;    // mnuPassword with mnuFileBar3
    std::array<MenuItem, 15> comPorts{}; // mnuCOM, index = port - 1
    // Ports found present at start-up but held by another station.
    std::array<bool, 15> comPortBusy{};
    std::array<bool, 2> optionChecked{}; // mnuOptionSet

    Button program;                       // cmdProgram
    Button verify{false, false};          // cmdVerify, same place as cmdProgram
    Label status;                         // lblStatus
    int progress = 0;                     // ProgressBar1, 0..100
    std::array<StatusPanel, 3> statusBar; // sbStatusBar
    std::string statusBarToolTip;         // why the port does not open, and the fix
    std::string linkTiming;               // "Fast link" while it is on; empty: no panel
    std::string linkTimingToolTip;        // what it does, or what slows it
    Label controllerVersion;              // lblControllerversion

    std::string path; // lblPath
    bool pathVisible = true;
    std::string file = "No file loaded"; // lblFile
    std::string checksum1 = "0";         // lblChecksum1, XOR
    std::string checksum2 = "0";         // lblChecksum2, addition

    // The two check boxes belong to the operator; the core only reads them.
    bool checkCompatibilityTicked = true;                         // chkCheckCompatibility
    bool clearHistoryTicked = false;                              // chkClearHistory
    Label versionCompatibility{"", colors::kNotConnected, false}; // lblVersionCompatibility

    bool parameterFrameVisible = false;  // fParameterdaten
    bool productionFrameVisible = false; // fSteuerungsDaten
    std::array<Label, 5> parameter;      // lblParameter: 0 name, 1 date, 2 Vout, 3 Temp, 4 by
    std::array<bool, 7> labelVisible{true, true, true, true, true, true, true}; // lblLabel
    Label boxSerialNumber;                  // txtBoxSerialnumber
    Label boxOrderNumber;                   // txtBoxWerkauftragsnummer
    std::array<Label, 5> currentTestValues; // txtCurrentTestValues

    bool operator==(const MainWindowState&) const = default;
};

} // namespace tavrinel
