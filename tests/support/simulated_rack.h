#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/box_model.h"
#include "sim/simulated_port.h"
#include "tests/support/virtual_clock.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrinel::testing {

// The boxes of a rack, one per COM port, for a gang whose lines run on
// threads of their own. Each line's thread has its own virtual clock; the
// box a line opens runs on that line's clock, so a whole run of every line
// takes no real time. Link tavrinel_sim.
class SimulatedRack {
public:
    explicit SimulatedRack(std::map<int, sim::BoxModel> boxes)
        : m_boxes(std::move(boxes)) {}

    VirtualClock& clockOfThisThread() {
        std::lock_guard lock(m_mutex);
        auto& clock = m_clocks[std::this_thread::get_id()];
        if (!clock)
            clock = std::make_unique<VirtualClock>();
        return *clock;
    }

    // The simulated port of COM `com`, on the clock of the line that opens it.
    sim::SimulatedPort* portOf(int com, Clock& clock) {
        std::lock_guard lock(m_mutex);
        const auto box = m_boxes.find(com);
        if (box == m_boxes.end())
            return nullptr;
        auto& port = m_ports[com];
        if (!port)
            port = std::make_unique<sim::SimulatedPort>(clock, box->second);
        return port.get();
    }

    // The box as its line left it; read once the lines are done.
    const sim::BoxModel& box(int com) {
        std::lock_guard lock(m_mutex);
        return m_ports.at(com)->box();
    }

private:
    std::mutex m_mutex;
    std::map<int, sim::BoxModel> m_boxes;
    std::map<std::thread::id, std::unique_ptr<VirtualClock>> m_clocks;
    std::map<int, std::unique_ptr<sim::SimulatedPort>> m_ports;
};

// One line's port: the rack's box on whichever COM port the line opens.
class RackPort : public SerialPort {
public:
    RackPort(SimulatedRack& rack, Clock& clock)
        : m_rack(rack)
        , m_clock(clock) {}

    bool open(int comNumber) override {
        m_port = m_rack.portOf(comNumber, m_clock);
        return m_port && m_port->open(comNumber);
    }
    void close() override {
        if (m_port)
            m_port->close();
    }
    bool isOpen() const override { return m_port && m_port->isOpen(); }
    PortPresence probe(int comNumber) override {
        return m_rack.portOf(comNumber, m_clock) ? PortPresence::Free : PortPresence::Missing;
    }
    bool write(const Bytes& frame) override { return m_port && m_port->write(frame); }
    bool takeReceived(Bytes& received) override { return m_port && m_port->takeReceived(received); }

private:
    SimulatedRack& m_rack;
    Clock& m_clock;
    sim::SimulatedPort* m_port = nullptr;
};

} // namespace tavrinel::testing
