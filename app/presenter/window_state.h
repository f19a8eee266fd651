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

// Everything the main window shows, as the presenter draws it from a
// station's state. The window is a view of this state: it draws a copy and
// sends the operator's commands back. The window (ui/) maps each field to its
// element; the element names of the window's design live there only.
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
                                        MenuItem{"", false}, MenuItem{"", false}}; // File menu
    bool fileBar2Visible = false;        // the separator after the recent files
    bool passwordMenuVisible = false;    // "Change password", with its separator
    std::array<MenuItem, 15> comPorts{}; // Interface menu, index = port - 1
    // Ports found present at start-up but held by another station.
    std::array<bool, 15> comPortBusy{};
    std::array<bool, 2> optionChecked{}; // Options menu: Program, Verify

    Button program;                       // the Program button
    Button verify{false, false};          // the Verify button, in Program's place
    Label status;                         // the status word of the last run
    int progress = 0;                     // the progress bar, 0..100
    std::string runFailure;               // why the last run did not succeed (UTF-8)
    std::array<StatusPanel, 3> statusBar; // connection, box type, COM port
    std::string statusBarToolTip;         // why the port does not open, and the fix
    std::string linkTiming;               // "Fast link" while it is on; empty: no panel
    std::string linkTimingToolTip;        // what it does, or what slows it
    Label controllerVersion;              // the controller-version label

    std::string path; // the directory of the file
    bool pathVisible = true;
    std::string file = "No file loaded"; // the file's name
    std::string checksum1 = "0";         // the XOR checksum
    std::string checksum2 = "0";         // the addition checksum

    // The two check boxes: the operator's choices, as the station keeps them.
    bool checkCompatibilityTicked = true;                         // "Check version compatibility"
    bool clearHistoryTicked = false;                              // "Clear History"
    Label versionCompatibility{"", colors::kNotConnected, false}; // the compatibility warning

    bool parameterFrameVisible = false;  // "Preprogrammed parameter"
    bool productionFrameVisible = false; // the production values
    std::array<Label, 5> parameter;      // 0 name, 1 date, 2 Vout, 3 Temp, 4 by
    std::array<bool, 7> labelVisible{true, true, true, true, true, true, true}; // their captions
    Label boxSerialNumber;
    Label boxOrderNumber;
    std::array<Label, 5> currentTestValues; // the motor-current test values

    bool operator==(const MainWindowState&) const = default;
};

} // namespace tavrinel
