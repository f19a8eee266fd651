#pragma once

#include "app/gang.h"
#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "config/startup_config.h"

#include <string>
#include <vector>

namespace tavrinel {

inline constexpr Rgb kQuietWord{128, 128, 128}; // a tile's word while nothing stands

// One tile of the gang window: one line and the box on it, drawn from the
// line's station state as the main window is.
struct TileState {
    std::string port;   // "COM3"
    std::string device; // what COM3 maps to
    Lamp lamp = Lamp::Red;
    std::string connection; // "Controllerversion 3.29.1", "No connection", ...
    std::string boxType;    // "FenraS-FenraB"
    std::string family;     // "Fenra" or "TMS"
    std::string firmware;   // "3.29.1"
    std::string serialNumber;
    int progress = 0;    // 0..100
    Label status;        // the large word: "Success", "Failed", "Finished", a step, ...
    std::string detail;  // why the box does not fit, why the run failed, the port's trouble (UTF-8)
    std::string lastRun; // "Last run 14:03:22, 58 s"
    Button program;
    Button verify;
    bool running = false;

    bool operator==(const TileState&) const = default;
};

// The tile of the line `port` ("COM3", as the gang names it) on `device`.
[[nodiscard]] TileState PresentTile(const StartupConfig& config, const StationState& state,
                                    const std::string& port, const std::string& device);

// The gang window: the file opened for every line, the lot, the commands for
// all lines, and a tile per line.
struct GangWindowState {
    std::string caption;
    bool busyCursor = false;
    std::string file = "No file loaded";
    std::string path;
    std::string checksum1 = "0"; // XOR
    std::string checksum2 = "0"; // the sum modulo 256
    std::string lot;             // "Lot 4711, Gearbox 7"; "" without one
    bool openEnabled = true;     // not while a line runs
    bool chooseLinesEnabled = true;
    Button programAll;
    Button verifyAll;
    bool clearHistoryTicked = false;
    std::string linkTiming; // "Fast link" while it is on
    std::string summary;    // "4 lines: 3 Success, 1 Failed"
    std::vector<TileState> tiles;

    bool operator==(const GangWindowState&) const = default;
};

[[nodiscard]] GangWindowState PresentGangWindow(const StartupConfig& config, const GangState& gang,
                                                std::vector<TileState> tiles);

} // namespace tavrinel
