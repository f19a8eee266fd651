#pragma once

#include "app/presenter/run_presenter.h"
#include "app/station.h"
#include "sim/simulated_port.h"
#include "tests/support/scripted_port.h"
#include "tests/support/station_harness.h"

#include <memory>

#include <gtest/gtest.h>

namespace tavrinel::testing {

// The line an unattended run wrote to result.txt; "" when none ran.
inline std::string ResultLineOf(const Station& station) {
    const auto& outcome = station.unattendedOutcome();
    return outcome ? Present(*outcome).resultLine : std::string();
}

// A station on test doubles, in a program directory of its own.
class StationFixture : public ::testing::Test, protected StationHarness {
protected:
    Station& station() {
        if (!m_station) {
            m_station = std::make_unique<Station>(config, environment(*m_port));
            view.watch(*m_station, timer);
        }
        return *m_station;
    }
    // Puts the station on the box simulator instead of the scripted port.
    void useSimulator() { m_port = &box; }
    // Puts the station on any other port (before station() is first called).
    void usePort(SerialPort& other) { m_port = &other; }

    auto window() { return station().window(); }

    StartupConfig config = normal();
    ScriptedPort port;
    sim::SimulatedPort box{clock, sim::BoxModel{}};

private:
    SerialPort* m_port = &port;
    std::unique_ptr<Station> m_station;
};

} // namespace tavrinel::testing
