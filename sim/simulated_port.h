#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/box_model.h"
#include "sim/line_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tavrinel::sim {

// A serial port with a simulated box on the other end, on the time of a
// Clock: a reply becomes readable `latencyMs` after its request (a late reply
// later), so with a virtual clock a whole Program and Verify run takes no
// real time and the tool's pauses decide, as on the real line, which bytes
// an exchange sees.
//
// With a line model every byte takes its time on the wire instead (see
// LineModel), and waiting for bytes lets the clock run to the next arrival.
//
// The port starts closed, as a real one does; COM1..COM15 exist unless
// setAvailablePorts() says otherwise. Bytes that arrive while the port is
// closed are lost.
class SimulatedPort : public SerialPort {
public:
    static constexpr int kDefaultLatencyMs = 1;
    // A flooding box sends about one byte a millisecond (9600 baud).
    static constexpr int kFloodBytesPerMs = 1;

    explicit SimulatedPort(Clock& clock); // no box on the line
    SimulatedPort(Clock& clock, BoxModel box);

    bool open(int comNumber) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const Bytes& frame) override;
    bool takeReceived(Bytes& received) override;
    bool waitForReceived(int timeoutMs) override;
    void requestLowLatency() override { m_lowLatencyRequested = true; }
    std::string latencyAdvice() const override { return m_latencyAdvice; }

    // --- The box on the line ---
    // The attached box, or the last one that was: its EEPROM can still be
    // examined after it was taken away.
    BoxModel& box() { return m_box; }
    const BoxModel& box() const { return m_box; }
    bool hasBox() const { return m_boxAttached; }
    // Puts this box on the line in place of any other, powered up now.
    void attachBox(BoxModel box);
    // Takes the box away; writes still succeed and nothing answers.
    void detachBox();
    // Power-cycles the attached box (unplugging loses what it was sending).
    void unplugBox();
    void plugBox();
    // The box hangs on this COM port only; 0 (the default) means on any.
    void setBoxPort(int comNumber) { m_boxPort = comNumber; }

    // --- The port itself ---
    // The COM numbers that exist; empty means COM1..COM15.
    void setAvailablePorts(std::vector<int> comNumbers) {
        m_availablePorts = std::move(comNumbers);
    }
    bool portExists(int comNumber) const;
    int openedPort() const { return m_openedPort; }
    // Writes or reads report an error while set; the port stays open.
    void failWrites(bool fail) { m_failWrites = fail; }
    void failReads(bool fail) { m_failReads = fail; }
    // The USB adapter is pulled: the port closes, every operation fails and
    // it cannot be opened until the adapter is back.
    void pullAdapter();
    void plugAdapter() { m_adapterPresent = true; }
    bool adapterPresent() const { return m_adapterPresent; }
    void setLatencyMs(int milliseconds) { m_latencyMs = milliseconds < 0 ? 0 : milliseconds; }
    int latencyMs() const { return m_latencyMs; }
    // Times every byte as a line at the baud rate does; nothing: replies
    // arrive whole, latencyMs after their request.
    void setLineModel(std::optional<LineTiming> timing);
    const std::optional<LineModel>& lineModel() const { return m_line; }

    // What the port says holds received bytes back, as one on a slow USB
    // adapter does; and whether the tool asked it for low latency.
    void setLatencyAdvice(std::string advice) { m_latencyAdvice = std::move(advice); }
    bool lowLatencyRequested() const { return m_lowLatencyRequested; }

    // --- Counters ---
    std::uint64_t framesWritten() const { return m_framesWritten; }
    std::uint64_t framesWritten(std::uint8_t command) const { return m_commandCounts[command]; }
    std::uint64_t takeCount() const { return m_takeCount; }
    // Bytes sent by the box that no take has collected yet.
    std::size_t bytesOnTheWay() const;
    void resetCounters();

private:
    struct InFlight {
        std::int64_t dueMs;
        Bytes bytes;
    };

    bool boxOnLine() const;
    void dropLineContents();
    void collectArrived(std::int64_t nowMs);
    // When the next byte arrives, if one is on its way.
    std::optional<std::int64_t> nextArrivalMs() const;

    Clock& m_clock;
    BoxModel m_box;
    bool m_boxAttached = false;
    int m_boxPort = 0;

    bool m_open = false;
    int m_openedPort = 0;
    bool m_failWrites = false;
    bool m_failReads = false;
    bool m_adapterPresent = true;
    int m_latencyMs = kDefaultLatencyMs;
    std::vector<int> m_availablePorts;
    bool m_lowLatencyRequested = false;
    std::string m_latencyAdvice;

    std::vector<BoxReply> m_replies; // reused for every write
    std::deque<InFlight> m_inFlight;
    std::int64_t m_lastDueMs = 0;
    std::optional<LineModel> m_line;
    std::deque<TimedByte> m_timedBytes; // with a line model, in order of arrival
    Bytes m_arrived;
    std::int64_t m_floodSinceMs = 0;

    std::uint64_t m_framesWritten = 0;
    std::uint64_t m_takeCount = 0;
    std::array<std::uint64_t, 256> m_commandCounts{};
};

} // namespace tavrinel::sim
