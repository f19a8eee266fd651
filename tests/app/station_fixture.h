#pragma once

#include "app/station.h"
#include "tests/support/counting_view.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_operator.h"
#include "tests/support/scripted_port.h"
#include "tests/support/station_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <memory>

#include <gtest/gtest.h>

namespace tavrinel::testing {

// A station on test doubles, in a program directory of its own.
class StationFixture : public ::testing::Test {
protected:
    Station& station() {
        if (!m_station)
            m_station = std::make_unique<Station>(config, environment());
        return *m_station;
    }
    Station::Environment environment() {
        return {port,      clock,       settings, person, view,    timer,
                prompts,   fileChooser, help,     about,  process, home.path().string(),
                loginName, screen};
    }
    const MainWindowState& window() { return station().window(); }

    StartupConfig config = [] {
        StartupConfig normal;
        normal.version = 1;
        normal.tempmessen = 1;
        return normal;
    }();
    TempDir home;
    ScriptedPort port;
    VirtualClock clock;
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
    ScreenInfo screen{1920, 1080, 9900};

private:
    std::unique_ptr<Station> m_station;
};

} // namespace tavrinel::testing
