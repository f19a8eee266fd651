// Program and Verify of a full-size parameter file in real time: the station
// on the real serial port and the real clock, the box simulator on a
// pseudo-terminal. The protocol's fixed pauses set the pace; what the tool
// adds on top of them is its own overhead, printed as the ratio of the wall
// time to the sum of the pauses.
//
//   tavrinel_bench_program_verify [path of tavrinel-boxsim]
#include "app/station.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/system_clock.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_operator.h"
#include "tests/support/station_doubles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <QCoreApplication>

namespace tavrinel {
namespace {

// The real clock, keeping account of every pause asked of it and of how long
// each one really took.
class PauseAccountingClock : public Clock {
public:
    void sleep(int milliseconds) override {
        const std::int64_t start = SystemClock::MonotonicNs();
        m_clock.sleep(milliseconds);
        const std::int64_t elapsed = SystemClock::MonotonicNs() - start;
        if (milliseconds <= 0)
            return;
        m_pausedMs += milliseconds;
        m_overshootUs.push_back(static_cast<double>(elapsed - milliseconds * 1'000'000LL) / 1000.0);
    }
    std::int64_t monotonicMs() const override { return m_clock.monotonicMs(); }
    DateTime now() const override { return m_clock.now(); }
    std::string shortDateText(const DateTime& when) const override {
        return m_clock.shortDateText(when);
    }
    std::string timeText(const DateTime& when) const override { return m_clock.timeText(when); }

    void reset() {
        m_pausedMs = 0;
        m_overshootUs.clear();
    }
    std::int64_t pausedMs() const { return m_pausedMs; }
    std::vector<double> overshootUs() const { return m_overshootUs; }

private:
    SystemClock m_clock;
    std::int64_t m_pausedMs = 0;
    std::vector<double> m_overshootUs;
};

class NoView : public View {
public:
    void refresh() override {}
};

// About a thousand two-byte records over the EEPROM outside the info block,
// then the end record.
std::string FullSizeFile() {
    std::string bytes = "Plowmer-File";
    int records = 0;
    for (int address = 10; address + 1 < 2048; address += 2) {
        if (address >= kInfoBlockAddress && address < 1024)
            continue;
        const char record[] = {2, static_cast<char>(address >> 8),
                               static_cast<char>(address & 0xFF), static_cast<char>(address * 7),
                               static_cast<char>(address * 13)};
        bytes.append(record, sizeof record);
        ++records;
    }
    bytes.append("\x02\x80\x00\x15\x0F", 5);
    std::printf("parameter file: %d two-byte records\n", records);
    return bytes;
}

struct Measured {
    double wallMs;
    std::int64_t pausedMs;
    std::vector<double> overshootUs;
};

template <typename Run>
Measured Measure(PauseAccountingClock& clock, Run run) {
    clock.reset();
    const std::int64_t start = SystemClock::MonotonicNs();
    run();
    const std::int64_t wallNs = SystemClock::MonotonicNs() - start;
    return {static_cast<double>(wallNs) / 1e6, clock.pausedMs(), clock.overshootUs()};
}

void Print(const char* what, const std::string& status, const Measured& m) {
    std::vector<double> overshoot = m.overshootUs;
    std::sort(overshoot.begin(), overshoot.end());
    double sum = 0;
    for (double value : overshoot)
        sum += value;
    const auto paused = static_cast<double>(m.pausedMs);
    std::printf("%-16s status \"%s\"\n", what, status.c_str());
    std::printf("  wall time        %10.1f ms\n", m.wallMs);
    std::printf("  mandated pauses  %10.1f ms in %zu pauses\n", paused, overshoot.size());
    std::printf("  ratio            %10.4f  (overhead %.1f ms)\n", m.wallMs / paused,
                m.wallMs - paused);
    if (!overshoot.empty())
        std::printf("  clock overshoot per pause: mean %.1f us, median %.1f us, p99 %.1f us, "
                    "max %.1f us, sum %.1f ms\n",
                    sum / static_cast<double>(overshoot.size()), overshoot[overshoot.size() / 2],
                    overshoot[overshoot.size() * 99 / 100], overshoot.back(), sum / 1000.0);
}

int Main(int argc, char** argv) {
    const std::string boxsim = argc > 1 ? argv[1] : TAVRINEL_BOXSIM_PATH;
    testing::BoxsimProcess box(boxsim, {"--family", "fenras", "--controller", "3.29.1", "--serial",
                                        "123456", "--no-stdin"});
    const std::string device = box.started() ? box.readLine() : "";
    if (device.empty()) {
        std::fprintf(stderr, "cannot start %s\n", boxsim.c_str());
        return 1;
    }
    std::printf("box simulator on %s\n", device.c_str());

    char directoryTemplate[] = "/tmp/tavrinel-bench-XXXXXX";
    const char* made = mkdtemp(directoryTemplate);
    if (!made)
        return 1;
    const std::filesystem::path directory = made;
    const std::string path = (directory / "full.rvd").string();
    std::ofstream(path, std::ios::binary) << FullSizeFile();

    QtSerialPort port([&device](int) { return device; });
    PauseAccountingClock clock;
    testing::MemorySettings settings;
    testing::RecordingOperator person;
    NoView view;
    testing::FakeTimer timer;
    testing::ScriptedPrompts prompts;
    testing::ScriptedFileChooser fileChooser;
    testing::RecordingHelpViewer help;
    testing::RecordingAboutBox about;
    testing::RecordingProcess process;
    std::ostringstream errors;
    StartupConfig config;
    config.version = 1;
    config.measureBoxValues = 1;
    Station station(config, {port, clock, settings, person, view, timer, prompts, fileChooser, help,
                             about, process, directory.string(), "bench", ScreenInfo{}, errors});

    station.Load("");
    fileChooser.answers.push_back(path);
    station.FileOpen();
    station.Tick();
    if (!station.window().program.enabled) {
        std::fprintf(stderr, "the box was not found or does not take the file\n");
        return 1;
    }

    const Measured program = Measure(clock, [&] { station.Program(); });
    const std::string programStatus = station.window().status.text;
    station.Tick(); // the monitor finds the box again
    station.SelectOption(1);
    const Measured verify = Measure(clock, [&] { station.Verify(); });
    const std::string verifyStatus = station.window().status.text;

    Print("Program", programStatus, program);
    Print("Verify", verifyStatus, verify);
    std::vector<double> all = program.overshootUs;
    all.insert(all.end(), verify.overshootUs.begin(), verify.overshootUs.end());
    Print("Program + Verify", programStatus + "\", \"" + verifyStatus,
          {program.wallMs + verify.wallMs, program.pausedMs + verify.pausedMs, all});

    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return programStatus == "Success" && verifyStatus == "Success" ? 0 : 1;
}

} // namespace
} // namespace tavrinel

int main(int argc, char** argv) {
    // The serial port wants the thread it runs on known to Qt.
    QCoreApplication application(argc, argv);
    return tavrinel::Main(argc, argv);
}
