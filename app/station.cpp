/*
 * Carries out every operator command of one station on its StationState. The constructor wires
 * each subsystem to the shared state, configuration and environment. A load step (start for the
 * main window, loadLine for a gang line) probes ports, resets the file and box, and then either
 * starts the monitor timer or hands over to the unattended run. program and verify wrap the
 * programming sequence in a run record; the file and option commands do nothing while a run goes.
 * close stops the timer and stores the window's settings.
 */
#include "app/station.h"

#include "access/master_code.h"
#include "app/command_line.h"
#include "app/presenter/window_presenter.h"
#include "config/version.h"
#include "platform/com_ports.h"
#include "platform/host_name.h"
#include "platform/program_directory.h"

#include <utility>

namespace tavrinel {

namespace {
// Looked for by name in each of the places help() gets from DataFilePlaces, in that order.
constexpr const char* kHelpFileName = "TAVRINELOSTRA.HLP";
} // namespace

// Members are built in their declaration order, and every subsystem here gets references only to
// members declared above it. Reordering the declarations in the class would hand out references to
// objects not yet constructed.
Station::Station(StartupConfig config, Environment environment)
    : m_config(std::move(config))
    , m_env(std::move(environment))
    , m_person(m_env.person, m_env.errors, m_config)
    , m_link(m_env.port, m_env.clock)
    , m_fastLink(m_config, m_env.port, m_state, m_env.errors)
    , m_connection(m_state, m_config)
    , m_unlockPrompt(m_env.prompts, m_state)
    , m_queries(m_link, m_state.box, m_connection)
    , m_unlock(m_link, m_config, m_unlockPrompt, m_person)
    , m_history(m_link, m_state.box, m_unlock)
    , m_parameterFiles(m_state.files, m_state.currentParameterFile, m_state.loginName, m_state.box,
                       m_env.clock)
    , m_password(m_person, m_env.prompts, m_env.programDirectory,
                 ReadMasterCode(m_env.programDirectory))
    , m_lotDialog(m_env.prompts, m_person, m_env.clock, m_env.programDirectory)
    , m_startup(m_state, m_config, m_env.settings, m_env.port, m_person, m_env.screen)
    , m_monitor({m_config, m_state, m_queries, m_connection, m_parameterFiles, m_env.port,
                 m_env.monitorTimer, m_fastLink})
    , m_runTracker(
          {m_state, m_config, m_env.view, m_monitor, m_queries, m_parameterFiles, m_env.clock})
    , m_open({m_config, m_state, m_parameterFiles, m_password, m_lotDialog, m_env.fileChooser,
              m_monitor, m_person})
    , m_programming({m_config, m_state.currentParameterFile, m_state.box, m_state.files, m_link,
                     m_runTracker, m_person, m_unlock, m_history, m_parameterFiles, m_queries,
                     m_state.lot, m_state.measurements})
    , m_recording({m_config, m_state, m_parameterFiles, m_queries, m_link, m_env.settings, m_person,
                   m_env.recorder, HostName()})
    , m_automaticRun({m_config, m_state, m_link, m_queries, m_connection, m_parameterFiles,
                      m_monitor, m_lotDialog, m_programming, m_env.view, m_env.process, m_person,
                      m_recording, m_env.programDirectory, m_env.errors, m_fastLink}) {
    // The link takes the configured timing before the fast link starts and before any query can
    // run.
    m_link.setTiming(m_config.linkTiming);
    m_fastLink.start();
}

MainWindowState Station::window() const {
    return PresentMainWindow(m_config, m_state);
}

void Station::load(const std::string& commandLine) {
    start(ReadCommandLine(commandLine));
}

void Station::start(const std::optional<CommandLineRequest>& request) {
    // Started with a command line, nobody may be there to press OK, not even
    // on the screen warning that comes before the unattended run.
    m_person.setUnattended(request.has_value());
    m_recording.announce();
    m_startup.checkScreenResolution();
    // Busy shows the hourglass only while the ports are probed and the connection label is set; it
    // is cleared before the monitor opens the port.
    m_state.busy = true;
    m_monitor.forgetLastSeen();
    m_startup.restoreWindowPosition();
    m_startup.restoreRecentFiles();
    m_startup.restoreComPort();
    // Parallel programming always programs.
    m_state.option = m_config.parallelProgramming ? RunOption::Program : m_startup.storedOption();

    m_state.loginName = m_env.loginName;
    // An unattended run touches only the line it was given: the other ports,
    // the stored one among them, may be other stations' lines.
    if (request)
        probeRequestedPort(*request);
    else
        m_startup.ProbeComPorts();
    m_connection.ShowConnectionState(false);
    m_state.busy = false;
    // Only a window run opens the line here; an unattended run leaves it to the automatic run.
    if (!request)
        m_monitor.openPort(m_state.comPort); // a missing port shows as "No connection"

    // Runs after probing, so the load step always ends with no file and an unidentified box,
    // whichever path it took.
    clearForLoad();
    m_state.unattended = request.has_value();

    // Returns before the monitor timer starts: an unattended run gets no ticks and shows a window
    // only if runAutomatically falls back to it.
    if (request) {
        runAutomatically(*request);
        return;
    }

    m_env.monitorTimer.start();
    // Outside production mode there is no operator password, so activate() finds it handled and
    // does nothing.
    m_state.passwordFileHandled = !m_config.productionMode;
    m_state.windowShown = true;
    m_env.view.refresh();
}

void Station::clearForLoad() {
    fileNew();
    // With no controller the box counts as not identified until the monitor checks it.
    m_state.box.controller.sub = kNoController;
    m_state.files.fileLoaded = false;
    m_state.files.loadFailed = false;
    m_state.resultShown = false;
    // The controller-version label stays empty until the first check.
    m_state.connection.status = Connection::NotChecked;
}

// Mirrors the window's load step, but the option is always Program and only COM comNumber is
// opened.
void Station::loadLine(int comNumber) {
    m_person.setUnattended(false);
    m_recording.announce();
    m_state.busy = true;
    m_monitor.forgetLastSeen();
    m_state.option = RunOption::Program;
    m_state.loginName = m_env.loginName;
    m_state.comPort = comNumber;
    // The other ports are the gang's other lines.
    m_startup.ProbeComPorts(comNumber);
    m_connection.ShowConnectionState(false);
    m_state.busy = false;
    m_monitor.openPort(comNumber);
    clearForLoad();
    m_state.unattended = false;
    m_env.monitorTimer.start();
    // The gang asks for the operator password once, for all its lines.
    m_state.passwordFileHandled = true;
    m_state.windowShown = true;
    m_env.view.refresh();
}

void Station::useGangFile(const GangFile& file, const LotRecords& lot) {
    // A gang file arriving mid-run is dropped, not queued.
    if (m_state.running())
        return;
    m_state.lot = lot;
    // As with a file opened in the window: the last result was not earned with it.
    m_state.forgetResult();
    m_open.useOpenedFile(file.path, file.snapshot, file.checksums);
    m_env.view.refresh();
}

void Station::runInGang(RunKind kind) {
    // Both checks come first; program() and verify() check runsAllowed and the option again after
    // selectOption.
    if (m_state.running() || !LineReadiness(m_config, m_state, kind).ready)
        return;
    if (kind == RunKind::Program) {
        // Index 0 becomes RunOption::Program and index 1 becomes Verify (index + 1).
        selectOption(0);
        program();
    } else {
        selectOption(1);
        verify();
    }
}

void Station::runAsGangLine(const CommandLineRequest& request, GangLineRun line) {
    // The gang line must be joined before start reaches runAutomatically, which uses it.
    m_automaticRun.joinGang(std::move(line));
    start(request);
}

void Station::standAside() {
    m_env.monitorTimer.stop();
    m_env.port.close();
}

void Station::takeLineBack() {
    // As choosing the port again in the Interface menu: opened, checked at
    // once, and the monitor runs again.
    m_monitor.SelectInterface(m_state.comPort - 1);
    m_env.view.refresh();
}

void Station::probeRequestedPort(const CommandLineRequest& request) {
    const auto* unattended = std::get_if<UnattendedRequest>(&request);
    if (!unattended)
        return;
    // Only an interface whose numeric prefix lies in 1..kHighestComPort is probed; for example 16
    // probes nothing, and the load step goes on with no port probed.
    const double number = NumericPrefix(unattended->interface);
    if (number >= 1 && number <= kHighestComPort)
        m_startup.ProbeComPorts(static_cast<int>(number));
}

void Station::runAutomatically(const CommandLineRequest& request) {
    if (const auto* unattended = std::get_if<UnattendedRequest>(&request);
        unattended && unattended->noVerify)
        m_config.noVerify = true;
    if (m_automaticRun.run(request))
        return;
    // The lot-data dialog was cancelled: the window stays, without the
    // connection monitor and without the first-activation step.
    m_person.setUnattended(false);
    m_state.windowShown = true;
    m_env.view.refresh();
}

void Station::activate() {
    // Runs once per station; every later activation returns here.
    if (m_state.passwordFileHandled)
        return;
    m_password.loadAtFirstActivation(m_config, m_state.unattended);
    m_state.passwordFileHandled = true;
}

void Station::tick() {
    m_monitor.tick();
    m_env.view.refresh();
}

void Station::program() {
    // Both the pressed button and the selected option must allow it; RunTracker::runStarting turns
    // the button off until the next tick sees the box again.
    if (!m_state.runsAllowed.program || m_state.option != RunOption::Program)
        return;
    // begin and finish bracket the sequence so the recorder gets exactly one record per run.
    m_recording.begin();
    const RunOutcome outcome = m_programming.ProgramCommand(m_state.clearHistory);
    m_recording.finish(outcome);
    // runStarting cleared lastRecord, and it is set again only here, after the whole run has
    // ended.
    m_state.lastRecord = m_recording.last();
}

void Station::verify() {
    if (!m_state.runsAllowed.verify || m_state.option != RunOption::Verify)
        return;
    m_recording.begin();
    const RunOutcome outcome = m_programming.VerifyCommand();
    m_recording.finish(outcome);
    m_state.lastRecord = m_recording.last();
}

void Station::fileNew() {
    m_state.currentParameterFile = kNoFileName;
    // The image stays loaded; the checksums shown go back to 0.
    m_state.checksums.reset();
    m_state.forgetResult();
}

void Station::fileOpen() {
    if (!m_state.running())
        m_open.fileOpen();
}

void Station::openRecentFile(int index) {
    if (!m_state.running())
        m_open.openRecentFile(index);
}

void Station::changePassword() {
    if (!m_state.running() && m_config.productionMode)
        m_password.showChangePassword();
}

void Station::SelectInterface(int index) {
    m_monitor.SelectInterface(index);
}

void Station::selectOption(int index) {
    // Any other index leaves the option and the result untouched.
    if (index != 0 && index != 1)
        return;
    const auto option = static_cast<RunOption>(index + 1);
    // Choosing the option already selected keeps the standing result; a different one forgets it.
    if (option != m_state.option)
        m_state.forgetResult();
    m_state.option = option;
}

void Station::checkCompatibilityClicked(bool ticked) {
    m_state.checkCompatibility = ticked;
    // The monitor redraws whether the loaded file fits the box under the new setting.
    m_monitor.showFileCompatibility();
}

void Station::setClearHistory(bool ticked) {
    m_state.clearHistory = ticked;
}

void Station::help() {
    // A station's own copy first; a build tree keeps the help beside the
    // executable, the installed program in the package's data directory.
    const std::vector<std::string> places =
        DataFilePlaces(m_env.programDirectory, ExecutableDirectory(), InstalledDataDirectory());
    if (const std::string file = FindInPlaces(kHelpFileName, places); !file.empty()) {
        m_env.help.showContents(file);
        return;
    }
    // The message lists every searched place, one per line, so the operator can see where to copy
    // the file.
    std::string text =
        std::string("The help file ") + kHelpFileName + " is in none of these directories:";
    for (const std::string& place : places)
        text += "\n" + place;
    m_person.showMessage(kApplicationTitle, text, MessageIcon::Information);
}

void Station::about() {
    const std::string title = m_config.applicationTitle();
    m_env.about.showAbout("About " + title, title, VersionText());
}

void Station::close(int leftTwips, int topTwips, bool minimised) {
    // Stopped first, so no monitor tick can run while the settings are written and help quits.
    m_env.monitorTimer.stop();
    // A minimised window's position is not kept, and neither are the recent files, port or option.
    if (!minimised) {
        SettingsStore& settings = m_env.settings;
        settings.write(kSettingsSection, "MainLeft", std::to_string(leftTwips));
        settings.write(kSettingsSection, "MainTop", std::to_string(topTwips));
        // MRU1..MRU4 take recentFiles[0..3], so an empty entry is stored as an empty string.
        for (int i = 0; i < 4; ++i)
            settings.write(kSettingsSection, "MRU" + std::to_string(i + 1), m_state.recentFiles[i]);
        settings.write(kSettingsSection, "COM", std::to_string(m_state.comPort));
        // The option is stored as its number: 1 for Program, 2 for Verify.
        settings.write(kSettingsSection, "Option",
                       std::to_string(static_cast<int>(m_state.option)));
    }
    m_env.help.quit();
}

} // namespace tavrinel
