#include "app/station.h"

#include "access/master_code.h"
#include "app/command_line.h"
#include "app/presenter/box_data_display.h"
#include "config/version.h"
#include "platform/com_ports.h"
#include "platform/host_name.h"
#include "platform/program_directory.h"

#include <utility>

namespace tavrinel {

namespace {
constexpr int kWindowHeightTwips = 7695;
constexpr int kAutomaticWindowHeightTwips = 4785;
constexpr const char* kHelpFileName = "TAVRINELOSTRA.HLP";
} // namespace

Station::Station(StartupConfig config, Environment environment)
    : m_config(std::move(config))
    , m_env(std::move(environment))
    , m_person(m_env.person, m_env.errors, m_config)
    , m_link(m_env.port, m_env.clock)
    , m_fastLink(m_config, m_env.port, m_window, m_env.errors)
    , m_display(m_window, m_config, m_box)
    , m_unlockPrompt(m_env.prompts, m_window)
    , m_queries(m_link, m_box, m_display)
    , m_unlock(m_link, m_config, m_unlockPrompt, m_person)
    , m_history(m_link, m_box, m_unlock)
    , m_parameterFiles(m_files, m_run.currentParameterFile, m_run.loginName, m_box, m_env.clock)
    , m_password(m_person, m_env.prompts, m_env.programDirectory,
                 ReadMasterCode(m_env.programDirectory))
    , m_lotDialog(m_env.prompts, m_person, m_env.clock, m_env.programDirectory)
    , m_controls(m_config, m_run, m_window)
    , m_recentFiles(m_run, m_window)
    , m_startup(m_run, m_window, m_env.settings, m_env.port, m_person, m_env.screen)
    , m_monitor({m_config, m_run, m_window, m_box, m_queries, m_display, m_measurements,
                 m_parameterFiles, m_files, m_env.port, m_env.monitorTimer, m_startup, m_fastLink})
    , m_presenter(m_window, m_env.view, m_config, [this] { ShowBoxDataReadBack(); })
    , m_open({m_config, m_run, m_window, m_box, m_files, m_parameterFiles, m_password, m_lotDialog,
              m_lotRecords, m_env.fileChooser, m_monitor, m_controls, m_recentFiles, m_person})
    , m_programming({m_config, m_run.currentParameterFile, m_box, m_files, m_link, m_presenter,
                     m_person, m_env.monitorTimer, m_unlock, m_history, m_parameterFiles, m_queries,
                     m_lotRecords, m_measurements, [this] { m_monitor.RunEnded(); }})
    , m_recording({m_config, m_run, m_box, m_files, m_parameterFiles, m_queries, m_lotRecords,
                   m_link, m_env.settings, m_person, m_env.recorder, HostName()})
    , m_automaticRun({m_config,
                      m_run,
                      m_window,
                      m_box,
                      m_files,
                      m_link,
                      m_queries,
                      m_display,
                      m_parameterFiles,
                      m_monitor,
                      m_controls,
                      m_open,
                      m_lotDialog,
                      m_lotRecords,
                      m_programming,
                      m_env.monitorTimer,
                      m_env.view,
                      m_env.process,
                      m_person,
                      m_recording,
                      m_env.programDirectory,
                      m_env.errors,
                      m_fastLink}) {
    m_window.heightTwips =
        m_config.automaticVariant() ? kAutomaticWindowHeightTwips : kWindowHeightTwips;
    m_link.setTiming(m_config.linkTiming);
    m_fastLink.Start();
}

void Station::Load(const std::string& commandLine) {
    // Started with a command line, nobody may be there to press OK, not even
    // on the screen warning that comes before the unattended run.
    m_person.setUnattended(!commandLine.empty());
    m_recording.announce();
    m_startup.CheckScreenResolution();
    m_window.busyCursor = true;
    m_monitor.forgetLastSeen();
    m_startup.RestoreWindowPosition();
    m_startup.RestoreRecentFiles();
    m_startup.RestoreComPort();

    if (m_config.noAcknowledge) {
        m_window.optionsMenuVisible = false;
        m_run.option = RunOption::Program;
    } else {
        m_run.option = m_startup.StoredOption();
    }
    m_controls.SelectOption(static_cast<int>(m_run.option) - 1);

    m_run.loginName = m_env.loginName;
    const std::optional<CommandLineRequest> request = ReadCommandLine(commandLine);
    // An unattended run touches only the line it was given: the other ports,
    // the stored one among them, may be other stations' lines.
    if (request)
        ProbeRequestedPort(*request);
    else
        m_startup.ProbeComPorts();
    m_display.ShowConnectionState(false);
    m_window.busyCursor = false;
    if (!request)
        m_monitor.OpenPort(m_run.comPort); // a missing port shows as "No connection"

    m_window.heightTwips =
        m_config.automaticVariant() ? kAutomaticWindowHeightTwips : kWindowHeightTwips;
    m_controls.FileNew();
    m_window.passwordMenuVisible = m_config.productionMode();
    m_recentFiles.UpdateRecentFilesMenu();
    m_box.controller.sub = kNoController;
    m_files.fileLoaded = false;
    m_files.loadFailed = false;
    m_window.file = "No file loaded";
    m_window.path.clear();
    m_window.status.text.clear();
    m_window.controllerVersion.text.clear();
    m_run.unattended = !commandLine.empty();

    if (request) {
        RunAutomatically(*request);
        return;
    }

    m_env.monitorTimer.start();
    m_run.passwordFileHandled = !m_config.productionMode();
    m_window.windowShown = true;
    m_env.view.refresh();
}

void Station::ProbeRequestedPort(const CommandLineRequest& request) {
    const auto* unattended = std::get_if<UnattendedRequest>(&request);
    if (!unattended)
        return;
    const double number = NumericPrefix(unattended->interface);
    if (number >= 1 && number <= kHighestComPort)
        m_startup.ProbeComPorts(static_cast<int>(number));
}

void Station::RunAutomatically(const CommandLineRequest& request) {
    if (const auto* unattended = std::get_if<UnattendedRequest>(&request);
        unattended && unattended->noVerify)
        m_config.noVerify = true;
    if (m_automaticRun.Run(request))
        return;
    // The lot-data dialog was cancelled: the window stays, without the
    // connection monitor and without the first-activation step.
    m_person.setUnattended(false);
    m_window.windowShown = true;
    m_env.view.refresh();
}

void Station::Activate() {
    if (m_run.passwordFileHandled)
        return;
    m_password.LoadAtFirstActivation(m_config, m_run.unattended);
    m_run.passwordFileHandled = true;
}

void Station::Tick() {
    m_monitor.Tick();
    m_env.view.refresh();
}

void Station::Program() {
    if (!m_window.program.enabled || !m_window.program.visible)
        return;
    m_recording.begin();
    m_lastRun = m_programming.ProgramCommand(m_window.clearHistoryTicked);
    m_recording.finish(*m_lastRun);
}

void Station::Verify() {
    if (!m_window.verify.enabled || !m_window.verify.visible)
        return;
    m_recording.begin();
    m_lastRun = m_programming.VerifyCommand();
    m_recording.finish(*m_lastRun);
}

void Station::FileNew() {
    m_controls.FileNew();
}

void Station::FileOpen() {
    if (m_window.fileMenuEnabled)
        m_open.FileOpen();
}

void Station::OpenRecentFile(int index) {
    if (m_window.fileMenuEnabled)
        m_open.OpenRecentFile(index);
}

void Station::ChangePassword() {
    if (m_window.fileMenuEnabled && m_window.passwordMenuVisible)
        m_password.ShowChangePassword();
}

void Station::SelectInterface(int index) {
    m_monitor.SelectInterface(index);
}

void Station::SelectOption(int index) {
    m_controls.SelectOption(index);
}

void Station::CheckCompatibilityClicked(bool ticked) {
    m_window.checkCompatibilityTicked = ticked;
    m_monitor.ShowFileCompatibility();
}

void Station::SetClearHistory(bool ticked) {
    m_window.clearHistoryTicked = ticked;
}

void Station::ShowBoxDataReadBack() {
    ShowPreprogrammedParameter(m_parameterFiles.DecodeParameterInfo(), m_queries.production(),
                               m_box.family, m_window);
}

void Station::Help() {
    // A station's own copy first; a build tree keeps the help beside the
    // executable, the installed program in the package's data directory.
    const std::vector<std::string> places =
        DataFilePlaces(m_env.programDirectory, ExecutableDirectory(), InstalledDataDirectory());
    if (const std::string file = FindInPlaces(kHelpFileName, places); !file.empty()) {
        m_env.help.showContents(file);
        return;
    }
    std::string text =
        std::string("The help file ") + kHelpFileName + " is in none of these directories:";
    for (const std::string& place : places)
        text += "\n" + place;
    m_person.showMessage(kApplicationTitle, text, MessageIcon::Information);
}

void Station::About() {
    const std::string title = m_controls.applicationTitle();
    m_env.about.showAbout("About " + title, title, VersionText());
}

void Station::Close(int leftTwips, int topTwips, bool minimised) {
    m_env.monitorTimer.stop();
    if (!minimised) {
        SettingsStore& settings = m_env.settings;
        settings.write(kSettingsSection, "MainLeft", std::to_string(leftTwips));
        settings.write(kSettingsSection, "MainTop", std::to_string(topTwips));
        for (int i = 0; i < 4; ++i)
            settings.write(kSettingsSection, "MRU" + std::to_string(i + 1), m_run.recentFiles[i]);
        settings.write(kSettingsSection, "COM", std::to_string(m_run.comPort));
        settings.write(kSettingsSection, "Option", std::to_string(static_cast<int>(m_run.option)));
    }
    m_env.help.quit();
}

} // namespace tavrinel
