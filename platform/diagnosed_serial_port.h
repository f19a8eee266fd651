#pragma once

#include "platform/serial_port.h"

#include <functional>
#include <memory>
#include <string>

namespace tavrinel {

// A serial port that can say why a COM port does not open. Everything else
// goes to the port it wraps; diagnose() looks at the device behind the COM
// number (DiagnosePort), only when asked, since that scans every process.
class DiagnosedSerialPort : public SerialPort {
public:
    using DeviceForCom = std::function<std::string(int comNumber)>;

    DiagnosedSerialPort(std::unique_ptr<SerialPort> port, DeviceForCom deviceForCom);

    bool open(int comNumber) override { return m_port->open(comNumber); }
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    PortPresence probe(int comNumber) override { return m_port->probe(comNumber); }
    bool write(const Bytes& frame) override { return m_port->write(frame); }
    bool takeReceived(Bytes& received) override { return m_port->takeReceived(received); }
    bool waitForReceived(int timeoutMs) override { return m_port->waitForReceived(timeoutMs); }
    void requestLowLatency() override { m_port->requestLowLatency(); }
    std::string latencyAdvice() const override { return m_port->latencyAdvice(); }

    std::string diagnose(int comNumber) override;

private:
    std::unique_ptr<SerialPort> m_port;
    DeviceForCom m_deviceForCom;
};

} // namespace tavrinel
