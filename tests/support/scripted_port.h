#pragma once

#include "platform/serial_port.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tavrinel::testing {

// A serial port that answers from a script: each write takes the next scripted
// reply into the receive buffer (or calls a responder). It records every
// frame written, so tests can check the bytes on the line exactly.
class ScriptedPort : public SerialPort {
public:
    using Responder = std::function<Bytes(const Bytes& request)>;

    bool open(int comNumber) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const Bytes& frame) override;
    bool takeReceived(Bytes& received) override;

    // The reply to the next write; replies queue in order.
    void queueReply(Bytes reply) { m_replies.push_back(std::move(reply)); }
    // Used when no reply is queued.
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Bytes that are waiting in the receive buffer without any request.
    void inject(const Bytes& bytes) { m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end()); }
    void failWrites(bool fail) { m_failWrites = fail; }
    void failReads(bool fail) { m_failReads = fail; }
    void setAvailablePorts(std::vector<int> ports) { m_availablePorts = std::move(ports); }
    // What diagnose() finds wrong with every port ("COM<n>: " + cause).
    void setDiagnosis(std::string cause) { m_diagnosis = std::move(cause); }
    std::string diagnose(int comNumber) override {
        return m_diagnosis.empty() ? m_diagnosis
                                   : "COM" + std::to_string(comNumber) + ": " + m_diagnosis;
    }

    const std::vector<Bytes>& written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    int openedPort() const { return m_openedPort; }
    int takeCount() const { return m_takeCount; }

private:
    bool m_open = true;
    int m_openedPort = 0;
    bool m_failWrites = false;
    bool m_failReads = false;
    int m_takeCount = 0;
    std::vector<int> m_availablePorts; // empty: every port opens
    std::deque<Bytes> m_replies;
    Responder m_responder;
    std::string m_diagnosis;
    Bytes m_buffer;
    std::vector<Bytes> m_written;
};

} // namespace tavrinel::testing
