#include "app/automatic_run.h"

#include "app/command_line.h"
#include "app/open_commands.h"
#include "app/presenter/run_presenter.h"
#include "config/startup_config.h"
#include "config/version.h"
#include "platform/stop_request.h"
#include "records/result_file.h"

#include <utility>

namespace tavrinel {

namespace {
constexpr int kIdentificationAttempts = 16;
constexpr int kIdentificationPauseMs = 100;
// The start-up probe tries COM1..COM13 only.
constexpr int kProbedPorts = 13;
constexpr int kBusyPortChecks = 10;
constexpr int kBusyPortPauseMs = 100;
} // namespace

bool LotDialogWanted(const StartupConfig& config, const UnattendedRequest& request) {
    // Without the compatibility check the lot dialog does not look at
    // parallel programming mode.
    return (!request.checkCompatibility || !config.parallelProgramming) && config.keepLotRecords;
}

AutomaticRun::AutomaticRun(Parts parts)
    : m_parts(std::move(parts)) {}

bool AutomaticRun::IsBoxConnected() {
    if (m_parts.config.parallelProgramming)
        return true;
    m_parts.queries.AskVersion();
    if (m_parts.state.box.typeCode != BoxType::None)
        m_parts.queries.AskSubVersion();
    const bool connected = m_parts.state.box.controller.sub != kNoController;
    m_parts.connection.ShowConnectionState(connected);
    return connected;
}

bool AutomaticRun::run(const CommandLineRequest& request) {
    m_parts.monitor.pauseForRun(); // off for the rest of the run
    m_parts.recording.begin();
    if (const auto* error = std::get_if<CommandLineError>(&request))
        return end(UnattendedOutcome{UnattendedEnd::CommandLineError, error->message});
    std::optional<UnattendedOutcome> outcome = execute(std::get<UnattendedRequest>(request));
    if (!outcome)
        return false; // abandoned: the window stays, the monitor stays off, no result line
    return end(std::move(*outcome));
}

std::optional<UnattendedOutcome> AutomaticRun::execute(const UnattendedRequest& request) {
    const auto early = [](UnattendedEnd end, std::string message) {
        return UnattendedOutcome{end, std::move(message)};
    };
    StationState& state = m_parts.state;
    recheckRequestedPort(request.interface);
    if (const InterfaceCheck check = m_parts.monitor.CheckCommandLineInterface(request.interface);
        check != InterfaceCheck::Usable) {
        if (check == InterfaceCheck::NotFound)
            reportWhyPortDoesNotOpen(static_cast<int>(NumericPrefix(request.interface)));
        return early(UnattendedEnd::InterfaceNotUsable, InterfaceProblemText(check));
    }
    if (state.lines[state.comPort - 1].busy) {
        reportWhyPortDoesNotOpen(state.comPort); // another station programs on that line
        return early(UnattendedEnd::InterfaceBusy, "Selected interface busy");
    }

    SerialPort& port = m_parts.link.port();
    port.close();
    if (!port.open(state.comPort)) // a missing port shows as "No connection" below
        reportWhyPortDoesNotOpen(state.comPort);
    else
        m_parts.fastLink.portOpened();

    // A line of a gang checks the bytes the gang read for all its lines.
    if (FileCheck format = m_gangLine
                               ? m_parts.parameterFiles.CheckFileFormat(request.parameterFile,
                                                                        m_gangLine->fileBytes)
                               : m_parts.parameterFiles.CheckFileFormat(request.parameterFile);
        !format.passed())
        return early(UnattendedEnd::FileRefused, std::move(format.resultText));
    state.currentParameterFile = request.parameterFile;
    state.files.fileLoaded = true;
    state.openedFile = state.currentParameterFile;
    state.option = RunOption::Program;

    Clock& clock = m_parts.link.clock();
    for (int attempt = 0; attempt < kIdentificationAttempts; ++attempt) {
        clock.sleep(kIdentificationPauseMs);
        m_parts.link.PrepareBoxAndFlushData();
        clock.sleep(kIdentificationPauseMs);
        m_parts.queries.AskVersion();
        if (state.box.identificationSucceeded)
            break;
        if (IsBoxConnected() && attempt >= 10)
            break;
    }

    if (m_parts.config.parallelProgramming) {
        OpenCommands::assumeFenraSFenraB(state.box);
        state.runsAllowed = {true, false};
    }
    if (!IsBoxConnected())
        return early(UnattendedEnd::NoConnection, "No connection");
    if (FileCheck kind = m_parts.parameterFiles.CheckFileMatchesBoxType(); !kind.passed())
        return early(UnattendedEnd::WrongFileKind, std::move(kind.resultText));

    if (request.checkCompatibility && !m_parts.monitor.showFileCompatibility())
        return early(UnattendedEnd::NotCompatible,
                     "Controller version not compatible with parameter");
    state.windowShown = true;
    m_parts.view.refresh();

    // Without the compatibility check the production data do not look at
    // parallel programming mode.
    const bool parallelCounts = request.checkCompatibility;
    switch (takeLot(request)) {
    case LotStep::Ready:
        break;
    case LotStep::NoLotData:
        return early(UnattendedEnd::NoLotData, "No lot data");
    case LotStep::Abandoned:
        return std::nullopt;
    }
    showBoxData(parallelCounts);

    // The image from the bytes the format check read: the whole run works
    // from that one reading of the file.
    (void)m_parts.parameterFiles.loadSnapshot();
    UnattendedOutcome outcome;
    outcome.run = m_parts.programming.ProgramCommand(state.clearHistory);
    return outcome;
}

AutomaticRun::LotStep AutomaticRun::takeLot(const UnattendedRequest& request) {
    if (!LotDialogWanted(m_parts.config, request))
        return LotStep::Ready;
    StationState& state = m_parts.state;
    if (m_gangLine) {
        // The gang asked once for all its lines.
        if (!m_gangLine->lot.started())
            return LotStep::NoLotData;
        state.lot = m_gangLine->lot;
        return LotStep::Ready;
    }
    if (m_parts.lotDialog.show(state.currentParameterFile, state.lot) == LotChoice::Started)
        return LotStep::Ready;
    // Where nobody can answer, nobody would use the window either; a signal
    // that cancelled the dialog ends the run as well.
    if (m_parts.lotDialog.nobodyCanAnswer() || StopRequest::requested())
        return LotStep::NoLotData;
    return LotStep::Abandoned;
}

// Several stations may start on one PC at the same moment, and every one of
// them holds each port for a moment in its start-up probe: the requested port
// may have been found busy only because another station was probing it. It
// is tried again for a second before it counts as busy or not available.
void AutomaticRun::recheckRequestedPort(const std::string& interface) {
    const double number = NumericPrefix(interface);
    if (!(number >= 1 && number <= kProbedPorts))
        return;
    const int comNumber = static_cast<int>(number);
    LineState& line = m_parts.state.lines[comNumber - 1];
    SerialPort& port = m_parts.link.port();
    for (int check = 0; check < kBusyPortChecks && (!line.present || line.busy); ++check) {
        m_parts.link.clock().sleep(kBusyPortPauseMs);
        const PortPresence presence = port.probe(comNumber);
        line = {presence != PortPresence::Missing, presence == PortPresence::Busy};
    }
}

// The result line keeps its fixed text; the line engineer reads the cause
// and its fix on standard error.
void AutomaticRun::reportWhyPortDoesNotOpen(int comNumber) {
    const std::string cause = m_parts.link.port().diagnose(comNumber);
    if (!cause.empty())
        m_parts.errors << kProgramName << ": " << cause << std::endl;
}

void AutomaticRun::showBoxData(bool respectParallelMode) {
    if (m_parts.config.automaticVariant() || !m_parts.state.box.isFenra())
        return;
    if (respectParallelMode && m_parts.config.parallelProgramming)
        return;
    m_parts.monitor.showBoxData();
}

bool AutomaticRun::end(UnattendedOutcome outcome) {
    if (StopRequest::requested())
        outcome.stoppedBy = StopRequest::signalName();
    m_outcome = outcome;
    const UnattendedResult result = Present(outcome);
    // A controller that finds no line must not take the run for a good one.
    // A gang's line names its port in front; its record has the port apart.
    const std::string prefix = m_gangLine ? m_gangLine->resultPrefix : std::string();
    const Appended appended = AppendResultLine(prefix + result.resultLine, m_parts.link.clock(),
                                               m_parts.programDirectory);
    if (!appended)
        m_parts.person.showMessage(kApplicationTitle,
                                   "Cannot write the result file " +
                                       ResultFilePath(m_parts.programDirectory) + ": " +
                                       appended.errorText(),
                                   MessageIcon::Critical);
    // The record carries the result line as the controller finds it in
    // result.txt; a run whose record is lost ends as one whose line is.
    const bool recorded = m_parts.recording.finish(outcome, result.resultLine);
    m_parts.process.exitProcess(appended && recorded ? result.exitCode : kExitFailure);
    return true;
}

} // namespace tavrinel
