#pragma once

#include "platform/device_lock.h"
#include "platform/serial_port.h"

#include <functional>
#include <memory>
#include <string>

class QSerialPort;

namespace tavrinel {

// The serial port on QSerialPort, used synchronously: 9600 baud, 8 data bits,
// no parity, one stop bit, no flow control. It must live and be used on one
// thread, which does not need to run an event loop.
//
// A device that disappears while open (a USB adapter pulled, a simulator
// stopped) fails its exchanges; the port then reopens the same device at the
// next write, so the box is found again once it is back.
//
// The device is held through a DeviceLock for as long as the port is open:
// a second station (or this one under another COM number) that maps a port
// to the same device, under any name, finds it busy.
class QtSerialPort : public SerialPort {
public:
    using DeviceForCom = std::function<std::string(int comNumber)>;

    explicit QtSerialPort(DeviceForCom deviceForCom);
    ~QtSerialPort() override;

    bool open(int comNumber) override;
    void close() override;
    bool isOpen() const override;
    PortPresence probe(int comNumber) override;
    bool write(const Bytes& frame) override;
    bool takeReceived(Bytes& received) override;
    bool waitForReceived(int timeoutMs) override;
    void requestLowLatency() override;
    std::string latencyAdvice() const override { return m_latencyAdvice; }

private:
    bool openDevice();
    void tuneLatency();
    bool pullPendingBytes(); // false when more waits than kReceiveLimit

    DeviceForCom m_deviceForCom;
    std::unique_ptr<QSerialPort> m_port;
    DeviceLock m_lock;
    int m_comNumber = 0;
    bool m_wantOpen = false;
    bool m_failed = false;
    bool m_lowLatency = false;
    std::string m_latencyAdvice;
};

} // namespace tavrinel
