#pragma once

#include "app/box_connection.h"
#include "app/command_line.h"
#include "app/connection_monitor.h"
#include "app/desktop.h"
#include "app/fast_link_notice.h"
#include "app/presenter/view.h"
#include "app/run_recording.h"
#include "app/station_state.h"
#include "app/unattended_outcome.h"
#include "config/startup_config.h"
#include "link/box_queries.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "platform/operator.h"
#include "programming/programming_sequence.h"
#include "records/lot_dialog.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavrinel {

// An unattended run as one line of a gang, which runs several lines at once
// from one command line. The gang reads the parameter file and asks for the
// lot data once, for all its lines.
struct GangLineRun {
    // Goes in front of the line's result line: "COM2: ".
    std::string resultPrefix;
    // The parameter file as the gang read it; nothing when it could not.
    std::optional<std::vector<std::uint8_t>> fileBytes;
    // The gang's lot when lot data are kept; not started when nobody entered
    // them ("No lot data").
    LotRecords lot;
};

// Whether an unattended run asks for the lot data: lot records are kept and,
// when the compatibility check runs, parallel programming is off.
bool LotDialogWanted(const StartupConfig& config, const UnattendedRequest& request);

// The unattended run of a line controller: one parameter file programmed into
// the box on one port, one line appended to result.txt, and the process ends
// with exit code 0 ("Success" or "Finished") or 100 (anything else).
class AutomaticRun {
public:
    struct Parts {
        const StartupConfig& config;
        StationState& state;
        SerialLink& link;
        BoxQueries& queries;
        BoxConnection& connection;
        ParameterFiles& parameterFiles;
        ConnectionMonitor& monitor;
        LotDataDialog& lotDialog;
        ProgrammingSequence& programming;
        View& view;
        ProcessControl& process;
        Operator& person; // an unattended run's messages go to the error stream
        RunRecording& recording;
        std::string programDirectory;
        // Where the cause of a port that does not open is written.
        std::ostream& errors;
        FastLinkNotice& fastLink;
    };

    explicit AutomaticRun(Parts parts);

    // Runs to the end, appends the result line and ends the process; true
    // then (the process control of a test returns). False when the operator
    // cancelled the lot-data dialog: no result line, and the window stays,
    // without the connection monitor.
    bool run(const CommandLineRequest& request);

    bool IsBoxConnected();

    // The next run is one line of a gang.
    void joinGang(GangLineRun line) { m_gangLine = std::move(line); }

    // How the last run ended (what its result line and exit code say).
    const std::optional<UnattendedOutcome>& outcome() const { return m_outcome; }

private:
    // Reads and shows the box's production data and measurements.
    void showBoxData(bool respectParallelMode);
    // The run up to its outcome; nothing when the lot dialog was abandoned.
    std::optional<UnattendedOutcome> execute(const UnattendedRequest& request);
    void recheckRequestedPort(const std::string& interface);
    void reportWhyPortDoesNotOpen(int comNumber);
    bool end(UnattendedOutcome outcome);

    // The lot of the run: the gang's, or the one the operator starts now.
    enum class LotStep {
        Ready,     // a lot is started, or none is kept
        NoLotData, // nobody gave one: "No lot data"
        Abandoned, // the operator cancelled: the window stays
    };
    LotStep takeLot(const UnattendedRequest& request);

    Parts m_parts;
    std::optional<UnattendedOutcome> m_outcome;
    std::optional<GangLineRun> m_gangLine;
};

} // namespace tavrinel
