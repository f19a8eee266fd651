#pragma once

#include "access/operator_password.h"
#include "access/password_prompts.h"
#include "app/automatic_run.h"
#include "app/box_connection.h"
#include "app/command_line.h"
#include "app/connection_monitor.h"
#include "app/desktop.h"
#include "app/gang_line.h"
#include "app/open_commands.h"
#include "app/presenter/view.h"
#include "app/presenter/window_state.h"
#include "app/run_recording.h"
#include "app/run_tracker.h"
#include "app/station_state.h"
#include "app/unattended_operator.h"
#include "app/unlock_prompt.h"
#include "app/window_startup.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"
#include "link/box_unlock.h"
#include "link/history_clearing.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"
#include "platform/timer.h"
#include "programming/programming_sequence.h"
#include "records/box_measurements.h"
#include "records/lot_dialog.h"
#include "records/lot_records.h"

#include <ostream>
#include <string>

namespace tavrinel {

// The dialogs that ask the operator for data.
class Prompts : public UnlockPasswordPrompt, public PasswordPrompts, public LotDataPrompt {};

// One station: the logic behind one line. It owns its configuration, its
// StationState and everything that works on them (link, queries, monitor,
// sequences, records), and runs every command of the operator to its end.
// Nothing is shared between stations: several may live in one process, each
// on its own port, monitor timer and link.
//
//   window toolkit ──commands──▶ Station ──▶ subsystems (link, paramfile, ...)
//        ▲                         │ changes
//        │                    StationState
//        └── MainWindowState ◀─────┘ drawn by the presenter, a copy at a time
class Station {
public:
    struct Environment {
        SerialPort& port;
        Clock& clock;
        SettingsStore& settings;
        Operator& person;
        View& view;
        PeriodicTimer& monitorTimer;
        Prompts& prompts;
        FileChooser& fileChooser;
        HelpViewer& help;
        AboutBox& about;
        ProcessControl& process;
        std::string programDirectory;
        std::string loginName;
        ScreenInfo screen;
        // Where the message boxes of an unattended run are written.
        std::ostream& errors;
        // Keeps the record of every run; none keeps nothing.
        RunRecorder* recorder = nullptr;
    };

    Station(StartupConfig config, Environment environment);

    // The main window as the presenter draws it from the station's state now.
    [[nodiscard]] MainWindowState window() const;
    const StationState& state() const { return m_state; }
    // How the last Program or Verify run ended.
    const std::optional<RunOutcome>& lastRun() const { return m_state.lastOutcome; }
    // How the unattended run ended, once it has.
    const std::optional<UnattendedOutcome>& unattendedOutcome() const {
        return m_automaticRun.outcome();
    }
    const BoxIdentity& box() const { return m_state.box; }
    const StartupConfig& config() const { return m_config; }
    // The record of the last run, as the recorder got it.
    const RunRecord& lastRecord() const { return m_recording.last(); }

    // The main window's load step; `commandLine` starts an unattended run.
    void load(const std::string& commandLine);

    // --- One line of a gang (several stations in one window) ---
    // The load step of a gang's line: the station works on COM `comNumber`
    // and looks at no other port; the per-user settings give only the port's
    // device. Its connection monitor starts.
    void loadLine(int comNumber);
    // The parameter file the gang opened for all its lines, and its lot.
    void useGangFile(const GangFile& file, const LotRecords& lot);
    // Starts a Program or Verify run when the line is ready for it (see
    // LineReadiness); otherwise nothing happens.
    void runInGang(RunKind kind);
    // An unattended run as one line of a gang; it ends by handing its exit
    // code to the process control, which lets the gang wait for the others.
    void runAsGangLine(const CommandLineRequest& request, GangLineRun line);

    // The gang window takes the lines over: the station lets go of its port
    // and its monitor pauses, until the station takes its line back.
    void standAside();
    void takeLineBack();
    // The first activation of the window (the operator password).
    void activate();
    // One tick of the connection monitor (once a second).
    void tick();

    void program();
    void verify();
    void fileNew();
    void fileOpen();
    void openRecentFile(int index);
    void changePassword();
    void SelectInterface(int index);
    void selectOption(int index);
    void checkCompatibilityClicked(bool ticked);
    void setClearHistory(bool ticked);
    void help();
    void about();
    // The closing step; the window closes after it.
    void close(int leftTwips, int topTwips, bool minimised);

private:
    // The load step, with the unattended run a command line asked for.
    void start(const std::optional<CommandLineRequest>& request);
    // What every load step resets: no file, no box identified yet.
    void clearForLoad();
    // Probes the port an unattended run names, and no other.
    void probeRequestedPort(const CommandLineRequest& request);
    // The unattended run; the window stays when its lot dialog was cancelled.
    void runAutomatically(const CommandLineRequest& request);

    StartupConfig m_config;
    Environment m_env;
    StationOperator m_person;
    StationState m_state;

    SerialLink m_link;
    FastLinkNotice m_fastLink;
    BoxConnection m_connection;
    UnlockPromptWhileBusy m_unlockPrompt;
    BoxQueries m_queries;
    BoxUnlock m_unlock;
    HistoryClearing m_history;
    ParameterFiles m_parameterFiles;
    OperatorPassword m_password;
    LotDataDialog m_lotDialog;
    WindowStartup m_startup;
    ConnectionMonitor m_monitor;
    RunTracker m_runTracker;
    OpenCommands m_open;
    ProgrammingSequence m_programming;
    RunRecording m_recording;
    AutomaticRun m_automaticRun;
};

} // namespace tavrinel
