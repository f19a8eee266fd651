#pragma once

#include "app/presenter/run_presenter.h"
#include "app/station.h"
#include "sim/simulated_port.h"
#include "tests/support/counting_view.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_operator.h"
#include "tests/support/scripted_port.h"
#include "tests/support/station_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <memory>
#include <sstream>

#include <gtest/gtest.h>

namespace tavrinel::testing {

// The line an unattended run wrote to result.txt; "" when none ran.
inline std::string ResultLineOf(const Station& station) {
    const auto& outcome = station.unattendedOutcome();
    return outcome ? Present(*outcome).resultLine : std::string();
}

// A station on test doubles, in a program directory of its own.
class StationFixture : public ::testing::Test {
protected:
    Station& station() {
        if (!m_station)
            m_station = std::make_unique<Station>(config, environment());
        return *m_station;
    }
    // Puts the station on the box simulator instead of the scripted port.
    void useSimulator() { m_port = &box; }
    // Puts the station on any other port (before station() is first called).
    void usePort(SerialPort& other) { m_port = &other; }

    Station::Environment environment() {
        return {*m_port,   clock,       settings, person, view,    timer,
                prompts,   fileChooser, help,     about,  process, home.path().string(),
                loginName, screen,      errors};
    }
    auto window() { return station().window(); }

    StartupConfig config = [] {
        StartupConfig normal;
        normal.productionMode = false;
        normal.measureBoxValues = true;
        return normal;
    }();
    TempDir home;
    ScriptedPort port;
    VirtualClock clock;
    sim::SimulatedPort box{clock, sim::BoxModel{}};
    MemorySettings settings;
    RecordingOperator person;
    CountingView view;
    FakeTimer timer;
    ScriptedPrompts prompts;
    ScriptedFileChooser fileChooser;
    RecordingHelpViewer help;
    RecordingAboutBox about;
    RecordingProcess process;
    std::string loginName = "operator1";
    std::ostringstream errors;
    ScreenInfo screen{1920, 1080, 9900};

private:
    SerialPort* m_port = &port;
    std::unique_ptr<Station> m_station;
};

} // namespace tavrinel::testing
