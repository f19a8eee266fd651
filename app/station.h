#pragma once

#include "access/operator_password.h"
#include "access/password_prompts.h"
#include "app/automatic_run.h"
#include "app/command_line.h"
#include "app/connection_monitor.h"
#include "app/desktop.h"
#include "app/open_commands.h"
#include "app/presenter/connection_display.h"
#include "app/presenter/run_presenter.h"
#include "app/presenter/unlock_prompt.h"
#include "app/presenter/view.h"
#include "app/presenter/window_state.h"
#include "app/recent_files.h"
#include "app/run_recording.h"
#include "app/run_state.h"
#include "app/unattended_operator.h"
#include "app/window_controls.h"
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

// One station: the logic behind the main window. It owns the shared state of
// the run (start-up configuration, run-state, the box, the parameter image,
// the window's state) and runs every command of the operator to its end.
//
//   window toolkit ──commands──▶ Station ──▶ subsystems (link, paramfile, ...)
//        ▲                         │
//        └────── MainWindowState ◀─┘ (the window draws a copy)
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

    const MainWindowState& window() const { return m_window; }
    const RunState& run() const { return m_run; }
    // How the last Program or Verify run of the window ended.
    const std::optional<RunOutcome>& lastRun() const { return m_lastRun; }
    // How the unattended run ended, once it has.
    const std::optional<UnattendedOutcome>& unattendedOutcome() const {
        return m_automaticRun.outcome();
    }
    const BoxIdentity& box() const { return m_box; }
    const StartupConfig& config() const { return m_config; }
    // The record of the last run, as the recorder got it.
    const RunRecord& lastRecord() const { return m_recording.last(); }

    // The main window's load step; `commandLine` starts an unattended run.
    void Load(const std::string& commandLine);
    // The first activation of the window (the operator password).
    void Activate();
    // CheckConnectionTimer.
    void Tick();

    void Program();
    void Verify();
    void FileNew();
    void FileOpen();
    void OpenRecentFile(int index);
    void ChangePassword();
    void SelectInterface(int index);
    void SelectOption(int index);
    void CheckCompatibilityClicked(bool ticked);
    void SetClearHistory(bool ticked);
    void Help();
    void About();
    // The closing step; the window closes after it.
    void Close(int leftTwips, int topTwips, bool minimised);

private:
    // Probes the port an unattended run names, and no other.
    void ProbeRequestedPort(const CommandLineRequest& request);
    // The unattended run; the window stays when its lot dialog was cancelled.
    void RunAutomatically(const CommandLineRequest& request);
    // The production data a run read back from the box, in the window.
    void ShowBoxDataReadBack();

    StartupConfig m_config;
    Environment m_env;
    StationOperator m_person;
    RunState m_run;
    MainWindowState m_window;
    BoxIdentity m_box;
    ParameterFileState m_files;
    std::optional<BoxMeasurements> m_measurements; // as the window shows them
    std::optional<RunOutcome> m_lastRun;

    SerialLink m_link;
    FastLinkNotice m_fastLink;
    ConnectionDisplay m_display;
    UnlockPromptWithCursor m_unlockPrompt;
    BoxQueries m_queries;
    BoxUnlock m_unlock;
    HistoryClearing m_history;
    ParameterFiles m_parameterFiles;
    OperatorPassword m_password;
    LotDataDialog m_lotDialog;
    LotRecords m_lotRecords;
    WindowControls m_controls;
    RecentFiles m_recentFiles;
    WindowStartup m_startup;
    ConnectionMonitor m_monitor;
    RunPresenter m_presenter;
    OpenCommands m_open;
    ProgrammingSequence m_programming;
    RunRecording m_recording;
    AutomaticRun m_automaticRun;
};

} // namespace tavrinel
