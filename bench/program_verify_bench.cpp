// Program and Verify of a full-size parameter file in real time: the station
// on the real serial port and the real clock, the box simulator on a
// pseudo-terminal with its line model (every byte takes its character time at
// 9600 baud, the box 2 ms per EEPROM byte it writes and 300 ms to boot after
// a restart). It runs once with the fixed pauses (Spec) and once with the
// fast link (Fast) and prints, for each, the wall time and the pauses the
// clock slept (all of Spec's timing; what Fast keeps). For Fast it prints the
// floor: the bytes that crossed the line at 9600 8N1, the box's time for the
// EEPROM bytes it wrote, its boot after each restart and the pauses kept;
// and the ratios.
//
//   tavrinel_bench_program_verify [tavrinel-boxsim [ms per EEPROM byte, default 2
//                                                  [boot ms, default 300]]]
#include "app/station.h"
#include "bench/full_size_file.h"
#include "link/frame.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/system_clock.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/station_harness.h"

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
        const std::int64_t start = SystemClock::monotonicNs();
        m_clock.sleep(milliseconds);
        const std::int64_t elapsed = SystemClock::monotonicNs() - start;
        if (milliseconds <= 0)
            return;
        m_pausedMs += milliseconds;
        m_overshootUs.push_back(static_cast<double>(elapsed - milliseconds * 1'000'000LL) / 1000.0);
    }
    std::int64_t monotonicMs() const override { return m_clock.monotonicMs(); }
    std::int64_t monotonicUs() const override { return m_clock.monotonicUs(); }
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

// The real port, counting what crosses the line.
class CountingPort : public SerialPort {
public:
    explicit CountingPort(SerialPort& port)
        : m_port(port) {}

    bool open(int comNumber) override { return m_port.open(comNumber); }
    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }
    bool write(const Bytes& frame) override {
        ++frames;
        bytes += frame.size();
        const bool isWrite =
            frame.size() >= 5 && frame[0] >= command::kWrite1 && frame[0] <= command::kWrite3;
        if (isWrite && frame[1] < 0x80)
            eepromBytes += frame.size() - 4;
        if (isWrite && frame[1] == HighByte(address::kIdentification) && frame[2] == 0x00)
            ++restarts; // a write to the restart address
        return m_port.write(frame);
    }
    bool takeReceived(Bytes& received) override {
        const bool ok = m_port.takeReceived(received);
        bytes += received.size();
        return ok;
    }
    bool waitForReceived(int timeoutMs) override { return m_port.waitForReceived(timeoutMs); }
    void requestLowLatency() override { m_port.requestLowLatency(); }
    std::string latencyAdvice() const override { return m_port.latencyAdvice(); }

    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;       // both ways
    std::uint64_t eepromBytes = 0; // data bytes of the EEPROM writes sent
    std::uint64_t restarts = 0;

private:
    SerialPort& m_port;
};

constexpr double kCharacterMs = 10.0 / 9.6; // 8N1 at 9600 baud

// What the box takes its time for, as the simulator is started.
struct BoxTimes {
    int eepromWriteMs = 2;
    int bootMs = 300;
};

struct Measured {
    double wallMs = 0;
    std::int64_t pausedMs = 0;
    std::vector<double> overshootUs;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0; // both ways
    std::uint64_t eepromBytes = 0;
    std::uint64_t restarts = 0;

    double wireMs() const { return static_cast<double>(bytes) * kCharacterMs; }
    double eepromMs(const BoxTimes& box) const {
        return static_cast<double>(eepromBytes) * box.eepromWriteMs;
    }
    double bootMs(const BoxTimes& box) const { return static_cast<double>(restarts) * box.bootMs; }
    // The least a run can take: the line, the box's work and the pauses kept.
    double floorMs(const BoxTimes& box) const {
        return wireMs() + eepromMs(box) + bootMs(box) + static_cast<double>(pausedMs);
    }
    Measured& operator+=(const Measured& other) {
        wallMs += other.wallMs;
        pausedMs += other.pausedMs;
        overshootUs.insert(overshootUs.end(), other.overshootUs.begin(), other.overshootUs.end());
        frames += other.frames;
        bytes += other.bytes;
        eepromBytes += other.eepromBytes;
        restarts += other.restarts;
        return *this;
    }
};

template <typename Run>
Measured Measure(PauseAccountingClock& clock, CountingPort& port, Run run) {
    clock.reset();
    port.frames = 0;
    port.bytes = 0;
    port.eepromBytes = 0;
    port.restarts = 0;
    const std::int64_t start = SystemClock::monotonicNs();
    run();
    const std::int64_t wallNs = SystemClock::monotonicNs() - start;
    return {static_cast<double>(wallNs) / 1e6,
            clock.pausedMs(),
            clock.overshootUs(),
            port.frames,
            port.bytes,
            port.eepromBytes,
            port.restarts};
}

void PrintOvershoot(const Measured& m) {
    std::vector<double> overshoot = m.overshootUs;
    if (overshoot.empty())
        return;
    std::sort(overshoot.begin(), overshoot.end());
    double sum = 0;
    for (double value : overshoot)
        sum += value;
    std::printf("  clock overshoot per pause: mean %.1f us, median %.1f us, p99 %.1f us, "
                "max %.1f us, sum %.1f ms\n",
                sum / static_cast<double>(overshoot.size()), overshoot[overshoot.size() / 2],
                overshoot[overshoot.size() * 99 / 100], overshoot.back(), sum / 1000.0);
}

// Spec: all of its timing is the pauses it sleeps.
void PrintSpec(const std::string& what, const std::string& status, const Measured& m) {
    const auto paused = static_cast<double>(m.pausedMs);
    std::printf("%-24s status \"%s\"\n", what.c_str(), status.c_str());
    std::printf("  wall time            %10.1f ms\n", m.wallMs);
    std::printf("  mandated pauses      %10.1f ms in %zu pauses: wall / pauses %.4f\n", paused,
                m.overshootUs.size(), m.wallMs / paused);
    PrintOvershoot(m);
}

// Fast: the floor is the bytes on the line, the box's time for its EEPROM
// writes, its boot after each restart and the pauses the fast link keeps.
void PrintFast(const std::string& what, const std::string& status, const Measured& m,
               const BoxTimes& box) {
    const double floor = m.floorMs(box);
    std::printf("%-24s status \"%s\"\n", what.c_str(), status.c_str());
    std::printf("  wall time            %10.1f ms\n", m.wallMs);
    std::printf("  floor                %10.1f ms: wall / floor %.3f\n", floor, m.wallMs / floor);
    std::printf("    bytes on the wire  %10.1f ms: %llu bytes both ways in %llu exchanges\n",
                m.wireMs(), static_cast<unsigned long long>(m.bytes),
                static_cast<unsigned long long>(m.frames));
    std::printf("    EEPROM writes      %10.1f ms: %llu bytes at %d ms\n", m.eepromMs(box),
                static_cast<unsigned long long>(m.eepromBytes), box.eepromWriteMs);
    std::printf("    boots              %10.1f ms: %llu restarts at %d ms\n", m.bootMs(box),
                static_cast<unsigned long long>(m.restarts), box.bootMs);
    std::printf("    pauses kept        %10.1f ms in %zu pauses\n", static_cast<double>(m.pausedMs),
                m.overshootUs.size());
    PrintOvershoot(m);
}

struct TimedRun {
    bool ok = false;
    Measured program;
    Measured verify;
    std::string programStatus;
    std::string verifyStatus;
};

TimedRun RunWith(LinkTiming timing, const std::string& device,
                 const std::filesystem::path& directory, const std::string& path) {
    TimedRun result;
    QtSerialPort realPort([&device](int) { return device; });
    CountingPort port(realPort);
    PauseAccountingClock clock;
    testing::StationHarness harness;
    harness.programDirectory = directory.string();
    harness.loginName = "bench";
    StartupConfig config = testing::StationHarness::normal();
    config.linkTiming = timing;
    Station station(config, harness.environment(port, clock));

    station.load("");
    harness.fileChooser.answers.push_back(path);
    station.fileOpen();
    station.tick();
    if (!station.window().program.enabled) {
        std::fprintf(stderr, "the box was not found or does not take the file\n");
        return result;
    }
    result.program = Measure(clock, port, [&] { station.program(); });
    result.programStatus = station.window().status.text;
    station.tick(); // the monitor finds the box again
    station.selectOption(1);
    result.verify = Measure(clock, port, [&] { station.verify(); });
    result.verifyStatus = station.window().status.text;
    result.ok = result.programStatus == "Success" && result.verifyStatus == "Success";
    return result;
}

int Main(int argc, char** argv) {
    const std::string boxsim = argc > 1 ? argv[1] : TAVRINEL_BOXSIM_PATH;
    BoxTimes times;
    times.eepromWriteMs = argc > 2 ? std::atoi(argv[2]) : times.eepromWriteMs;
    times.bootMs = argc > 3 ? std::atoi(argv[3]) : times.bootMs;
    testing::BoxsimProcess box(boxsim, {"--family", "fenras", "--controller", "3.29.1", "--serial",
                                        "123456", "--no-stdin", "--line-model", "--eeprom-write-ms",
                                        std::to_string(times.eepromWriteMs), "--boot-ms",
                                        std::to_string(times.bootMs)});
    const std::string device = box.started() ? box.readLine() : "";
    if (device.empty()) {
        std::fprintf(stderr, "cannot start %s\n", boxsim.c_str());
        return 1;
    }
    std::printf("box simulator on %s, line model: 9600 baud 8N1, %d ms per EEPROM byte written, "
                "%d ms to boot\n",
                device.c_str(), times.eepromWriteMs, times.bootMs);

    char directoryTemplate[] = "/tmp/tavrinel-bench-XXXXXX";
    const char* made = mkdtemp(directoryTemplate);
    if (!made)
        return 1;
    const std::filesystem::path directory = made;
    const std::string path = (directory / "full.rvd").string();
    int records = 0;
    std::ofstream(path, std::ios::binary) << FullSizeParameterFile(&records);
    std::printf("parameter file: %d two-byte records\n", records);

    const TimedRun spec = RunWith(LinkTiming::Spec, device, directory, path);
    const TimedRun fast = RunWith(LinkTiming::Fast, device, directory, path);

    Measured specBoth = spec.program;
    specBoth += spec.verify;
    PrintSpec("Spec Program", spec.programStatus, spec.program);
    PrintSpec("Spec Verify", spec.verifyStatus, spec.verify);
    PrintSpec("Spec Program + Verify", spec.programStatus + "\", \"" + spec.verifyStatus, specBoth);
    Measured fastBoth = fast.program;
    fastBoth += fast.verify;
    PrintFast("Fast Program", fast.programStatus, fast.program, times);
    PrintFast("Fast Verify", fast.verifyStatus, fast.verify, times);
    PrintFast("Fast Program + Verify", fast.programStatus + "\", \"" + fast.verifyStatus, fastBoth,
              times);

    std::printf("Program + Verify, Fast against Spec\n");
    std::printf("  Spec wall %.1f s, Fast wall %.1f s, Fast floor %.1f s\n",
                specBoth.wallMs / 1000.0, fastBoth.wallMs / 1000.0,
                fastBoth.floorMs(times) / 1000.0);
    std::printf("  speed-up, Spec wall / Fast wall   %8.2fx  (target >= 3)\n",
                specBoth.wallMs / fastBoth.wallMs);
    std::printf("  Fast wall / floor                 %8.3f   (target <= 1.15)\n",
                fastBoth.wallMs / fastBoth.floorMs(times));
    std::printf("  Spec wall / mandated pauses       %8.4f   (target <= 1.02)\n",
                specBoth.wallMs / static_cast<double>(specBoth.pausedMs));

    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return spec.ok && fast.ok ? 0 : 1;
}

} // namespace
} // namespace tavrinel

int main(int argc, char** argv) {
    // The serial port wants the thread it runs on known to Qt.
    QCoreApplication application(argc, argv);
    return tavrinel::Main(argc, argv);
}
