#include "platform/qt/qt_serial_port.h"

#include "platform/com_ports.h"
#include "platform/line_latency.h"
#include "platform/serial_line.h"

#include <QSerialPort>

namespace tavrinel {

namespace {

constexpr int kWriteTimeoutMs = 1000;

} // namespace

QtSerialPort::QtSerialPort(DeviceForCom deviceForCom)
    : m_deviceForCom(std::move(deviceForCom))
    , m_port(std::make_unique<QSerialPort>()) {}

QtSerialPort::~QtSerialPort() {
    close();
}

bool QtSerialPort::open(int comNumber) {
    close();
    if (comNumber < 1 || comNumber > kHighestComPort)
        return false;
    m_comNumber = comNumber;
    m_wantOpen = true;
    return openDevice();
}

bool QtSerialPort::openDevice() {
    // The lock comes first: a device another station holds is not opened at
    // all, so its line is neither flushed nor reconfigured.
    if (m_lock.acquire(m_deviceForCom(m_comNumber)) != DeviceLock::Result::Locked) {
        m_failed = true;
        return false;
    }
    // Only a line is set up: settings written to the terminal a person works
    // at would stop a run in the background for good.
    if (!IsSerialLine(m_lock.descriptor())) {
        m_lock.release();
        m_failed = true;
        return false;
    }
    m_port->setPortName(QString::fromLocal8Bit(m_lock.device()));
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_lock.release();
        m_failed = true;
        return false;
    }
    const bool configured =
        m_port->setBaudRate(QSerialPort::Baud9600) && m_port->setDataBits(QSerialPort::Data8) &&
        m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        m_port->close();
        m_lock.release();
        m_failed = true;
        return false;
    }
    m_port->clear();
    m_failed = false;
    tuneLatency();
    return true;
}

void QtSerialPort::requestLowLatency() {
    m_lowLatency = true;
    if (m_port->isOpen())
        tuneLatency();
}

void QtSerialPort::tuneLatency() {
    m_latencyAdvice.clear();
    if (!m_lowLatency)
        return;
    const LineLatency latency =
        TuneLineLatency(static_cast<int>(m_port->handle()), m_lock.device());
    m_latencyAdvice = latency.advice;
}

bool QtSerialPort::waitForReceived(int timeoutMs) {
    if (!m_port->isOpen())
        return false;
    if (m_port->bytesAvailable() > 0 || m_port->waitForReadyRead(0))
        return true;
    if (timeoutMs <= 0)
        return false;
    return m_port->waitForReadyRead(timeoutMs);
}

void QtSerialPort::close() {
    m_wantOpen = false;
    m_failed = false;
    if (m_port->isOpen())
        m_port->close();
    m_lock.release();
}

PortPresence QtSerialPort::probe(int comNumber) {
    if (comNumber < 1 || comNumber > kHighestComPort)
        return PortPresence::Missing;
    // Only the lock is taken, for a moment: the device is not opened as a
    // serial port, so its line is neither flushed nor set.
    DeviceLock lock;
    switch (lock.acquire(m_deviceForCom(comNumber))) {
    case DeviceLock::Result::Locked:
        // A regular file, another device or the terminal of a session mapped
        // to a COM port is not there as a port.
        return IsSerialLine(lock.descriptor()) ? PortPresence::Free : PortPresence::Missing;
    case DeviceLock::Result::Busy:
        return PortPresence::Busy;
    case DeviceLock::Result::Missing:
    case DeviceLock::Result::Failed:
        break;
    }
    return PortPresence::Missing;
}

bool QtSerialPort::isOpen() const {
    return m_port->isOpen();
}

bool QtSerialPort::write(const Bytes& frame) {
    if (m_wantOpen && m_failed) {
        if (m_port->isOpen())
            m_port->close();
        m_lock.release();
        openDevice(); // the device may be back
    }
    if (!m_port->isOpen())
        return false;
    const auto size = static_cast<qint64>(frame.size());
    const qint64 written = m_port->write(reinterpret_cast<const char*>(frame.data()), size);
    bool ok = written == size;
    while (ok && m_port->bytesToWrite() > 0)
        ok = m_port->waitForBytesWritten(kWriteTimeoutMs);
    if (!ok || m_port->error() != QSerialPort::NoError) {
        m_port->clearError();
        m_failed = true;
        return false;
    }
    return true;
}

bool QtSerialPort::pullPendingBytes() {
    // Without an event loop the port reads the device only when asked. A
    // device that streams faster than this loop would keep it going, so it
    // stops once more has come than a take may hold.
    constexpr auto kLimit = static_cast<qint64>(kReceiveLimit);
    while (m_port->bytesAvailable() <= kLimit && m_port->waitForReadyRead(0)) {
    }
    return m_port->bytesAvailable() <= kLimit;
}

bool QtSerialPort::takeReceived(Bytes& received) {
    received.clear();
    if (!m_port->isOpen())
        return false;
    const bool withinLimit = pullPendingBytes();
    const QSerialPort::SerialPortError error = m_port->error();
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
        m_port->clearError();
        m_failed = true;
        return false;
    }
    m_port->clearError();
    if (!withinLimit) {
        // Dropped here and in the driver; the line is this station's own.
        m_port->clear(QSerialPort::Input);
        return false;
    }
    const qint64 count = m_port->bytesAvailable();
    received.resize(static_cast<std::size_t>(count));
    if (count > 0)
        m_port->read(reinterpret_cast<char*>(received.data()), count);
    return true;
}

} // namespace tavrinel
