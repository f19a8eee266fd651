#include "app/automatic_run.h"

#include "app/command_line.h"
#include "config/startup_config.h"
#include "config/version.h"
#include "platform/stop_request.h"
#include "records/result_file.h"

namespace tavrinel {

namespace {
constexpr int kIdentificationAttempts = 16;
constexpr int kIdentificationPauseMs = 100;
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 100;
// The start-up probe tries COM1..COM13 only.
constexpr int kProbedPorts = 13;
constexpr int kBusyPortChecks = 10;
constexpr int kBusyPortPauseMs = 100;
} // namespace

AutomaticRun::AutomaticRun(const Parts& parts)
    : m_parts(parts) {}

int AutomaticRun::ExitCodeFor(const std::string& lastMessage) {
    return (lastMessage == "Success" || lastMessage == "Finished") ? kExitSuccess : kExitFailure;
}

bool AutomaticRun::IsBoxConnected() {
    if (m_parts.config.noAcknowledge)
        return true;
    m_parts.queries.AskVersion();
    if (m_parts.box.typeCode != boxtype::kNone)
        m_parts.queries.AskSubVersion();
    const bool connected = m_parts.box.controller.sub != kNoController;
    m_parts.display.ShowConnectionState(connected);
    return connected;
}

bool AutomaticRun::Run() {
    RunState& run = m_parts.run;
    m_parts.monitorTimer.stop(); // off for the rest of the run

    if (run.commandLineError > 0)
        return End();
    RecheckRequestedPort();
    if (!m_parts.monitor.CheckCommandLineInterface(run.cValue)) {
        if (run.lastMessage == "Selectedinterface not available")
            ReportWhyPortDoesNotOpen(static_cast<int>(NumericPrefix(run.cValue)));
        return End();
    }
    if (m_parts.window.comPortBusy[run.comPort - 1]) {
        run.lastMessage = "Selected interface busy"; // another station programs on that line
        ReportWhyPortDoesNotOpen(run.comPort);
        return End();
    }

    SerialPort& port = m_parts.link.port();
    port.close();
    if (!port.open(run.comPort)) // a missing port shows as "No connection" below
        ReportWhyPortDoesNotOpen(run.comPort);

    if (!m_parts.parameterFiles.CheckFileFormat(run.pValue))
        return End();
    run.currentParameterFile = run.pValue;
    m_parts.files.fileLoaded = true;
    m_parts.open.ShowCurrentFilePath();
    m_parts.controls.SetWindowCaption(run.currentParameterFile);
    m_parts.controls.SelectOption(0);

    Clock& clock = m_parts.link.clock();
    for (int attempt = 0; attempt < kIdentificationAttempts; ++attempt) {
        clock.sleep(kIdentificationPauseMs);
        m_parts.link.PrepareBoxAndFlushData();
        clock.sleep(kIdentificationPauseMs);
        m_parts.queries.AskVersion();
        if (m_parts.box.identificationSucceeded)
            break;
        if (IsBoxConnected() && attempt >= 10)
            break;
    }

    if (m_parts.config.noAcknowledge) {
        OpenCommands::AssumeFenraSFenraB(m_parts.box);
        m_parts.window.program.enabled = true;
        m_parts.window.verify.enabled = false;
    }
    if (!IsBoxConnected()) {
        run.lastMessage = "No connection";
        return End();
    }
    if (!m_parts.parameterFiles.CheckFileMatchesBoxType())
        return End();

    const bool checkCompatibility = CompatibilityCheckRequested(run.vValue);
    if (checkCompatibility && !m_parts.parameterFiles.CheckFileCompatibility()) {
        run.lastMessage = "Controller version not compatible with parameter";
        return End();
    }
    m_parts.window.windowShown = true;
    m_parts.view.refresh();

    // Without the compatibility check the lot dialog and the production data
    // do not look at parallel programming mode.
    const bool parallelCounts = checkCompatibility;
    const bool lotWanted = (!parallelCounts || !m_parts.config.noAcknowledge) &&
                           m_parts.config.messdatenauswertung == 1;
    if (lotWanted && m_parts.lotDialog.Show(run.currentParameterFile, m_parts.lotRecords) != 1) {
        // Where nobody can answer, nobody would use the window either; a
        // signal that cancelled the dialog ends the run as well.
        if (m_parts.lotDialog.nobodyCanAnswer() || StopRequest::requested()) {
            run.lastMessage = "No lot data";
            return End();
        }
        return false; // abandoned: the window stays, the monitor stays off, no result line
    }
    ShowBoxData(parallelCounts);

    // The image from the bytes the format check read: the whole run works
    // from that one reading of the file.
    m_parts.parameterFiles.LoadSnapshot();
    m_parts.programming.ProgramCommand();
    run.lastMessage = m_parts.window.status.text;
    return End();
}

// Several stations may start on one PC at the same moment, and every one of
// them holds each port for a moment in its start-up probe: the requested port
// may have been found busy only because another station was probing it. It
// is tried again for a second before it counts as busy or not available.
void AutomaticRun::RecheckRequestedPort() {
    const double number = NumericPrefix(m_parts.run.cValue);
    if (!(number >= 1 && number <= kProbedPorts))
        return;
    const int comNumber = static_cast<int>(number);
    MenuItem& item = m_parts.window.comPorts[comNumber - 1];
    bool& busy = m_parts.window.comPortBusy[comNumber - 1];
    SerialPort& port = m_parts.link.port();
    for (int check = 0; check < kBusyPortChecks && (!item.enabled || busy); ++check) {
        m_parts.link.clock().sleep(kBusyPortPauseMs);
        const PortPresence presence = port.probe(comNumber);
        item.enabled = presence != PortPresence::Missing;
        busy = presence == PortPresence::Busy;
    }
}

// The result line keeps its fixed text; the line engineer reads the cause
// and its fix on standard error.
void AutomaticRun::ReportWhyPortDoesNotOpen(int comNumber) {
    const std::string cause = m_parts.link.port().diagnose(comNumber);
    if (!cause.empty())
        m_parts.errors << kProgramName << ": " << cause << std::endl;
}

void AutomaticRun::ShowBoxData(bool respectParallelMode) {
    if (m_parts.config.appType == 2 || !m_parts.box.isFenra())
        return;
    if (respectParallelMode && m_parts.config.noAcknowledge)
        return;
    m_parts.monitor.ShowBoxData();
}

bool AutomaticRun::End() {
    // A run stopped by a signal ends as failed and says so, unless the box
    // was already done.
    if (StopRequest::requested() && ExitCodeFor(m_parts.run.lastMessage) != kExitSuccess)
        m_parts.run.lastMessage = std::string("Stopped by ") + StopRequest::signalName();
    // A controller that finds no line, or a lot that lost its record, must
    // not take the run for a good one.
    const Appended appended =
        AppendResultLine(m_parts.run.lastMessage, m_parts.link.clock(), m_parts.programDirectory);
    if (!appended)
        m_parts.person.showMessage(kApplicationTitle,
                                   "Cannot write the result file " +
                                       ResultFilePath(m_parts.programDirectory) + ": " +
                                       appended.errorText(),
                                   MessageIcon::Critical);
    const bool recordsKept = appended && !m_parts.run.recordNotWritten;
    m_parts.process.exitProcess(recordsKept ? ExitCodeFor(m_parts.run.lastMessage) : kExitFailure);
    return true;
}

} // namespace tavrinel
