#include "app/connection_monitor.h"

#include "app/presenter/box_data_display.h"
#include "app/presenter/file_display.h"
#include "platform/com_ports.h"
#include "records/box_measurements.h"

namespace tavrinel {

ConnectionMonitor::ConnectionMonitor(const Parts& parts)
    : m_parts(parts) {}

bool ConnectionMonitor::IsSupportedTmsTmbFirmware(std::int16_t sub) {
    return (sub >= 35 && sub <= 38) || (sub >= 40 && sub <= 100);
}

void ConnectionMonitor::Tick() {
    if (!m_parts.window.statusBarToolTip.empty() && m_parts.port.isOpen())
        m_parts.window.statusBarToolTip.clear(); // the port reopened on its own
    if (m_parts.config.parallelProgramming)
        return;
    m_parts.queries.AskVersion();
    ClearResultOfAnotherBox();
    if (m_parts.box.controller.sub == m_lastSeenSub)
        return;
    m_lastSeenSub = m_parts.box.controller.sub;
    if (m_parts.box.typeCode != BoxType::None)
        m_parts.queries.AskSubVersion();
    if (m_parts.box.isFenra() && !m_parts.config.automaticVariant())
        ShowBoxData();
    CheckControllerVersion();
}

void ConnectionMonitor::RunEnded() {
    forgetLastSeen();
    m_resultBox = CurrentBox(true);
}

ConnectionMonitor::ResultBox ConnectionMonitor::CurrentBox(bool readSerialNumber) {
    const BoxIdentity& box = m_parts.box;
    ResultBox current{box.typeCode, box.controller.main, box.controller.sub, std::nullopt};
    if (readSerialNumber && box.isFenra() && box.controller.sub != kNoController)
        current.serialNumber = m_parts.queries.ReadSerialNumberBytes();
    return current;
}

// The next operator must not read the previous box's "Success". A box
// exchanged between two ticks may answer with the same firmware, so while a
// result is shown each tick also reads the serial number of a Fenra box; a
// box that is another one, or cannot be told apart (a failed read), clears
// the result and is shown as newly connected.
void ConnectionMonitor::ClearResultOfAnotherBox() {
    if (!m_resultBox)
        return;
    if (m_parts.window.status.text.empty()) {
        m_resultBox.reset();
        return;
    }
    const ResultBox current = CurrentBox(m_resultBox->serialNumber.has_value());
    const bool sameBox = current.typeCode == m_resultBox->typeCode &&
                         current.main == m_resultBox->main && current.sub == m_resultBox->sub &&
                         current.serialNumber == m_resultBox->serialNumber;
    if (sameBox)
        return;
    m_resultBox.reset();
    m_parts.window.status.text.clear();
    m_parts.window.progress = 0;
    forgetLastSeen();
}

void ConnectionMonitor::ShowBoxData() {
    m_parts.queries.ReadBoxProductionData(m_parts.files.infoBlock());
    ShowPreprogrammedParameter(m_parts.parameterFiles.DecodeParameterInfo(),
                               m_parts.queries.production(), m_parts.box.family, m_parts.window);
    if (m_parts.config.measureBoxValues) {
        m_parts.queries.ReadMeasurementBlock();
        m_parts.measurements = MeasurementsOf(m_parts.box, m_parts.queries.measurements());
        ShowBoxMeasurements(m_parts.measurements, m_parts.window);
    } else {
        hideMeasuredValues();
    }
}

void ConnectionMonitor::hideMeasuredValues() {
    MainWindowState& window = m_parts.window;
    window.parameter[2].visible = false;
    window.parameter[3].visible = false;
    window.labelVisible.fill(false);
    window.boxSerialNumber.visible = false;
    window.boxOrderNumber.visible = false;
    for (Label& value : window.currentTestValues)
        value.visible = false;
}

void ConnectionMonitor::CheckControllerVersion() {
    MainWindowState& window = m_parts.window;
    const ControllerVersion& version = m_parts.box.controller;
    if (!m_parts.box.isFenra() && version.sub < 35) {
        window.statusBar[0].text =
            ConnectionDisplay::ControllerVersionText(version, false) + " is not supported!";
        return;
    }
    m_parts.display.ShowConnectionState(version.sub != kNoController);
    window.program.enabled = false;
    window.verify.enabled = false;
    if (version.sub == kNoController)
        window.status.text.clear();
    window.progress = 0;
    window.versionCompatibility.visible = false;
    if (!m_parts.box.isFenra() && !IsSupportedTmsTmbFirmware(version.sub))
        return;
    if (m_parts.files.fileLoaded && ShowFileCompatibility()) {
        window.program.enabled = true;
        window.verify.enabled = true;
    }
    // The automatic variant and AppType 1 show the third number as SubVersion does.
    const std::string text =
        ConnectionDisplay::ControllerVersionText(version, m_parts.display.showsThirdNumber());
    window.statusBar[0].text = text;
    window.controllerVersion.text = text;
}

void ConnectionMonitor::SelectInterface(int index) {
    if (index < 0 || index >= kHighestComPort)
        return;
    m_parts.timer.stop();
    m_parts.port.close();
    m_parts.window.comPorts[index].checked = true;
    if (index != m_parts.run.comPort - 1)
        m_parts.window.comPorts[m_parts.run.comPort - 1].checked = false;
    m_parts.run.comPort = index + 1;
    m_parts.startup.ShowComPort(m_parts.run.comPort);
    OpenPort(m_parts.run.comPort);
    Tick();
    m_parts.timer.start();
}

bool ConnectionMonitor::OpenPort(int comNumber) {
    const bool opened = m_parts.port.open(comNumber);
    m_parts.window.statusBarToolTip = opened ? std::string() : m_parts.port.diagnose(comNumber);
    if (opened)
        m_parts.fastLink.PortOpened();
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
    if (!(number >= 1 && number <= kHighestComPort))
        return InterfaceCheck::OutOfRange;
    const int comNumber = static_cast<int>(number);
    if (!m_parts.window.comPorts[comNumber - 1].enabled)
        return InterfaceCheck::NotFound;
    m_parts.run.comPort = comNumber;
    return InterfaceCheck::Usable;
}

bool ConnectionMonitor::ShowFileCompatibility() {
    return ShowCompatibility(m_parts.parameterFiles.CheckFileCompatibility(),
                             m_parts.box.controller.sub != kNoController, m_parts.window);
}

} // namespace tavrinel
