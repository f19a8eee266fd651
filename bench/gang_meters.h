#pragma once

#include "platform/com_ports.h"
#include "platform/serial_port.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace tavrinel {

class GangWindow;

// CPU time of the calling thread, and of the whole process, in ms.
double ThreadCpuMs();
double ProcessCpuMs();

// "VmRSS:" or "VmHWM:" (the peak) of this process, in KiB.
long MemoryKiB(const char* field);

// What each line's port saw, by COM number: the CPU time of the line's
// thread at its first and last write since `restart`, and how often its
// monitor sent the identification query.
class LineMeters {
public:
    void restart(int comNumber);
    void noteWrite(int comNumber, bool identification);
    double cpuMs(int comNumber) const;
    int identifications(int comNumber) const;

private:
    struct Line {
        std::atomic<double> firstCpuMs{-1};
        std::atomic<double> lastCpuMs{0};
        std::atomic<int> identifications{0};
    };
    static std::size_t index(int comNumber);
    std::array<Line, kHighestComPort + 1> m_lines;
};

// A line's real port, telling its meters of every frame written.
class MeteredPort : public SerialPort {
public:
    MeteredPort(std::unique_ptr<SerialPort> port, LineMeters& meters);

    bool open(int comNumber) override;
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    PortPresence probe(int comNumber) override { return m_port->probe(comNumber); }
    bool write(const Bytes& frame) override;
    bool takeReceived(Bytes& received) override { return m_port->takeReceived(received); }
    bool waitForReceived(int timeoutMs) override { return m_port->waitForReceived(timeoutMs); }
    void requestLowLatency() override { m_port->requestLowLatency(); }
    std::string latencyAdvice() const override { return m_port->latencyAdvice(); }
    std::string diagnose(int comNumber) override { return m_port->diagnose(comNumber); }

private:
    std::unique_ptr<SerialPort> m_port;
    LineMeters& m_meters;
    int m_com = 0;
};

// How the GUI thread fares while the lines run: how often the window and
// its tiles were painted, and the longest time between two turns of a 10 ms
// timer (how long the window would have seemed frozen).
class WindowWatch : public QObject {
public:
    explicit WindowWatch(GangWindow& window);
    int repaints() const { return m_repaints; }
    qint64 longestGapMs() const { return m_longestGapMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_lastBeatMs = 0;
    qint64 m_longestGapMs = 0;
    int m_repaints = 0;
};

// The operator at the bench: answers the file dialog with `path` and presses
// OK on every message box, as soon as each is open. Counts the message boxes
// by their text.
class OperatorStandIn : public QObject {
public:
    explicit OperatorStandIn(std::string path);
    ~OperatorStandIn() override;
    int messageBoxes() const { return static_cast<int>(m_messages.size()); }
    // "9 × "0"" for every text that came.
    std::string messagesSummary() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QWidget* dialog);

    std::string m_path;
    std::vector<std::string> m_messages;
};

} // namespace tavrinel
