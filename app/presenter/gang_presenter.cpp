/*
 * Builds the view state of a gang: one tile per line from that line's StationState, then the gang
 * window from the gang state and all the tiles. PresentTile reuses the single-window presenters
 * ShowConnection, RunStatus and RunFailureLine, so a tile uses the same words as the main window.
 * It takes the Program and Verify readiness from LineReadiness. PresentGangWindow takes the
 * finished tiles by value, reads them to enable the all-line buttons and count outcomes, and moves
 * them into the window.
 */
#include "app/presenter/gang_presenter.h"

#include "app/gang_line.h"
#include "app/presenter/connection_display.h"
#include "app/presenter/run_presenter.h"
#include "app/presenter/window_presenter.h"
#include "paramfile/file_path.h"

#include <cstdio>
#include <map>

namespace tavrinel {

namespace {

std::string FirmwareText(const ControllerVersion& version) {
    return std::to_string(version.main) + "." + std::to_string(version.sub) + "." +
           std::to_string(version.third);
}

std::string ClockText(const DateTime& when) {
    char text[16];
    // snprintf truncates to the 16 bytes, so fields wider than two digits cannot run past the
    // buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
    return text;
}

// "Last run 14:03:22, 58 s".
std::string LastRunText(const LastRun& run) {
    return "Last run " + ClockText(run.ended) + ", " +
           std::to_string((run.durationMs + 500) / 1000) + " s";
}

// The box as the station last found it on the line.
void ShowBox(const StartupConfig& config, const StationState& state, TileState& tile) {
    // A throwaway window lets the tile take the lamp and the first panel's text from
    // ShowConnection without repeating its rules.
    MainWindowState window;
    ShowConnection(config, state, window);
    tile.lamp = window.statusBar[0].lamp;
    tile.connection = window.statusBar[0].text;
    // An unconnected tile keeps its box fields empty.
    if (state.connection.status != Connection::Connected)
        return;
    const BoxIdentity& box = state.connection.box;
    tile.boxType = box.typeName;
    tile.family = box.isFenra() ? "Fenra" : "TMS";
    tile.firmware = FirmwareText(box.controller);
    // The serial number is shown only for Fenra data, as in the main window.
    if (state.boxData && state.boxData->family == BoxFamily::Fenra)
        tile.serialNumber = state.boxData->production.serialNumber;
}

// A tile says something in its large word even when no run stands: whether
// the box is there and ready, so a rack can be read from a distance.
Label IdleWord(const StationState& state, const Readiness& ready) {
    if (state.connection.status != Connection::Connected)
        return {"No connection", kQuietWord};
    // A connected box that is not ready gets no word; its reason goes into the tile's detail.
    return {ready.ready ? "Ready" : "", kQuietWord};
}

} // namespace

TileState PresentTile(const StartupConfig& config, const StationState& state,
                      const std::string& port, const std::string& device) {
    TileState tile;
    tile.port = port;
    tile.device = device;
    ShowBox(config, state, tile);
    tile.progress = state.progress;
    tile.running = state.running();

    const Readiness program = LineReadiness(config, state, RunKind::Program);
    const Readiness verify = LineReadiness(config, state, RunKind::Verify);
    tile.program = {true, program.ready};
    // Verify is offered only without parallel programming, the same rule the gang window uses for
    // Verify all.
    tile.verify = {!config.parallelProgramming, verify.ready};

    tile.status = RunStatus(state);
    // A running tile with no status text stays blank. An idle tile's word follows the Program
    // readiness.
    if (tile.status.text.empty() && !tile.running)
        tile.status = IdleWord(state, program);
    // The detail line takes the first that applies: port trouble, then the run's failure line,
    // then the Program problem.
    if (!state.portTrouble.empty())
        tile.detail = state.portTrouble;
    else if (std::string outcome = RunFailureLine(state); !outcome.empty())
        tile.detail = outcome;
    else
        tile.detail = program.problem;
    if (state.lastRun)
        tile.lastRun = LastRunText(*state.lastRun);
    return tile;
}

GangWindowState PresentGangWindow(const StartupConfig& config, const GangState& gang,
                                  std::vector<TileState> tiles) {
    GangWindowState window;
    const std::string path = gang.file ? gang.file->path : kNoFileName;
    window.caption =
        "Gang programming - " + WindowCaption(path, config.applicationTitle(), gang.loginName);
    window.busyCursor = gang.busy;
    if (gang.file) {
        const FilePathTexts texts = PathLabelTexts(gang.file->path);
        window.file = texts.name;
        window.path = texts.directory;
        window.checksum1 = std::to_string(gang.file->checksums.xorSum);
        window.checksum2 = std::to_string(gang.file->checksums.sum % 256);
    }
    if (config.keepLotRecords && gang.lot.started())
        window.lot = "Lot " + gang.lot.lotNumber + ", " + gang.lot.productName;

    bool anyRunning = false;
    bool anyProgram = false;
    bool anyVerify = false;
    std::map<std::string, int> words;
    for (const TileState& tile : tiles) {
        anyRunning = anyRunning || tile.running;
        anyProgram = anyProgram || tile.program.enabled;
        anyVerify = anyVerify || tile.verify.enabled;
        // A running tile is counted only as running, whatever status text it still has. Statuses
        // other than the three listed are not counted.
        if (tile.running)
            ++words["running"];
        else if (tile.status.text == "Success" || tile.status.text == "Failed" ||
                 tile.status.text == "Finished")
            ++words[tile.status.text];
    }
    // A busy or unattended gang disables every control here.
    const bool free = !gang.busy && !gang.unattended;
    window.openEnabled = free && !anyRunning;
    window.chooseLinesEnabled = free && !anyRunning;
    // Program all needs the gang's file and at least one tile whose Program button is enabled.
    window.programAll = {true, free && gang.file && anyProgram};
    window.verifyAll = {!config.parallelProgramming, free && gang.file && anyVerify};
    window.clearHistoryTicked = gang.clearHistory;
    if (config.linkTiming == LinkTiming::Fast)
        window.linkTiming = "Fast link";

    window.summary = std::to_string(tiles.size()) + (tiles.size() == 1 ? " line" : " lines");
    std::string counts;
    // The order is fixed and words with no tile are left out: three tiles, two Success and one
    // running, give "3 lines: 2 Success, 1 running".
    for (const char* word : {"Success", "Finished", "Failed", "running"})
        if (const auto found = words.find(word); found != words.end())
            counts += (counts.empty() ? ": " : ", ") + std::to_string(found->second) + " " + word;
    window.summary += counts;
    // Moved last, because the loop above still reads the tiles.
    window.tiles = std::move(tiles);
    return window;
}

} // namespace tavrinel
