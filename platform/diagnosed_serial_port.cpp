/*
 * Builds the message for a COM port that is not usable, from the device the mapping function names
 * and what DiagnosePort finds there.
 */
#include "platform/diagnosed_serial_port.h"

#include "platform/port_diagnosis.h"

namespace tavrinel {

DiagnosedSerialPort::DiagnosedSerialPort(std::unique_ptr<SerialPort> port,
                                         DeviceForCom deviceForCom)
    : m_port(std::move(port))
    , m_deviceForCom(std::move(deviceForCom)) {}

std::string DiagnosedSerialPort::diagnose(int comNumber) {
    const PortDiagnosis diagnosis = DiagnosePort(m_deviceForCom(comNumber));
    // An empty string means there is nothing to report.
    if (diagnosis.condition == PortCondition::Usable)
        return {};
    // For example: "COM3 (/dev/ttyUSB0): " followed by the described condition.
    return "COM" + std::to_string(comNumber) + " (" + diagnosis.device +
           "): " + DescribePortCondition(diagnosis);
}

} // namespace tavrinel
