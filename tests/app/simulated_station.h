#pragma once

#include "app/station.h"
#include "sim/simulated_port.h"
#include "tests/support/parameter_file_builder.h"
#include "tests/support/scheduled_port.h"
#include "tests/support/station_harness.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tavrinel::testing {

// Makes a directory the working directory for as long as it lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path m_previous;
};

// A station on the box simulator and the virtual clock, with the operator's
// dialogs scripted, in a program directory of its own that is also the
// working directory (where the verify error log goes). Unlike the test
// fixture it can be made many times in one test.
class SimulatedStation : public StationHarness {
public:
    explicit SimulatedStation(const StartupConfig& config, sim::BoxModel box = sim::BoxModel(),
                              RunRecorder* recorder = nullptr)
        : port(clock, std::move(box)) {
        station = std::make_unique<Station>(config, environment(line, recorder));
        view.watch(*station, timer);
    }

    auto window() const { return station->window(); }
    sim::BoxModel& box() { return port.box(); }

    // One tick of the connection monitor, a second after the last.
    void tick() {
        clock.advance(1000);
        station->tick();
    }
    // Writes the file into the program directory and opens it through
    // File > Open, answering the open-file dialog with it.
    void open(const ParameterFileBuilder& file, const std::string& name) {
        fileChooser.answers.push_back(file.writeTo(home.file(name)));
        station->fileOpen();
    }
    // Load step, open the file, and let the monitor find the box: Program is
    // then enabled when the box takes the file.
    void start(const ParameterFileBuilder& file, const std::string& name) {
        station->load("");
        open(file, name);
        tick();
    }
    // Puts another box on the line and lets the monitor find it.
    void exchangeBox(sim::BoxModel box) {
        port.attachBox(std::move(box));
        tick();
    }

    WorkingDirectory workingDirectory{home.path()};
    sim::SimulatedPort port;
    // What the station talks through: the simulated port, with write and
    // take failures and lost frames when a test arms them.
    ScheduledPort line{port};
    std::unique_ptr<Station> station;
};

// A box of `type` with controller main.sub.third, otherwise as the
// simulator makes it (erased EEPROM, not locked).
inline sim::BoxModel SimBox(BoxType type, std::uint8_t main, std::uint8_t sub,
                            std::uint8_t third = 1) {
    sim::BoxModel box;
    box.setType(type);
    box.setController({main, sub, third});
    return box;
}

} // namespace tavrinel::testing
