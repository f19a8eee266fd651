/*
 * Watches the serial line on each timer tick: it asks the box for its version, clears a standing
 * result when a different box is attached, and only when the controller sub-version differs from
 * m_lastSeenSub runs the full sequence of sub-version query, Fenra production data and the
 * Program/Verify decision in CheckControllerVersion. forgetLastSeen resets m_lastSeenSub to
 * kNoController so the next tick treats the box as new. pauseForRun stops the timer during a run;
 * runDoneWithBox stores the result box and restarts the timer outside unattended runs.
 */
#include "app/connection_monitor.h"

#include "platform/com_ports.h"
#include "records/box_measurements.h"

namespace tavrinel {

ConnectionMonitor::ConnectionMonitor(const Parts& parts)
    : m_parts(parts) {}

bool ConnectionMonitor::isSupportedTmsTmbFirmware(std::int16_t sub) {
    // Example: 34 and 39 are rejected, 35 and 100 accepted.
    return (sub >= 35 && sub <= 38) || (sub >= 40 && sub <= 100);
}

void ConnectionMonitor::tick() {
    StationState& state = m_parts.state;
    if (!state.portTrouble.empty() && m_parts.port.isOpen())
        state.portTrouble.clear(); // the port reopened on its own
    // With parallel programming a tick stops here, so no version query or Program/Verify decision
    // is made.
    if (m_parts.config.parallelProgramming)
        return;
    m_parts.queries.AskVersion();
    // Runs before the sub-version comparison, so a swapped box with identical firmware still loses
    // the previous result.
    clearResultOfAnotherBox();
    // An unchanged sub-version ends the tick; only a change reaches the full sequence.
    if (state.box.controller.sub == m_lastSeenSub)
        return;
    m_lastSeenSub = state.box.controller.sub;
    if (state.box.typeCode != BoxType::None)
        m_parts.queries.AskSubVersion();
    if (state.box.isFenra() && !m_parts.config.automaticVariant())
        showBoxData();
    CheckControllerVersion();
}

void ConnectionMonitor::pauseForRun() {
    m_parts.timer.stop();
}

void ConnectionMonitor::runDoneWithBox() {
    forgetLastSeen();
    // Reading the serial number here lets later ticks tell a Fenra box apart from another with the
    // same firmware.
    m_parts.state.resultBox = currentBox(true);
    if (!m_parts.state.unattended)
        m_parts.timer.start();
}

ResultBox ConnectionMonitor::currentBox(bool readSerialNumber) {
    const BoxIdentity& box = m_parts.state.box;
    // The serial number stays empty unless asked for, so boxes other than Fenra compare by type
    // and firmware only.
    ResultBox current{box.typeCode, box.controller.main, box.controller.sub, std::nullopt};
    if (readSerialNumber && box.isFenra() && box.controller.sub != kNoController)
        current.serialNumber = m_parts.queries.readSerialNumberBytes();
    return current;
}

// The next operator must not read the previous box's "Success". A box
// exchanged between two ticks may answer with the same firmware, so while a
// result stands each tick also reads the serial number of a Fenra box; a
// box that is another one, or cannot be told apart (a failed read), clears
// the result and is shown as newly connected.
void ConnectionMonitor::clearResultOfAnotherBox() {
    StationState& state = m_parts.state;
    if (!state.resultBox)
        return;
    if (!state.resultStands()) {
        state.resultBox.reset();
        return;
    }
    // The serial number is read only when the stored result holds one, so both sides of the
    // comparison carry the same fields.
    if (currentBox(state.resultBox->serialNumber.has_value()) == *state.resultBox)
        return;
    state.resultBox.reset();
    state.resultShown = false;
    state.progress = 0;
    forgetLastSeen();
}

void ConnectionMonitor::showBoxData() {
    StationState& state = m_parts.state;
    m_parts.queries.ReadBoxProductionData(state.files.infoBlock());
    state.boxData = BoxDataRead(m_parts.queries, m_parts.parameterFiles, state.box);
    if (m_parts.config.measureBoxValues) {
        m_parts.queries.ReadMeasurementBlock();
        state.measurements = MeasurementsOf(state.box, m_parts.queries.measurements());
    }
}

void ConnectionMonitor::CheckControllerVersion() {
    StationState& state = m_parts.state;
    const ControllerVersion& version = state.box.controller;
    // This early return leaves runsAllowed, progress and the connection display as they were.
    if (!state.box.isFenra() && version.sub < 35) {
        // Said in the status bar only; the buttons keep their state.
        state.connection.unsupported = version;
        return;
    }
    m_parts.connection.ShowConnectionState(version.sub != kNoController);
    // Both runs are switched off first, so every later return leaves Program and Verify off.
    state.runsAllowed = {false, false};
    if (version.sub == kNoController)
        state.resultShown = false;
    state.progress = 0;
    state.fileNotCompatible = false;
    // A TMS-TMB controller outside the supported range, such as sub 39, keeps both runs off and
    // its version unchecked.
    if (!state.box.isFenra() && !isSupportedTmsTmbFirmware(version.sub))
        return;
    if (state.files.fileLoaded && showFileCompatibility())
        state.runsAllowed = {true, true};
    state.connection.checkedVersion = version;
}

void ConnectionMonitor::SelectInterface(int index) {
    // Index 0..kHighestComPort-1 maps to COM1 onwards; index 2 becomes COM3.
    if (index < 0 || index >= kHighestComPort)
        return;
    // The timer is stopped before the port closes so no tick reaches a closed port; tick() then
    // shows the new box at once.
    m_parts.timer.stop();
    m_parts.port.close();
    m_parts.state.comPort = index + 1;
    openPort(m_parts.state.comPort);
    tick();
    m_parts.timer.start();
}

bool ConnectionMonitor::openPort(int comNumber) {
    const bool opened = m_parts.port.open(comNumber);
    // A successful open clears any earlier diagnosis; a failed one stores the port's diagnosis
    // text.
    m_parts.state.portTrouble = opened ? std::string() : m_parts.port.diagnose(comNumber);
    if (opened)
        m_parts.fastLink.portOpened();
    return opened;
}

std::string InterfaceProblemText(InterfaceCheck check) {
    switch (check) {
    case InterfaceCheck::Usable:
        return "";
    case InterfaceCheck::NoneSelected:
        return "No interface selected";
    case InterfaceCheck::OutOfRange:
        return "Selected interface not available";
    case InterfaceCheck::NotFound:
        return "Selectedinterface not available"; // without the blank, as it always was
    }
    return "";
}

InterfaceCheck ConnectionMonitor::CheckCommandLineInterface(const std::string& cValue) {
    if (cValue.empty())
        return InterfaceCheck::NoneSelected;
    const double number = NumericPrefix(cValue);
    // Written negated so every number outside 1..kHighestComPort, e.g. 0 or 16, gives OutOfRange;
    // a fraction such as 3.5 is then truncated to COM3.
    if (!(number >= 1 && number <= kHighestComPort))
        return InterfaceCheck::OutOfRange;
    const int comNumber = static_cast<int>(number);
    if (!m_parts.state.lines[comNumber - 1].present)
        return InterfaceCheck::NotFound;
    // Only a usable value changes the station's port.
    m_parts.state.comPort = comNumber;
    return InterfaceCheck::Usable;
}

bool ConnectionMonitor::showFileCompatibility() {
    return ApplyCompatibility(m_parts.parameterFiles.CheckFileCompatibility(), m_parts.state);
}

bool ApplyCompatibility(const Compatibility& compatibility, StationState& state) {
    // Without a stated requirement the file counts as compatible and runsAllowed is left
    // untouched.
    if (!compatibility.requirementStated) {
        state.fileNotCompatible = false;
        return true;
    }
    const bool controllerKnown = state.box.controller.sub != kNoController;
    // Example: controller present, check unticked, file incompatible: both runs allowed, the
    // warning still set, and false returned.
    const bool allowed = controllerKnown && (!state.checkCompatibility || compatibility.compatible);
    state.runsAllowed = {allowed, allowed};
    state.fileNotCompatible = !compatibility.compatible;
    return compatibility.compatible;
}

} // namespace tavrinel
