#pragma once

#include "access/operator_password.h"
#include "app/automatic_run.h"
#include "app/desktop.h"
#include "app/gang_command_line.h"
#include "app/gang_line.h"
#include "app/station.h"
#include "app/unattended_operator.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "paramfile/parameter_files.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "platform/settings_store.h"
#include "records/lot_dialog.h"
#include "records/lot_records.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavrinel {

// The lines of a gang as the gang drives them. Each line is a whole station
// (its own port, link, monitor, state and records) that runs on its own: a
// call hands it a command and returns at once, and no line waits for another.
class GangLines {
public:
    virtual ~GangLines() = default;

    // The ticked lines changed: a line for each of these COM ports.
    virtual void setLines(const std::vector<int>& comNumbers) = 0;
    // The file opened for every line and its lot (also for lines added later).
    virtual void useFile(const std::shared_ptr<const GangFile>& file, const LotRecords& lot) = 0;
    // A run of `kind` on every line that is ready for it.
    virtual void startRuns(RunKind kind) = 0;
    virtual void setClearHistory(bool ticked) = 0;
    // The unattended run of the line at `index` of the command line; the line
    // hands its exit code to Gang::lineEnded when it is done.
    virtual void runUnattended(std::size_t index, const CommandLineRequest& request,
                               const GangLineRun& line) = 0;
};

// A COM port the operator may tick as a line of the gang, and its device.
struct LineChoice {
    int comNumber = 1;
    std::string device;
};

// The dialog that lets the operator tick the gang's lines.
class LinesPrompt {
public:
    virtual ~LinesPrompt() = default;
    // Shows `choices` with the lines of `ticked` ticked; the ticked COM ports
    // after OK, nothing after Cancel.
    virtual std::optional<std::vector<int>> askLines(const std::vector<LineChoice>& choices,
                                                     const std::vector<int>& ticked) = 0;
};

// What the gang itself holds; each line's state is its station's.
struct GangState {
    std::vector<int> lines;               // the ticked COM ports, ascending
    std::shared_ptr<const GangFile> file; // opened once for every line; none yet
    LotRecords lot;                       // with lot records: the gang's lot
    bool clearHistory = false;
    bool busy = false;       // the operator waits (a file is opened)
    bool unattended = false; // started with a command line
    std::string loginName;
};

// A rack of boxes programmed at once: what the lines share. One start-up
// configuration; one parameter file, opened once through the same gates as in
// the main window (the operator password, the lot dialog, the checks of a
// damaged file) and handed to every line as one snapshot with its checksums;
// one lot, whose record lines all lines number together. Program all and
// Verify all start every line that is ready; a line whose box does not fit
// the file says why on its own tile and is not started.
//
// Started with --gang and switches it runs every listed line unattended: the
// file is read and the lot asked for once, every line runs the single run's
// sequence with its port in front of its result line, and the process ends
// when the last line has, with 0 only when every line ended with 0.
class Gang {
public:
    struct Environment {
        Clock& clock;
        SettingsStore& settings;
        Operator& person;
        Prompts& prompts;
        FileChooser& fileChooser;
        LinesPrompt& linesPrompt;
        ProcessControl& process;
        GangLines& lines;
        std::string programDirectory;
        std::string loginName;
        // Where the message boxes of an unattended gang are written.
        std::ostream& errors;
    };

    Gang(StartupConfig config, Environment environment);

    const GangState& state() const { return m_state; }
    const StartupConfig& config() const { return m_config; }

    // The window's start: the ticked lines from the per-user settings, and
    // in production mode the operator password.
    void load();
    // The COM ports the operator may tick: those the per-user settings map
    // to a device ([Ports]), or every port when none is mapped.
    [[nodiscard]] std::vector<LineChoice> choosableLines() const;
    // The operator ticks the lines; the choice is remembered in the per-user
    // settings.
    void chooseLines();
    // File > Open for every line.
    void fileOpen();
    void programAll();
    void verifyAll();
    void setClearHistory(bool ticked);

    // The unattended gang of `request`, one line per interface.
    void runUnattended(const GangRequest& request);
    // A line of the unattended gang ended with `exitCode`; after the last one
    // the process ends.
    void lineEnded(std::size_t index, int exitCode);

private:
    void applyLines(std::vector<int> comNumbers);
    void startAll(RunKind kind);
    // The lot of the unattended gang; not started when nobody entered one.
    LotRecords askLotOnce(const UnattendedRequest& request,
                          const std::optional<std::vector<std::uint8_t>>& fileBytes);
    void reportLoadFailure(LoadResult why, const std::string& path);

    StartupConfig m_config;
    Environment m_env;
    StationOperator m_person;
    GangState m_state;
    // The gang's own reading of the file; the checksums depend on the file's
    // family, which the box of its kind has.
    ParameterFileState m_files;
    std::string m_currentFile = kNoFileName;
    BoxIdentity m_fileBox;
    ParameterFiles m_parameterFiles;
    OperatorPassword m_password;
    LotDataDialog m_lotDialog;
    std::vector<std::optional<int>> m_exitCodes; // of the unattended lines
};

} // namespace tavrinel
