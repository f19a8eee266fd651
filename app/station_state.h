#pragma once

#include "domain/box_identity.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_image.h"
#include "paramfile/parameter_info.h"
#include "platform/clock.h"
#include "platform/com_ports.h"
#include "programming/run_outcome.h"
#include "programming/run_progress.h"
#include "records/box_measurements.h"
#include "records/lot_records.h"
#include "records/run_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel {

inline constexpr const char* kNoFileName = "Noname";

// The two options of the Options menu.
enum class RunOption { Program = 1, Verify = 2 };

// One serial line (COM1..COM15) as the start-up probe found it.
struct LineState {
    bool present = true; // COM14 and COM15 are never probed and count as present
    bool busy = false;   // held by another station or process when probed
};

// What the station last decided about the box on its line.
enum class Connection {
    NotChecked,   // since the start: not connected, and no check has said so yet
    NotConnected, // no box, or one that answered wrongly
    Connected,
};

struct ConnectionState {
    Connection status = Connection::NotChecked;
    // The box as it was identified when it was found connected.
    BoxIdentity box;
    // A TMS-TMB firmware below 35 was found: the tool does not support it.
    std::optional<ControllerVersion> unsupported;
    // The controller version the last full check of the box showed.
    std::optional<ControllerVersion> checkedVersion;
    // The frames of a Fenra box's data are up: shown when a Fenra box is
    // found connected (not in the automatic variant), gone when none is.
    bool boxDataShown = false;
};

// What a Fenra box holds from production and from its last programming, as
// the station last read it for the operator.
struct BoxData {
    ParameterInfoTexts info; // who programmed which file when
    ProductionData production;
    BoxFamily family = BoxFamily::Tms; // of the box read; a Tms box shows nothing
};

// The box a run's result belongs to: the result stays only while this box is
// on the line.
struct ResultBox {
    BoxType typeCode = BoxType::None;
    std::int16_t main = 0;
    std::int16_t sub = kNoController;
    std::optional<std::array<std::uint8_t, 3>> serialNumber; // Fenra boxes only
    bool operator==(const ResultBox&) const = default;
};

// What the operator may start now.
struct RunsAllowed {
    bool program = false;
    bool verify = false;
};

// A Program or Verify run while it goes.
struct RunInProgress {
    RunKind kind = RunKind::Program;
    std::optional<RunStep> step; // the last step it announced
    bool settled = false;        // its outcome is decided (the last outcome holds it)
    std::int64_t startedMs = 0;  // on the clock's monotonic scale
};

// When the last Program or Verify run ended, and how long it took.
struct LastRun {
    DateTime ended;
    std::int64_t durationMs = 0;
};

// Where the window stands on the screen, in twips, as the settings keep it.
struct WindowPlacement {
    int leftTwips = 1000;
    int topTwips = 1000;
};

// Everything one station knows, as plain typed values: its line and the box
// on it, the parameter file, the runs, the operator's choices and the
// session. The station owns it and its commands change it; the window is
// drawn from it (app/presenter/) and nothing reads the window back.
struct StationState {
    // --- The line ---
    std::array<LineState, kHighestComPort> lines{};
    int comPort = 1;           // 1..15, the line in use
    std::string portTrouble;   // why the line in use does not open, and the fix
    std::string latencyAdvice; // what slows the fast link on this line

    // --- The box on the line ---
    BoxIdentity box; // as the link knows it now; every query updates it
    ConnectionState connection;
    std::optional<BoxData> boxData;
    // Its voltage and temperature as last measured; lot records keep them.
    std::optional<BoxMeasurements> measurements;

    // --- The parameter file ---
    std::string currentParameterFile = kNoFileName; // "Noname" after File New
    std::optional<std::string> openedFile;          // the file last opened
    std::optional<ImageChecksums> checksums;        // of the file last opened, until File New
    bool fileNotCompatible = false;                 // its trailer names another controller version
    // The parameter image, the snapshot of the file's bytes and their flags.
    ParameterFileState files;

    // --- Runs ---
    RunsAllowed runsAllowed;
    std::optional<RunInProgress> run;
    int progress = 0; // of the run, 0..100; back to 0 when the box is checked anew
    std::optional<RunOutcome> lastOutcome;
    // The last outcome still stands: for the box on the line, the file and
    // the option it was earned with.
    bool resultShown = false;
    std::optional<ResultBox> resultBox;
    std::optional<LastRun> lastRun;
    // The record of the last run of the window, once the run has ended.
    std::optional<RunRecord> lastRecord;

    // --- The operator's choices ---
    RunOption option = RunOption::Program;
    bool checkCompatibility = true;
    bool clearHistory = false;
    LotRecords lot;

    // --- The session ---
    std::string loginName;                  // at most 24 characters
    std::array<std::string, 4> recentFiles; // most recent first; "" = free
    bool unattended = false;                // started with a command line
    bool passwordFileHandled = false;
    bool busy = false; // the operator waits for the station (the hourglass)
    WindowPlacement placement;
    bool windowShown = false; // the window appears once the load step lets it

    bool running() const { return run.has_value(); }
    // The last run's result stands beside the box, file and option that
    // earned it: its status word, and why it did not succeed.
    bool resultStands() const { return resultShown && lastOutcome; }
    // Another file or option: no result has been earned with it yet.
    void forgetResult() { resultShown = false; }
};

} // namespace tavrinel
