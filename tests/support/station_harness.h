#pragma once

#include "app/station.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_operator.h"
#include "tests/support/station_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <sstream>
#include <string>
#include <vector>

namespace tavrinel::testing {

// A View that counts the repaints and can keep what the window showed at
// each, with whether the connection monitor's timer ran then.
class SnapshotView : public View {
public:
    struct Snapshot {
        MainWindowState window;
        bool timerActive;
    };

    void refresh() override {
        ++refreshes;
        if (recording && m_station)
            snapshots.push_back({m_station->window(), m_timer && m_timer->isActive()});
    }

    void watch(const Station& station, const PeriodicTimer& timer) {
        m_station = &station;
        m_timer = &timer;
    }
    // Snapshots cost a copy of the whole window state; only tests that look
    // at them switch them on.
    bool recording = false;
    std::vector<Snapshot> snapshots;
    int refreshes = 0;

private:
    const Station* m_station = nullptr;
    const PeriodicTimer* m_timer = nullptr;
};

// Everything around a station but its port and configuration, as test
// doubles, and the one place where a Station::Environment is wired from
// them: the test fixture, the simulated station and the benchmark all build
// their stations here. Change a member before the station is made; a second
// harness gives a second station its own doubles.
struct StationHarness {
    TempDir home; // the program directory
    VirtualClock clock;
    MemorySettings settings;
    RecordingOperator person;
    SnapshotView view;
    FakeTimer timer;
    ScriptedPrompts prompts;
    ScriptedFileChooser fileChooser;
    RecordingHelpViewer help;
    RecordingAboutBox about;
    RecordingProcess process;
    std::string programDirectory = home.path().string();
    std::string loginName = "operator1";
    ScreenInfo screen{1920, 1080, 9900};
    std::ostringstream errors;

    // The environment of a station on `port`, on this harness's clock.
    Station::Environment environment(SerialPort& port, RunRecorder* recorder = nullptr) {
        return environment(port, clock, recorder);
    }
    // ... on another clock (the benchmark's real one).
    Station::Environment environment(SerialPort& port, Clock& onClock,
                                     RunRecorder* recorder = nullptr) {
        return {port, onClock, settings, person,           view,      timer,  prompts, fileChooser,
                help, about,   process,  programDirectory, loginName, screen, errors,  recorder};
    }

    // The normal tool: no operator password, measured values shown.
    static StartupConfig normal() {
        StartupConfig config;
        config.productionMode = false;
        config.measureBoxValues = true;
        return config;
    }
};

} // namespace tavrinel::testing
