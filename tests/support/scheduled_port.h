#pragma once

#include "platform/serial_port.h"

#include <cstdint>
#include <functional>
#include <set>

namespace tavrinel::testing {

// A serial port in front of another one that fails chosen operations: the
// n-th write is not sent and reports an error, the n-th take reports an
// error and leaves the received bytes where they are. A hook sees every
// write before it goes out, so a test can change the world at a given frame,
// and another may lose a frame on the line: the write succeeds, nothing
// arrives. Operations are counted from 1 since the last arm(); unarmed, it
// passes everything through.
class ScheduledPort : public SerialPort {
public:
    explicit ScheduledPort(SerialPort& line)
        : m_line(line) {}

    // Starts counting afresh with these failures and this hook.
    void arm(std::set<std::uint64_t> failingWrites, std::set<std::uint64_t> failingTakes,
             std::function<void(std::uint64_t writeNumber, const Bytes& frame)> beforeWrite = {},
             std::function<bool(const Bytes& frame)> losesFrame = {}) {
        m_failingWrites = std::move(failingWrites);
        m_failingTakes = std::move(failingTakes);
        m_beforeWrite = std::move(beforeWrite);
        m_losesFrame = std::move(losesFrame);
        m_writes = 0;
        m_takes = 0;
    }
    void disarm() { arm({}, {}); }

    std::uint64_t writes() const { return m_writes; }
    std::uint64_t failedWrites() const { return m_failedWrites; }
    std::uint64_t failedTakes() const { return m_failedTakes; }

    bool open(int comNumber) override { return m_line.open(comNumber); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    bool write(const Bytes& frame) override {
        ++m_writes;
        if (m_beforeWrite)
            m_beforeWrite(m_writes, frame);
        if (m_failingWrites.contains(m_writes)) {
            ++m_failedWrites;
            return false;
        }
        if (m_losesFrame && m_losesFrame(frame))
            return m_line.isOpen();
        return m_line.write(frame);
    }
    bool takeReceived(Bytes& received) override {
        ++m_takes;
        if (m_failingTakes.contains(m_takes)) {
            ++m_failedTakes;
            received.clear();
            return false;
        }
        return m_line.takeReceived(received);
    }
    bool waitForReceived(int timeoutMs) override { return m_line.waitForReceived(timeoutMs); }
    void requestLowLatency() override { m_line.requestLowLatency(); }
    std::string latencyAdvice() const override { return m_line.latencyAdvice(); }
    PortPresence probe(int comNumber) override { return m_line.probe(comNumber); }
    std::string diagnose(int comNumber) override { return m_line.diagnose(comNumber); }

private:
    SerialPort& m_line;
    std::set<std::uint64_t> m_failingWrites;
    std::set<std::uint64_t> m_failingTakes;
    std::function<void(std::uint64_t, const Bytes&)> m_beforeWrite;
    std::function<bool(const Bytes&)> m_losesFrame;
    std::uint64_t m_writes = 0;
    std::uint64_t m_takes = 0;
    std::uint64_t m_failedWrites = 0;
    std::uint64_t m_failedTakes = 0;
};

} // namespace tavrinel::testing
