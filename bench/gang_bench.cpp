// A rack programmed at once: the gang window with 1, 4 and 8 lines, each a
// box simulator with its line model on a pseudo-terminal (every byte takes
// its character time at 9600 baud, the box 2 ms per EEPROM byte it writes),
// each line on the real serial port, the real clock and its own thread, as
// the tool runs them. Program all and then Verify all of the full-size file
// (the one of the Program and Verify benchmark, 991 two-byte records).
//
// For each gang it prints the wall time of the two runs on every line and of
// the gang, the CPU time of every line's thread and the process's memory per
// line, how often the window repainted and the longest the GUI thread was
// held up meanwhile, and the monitor ticks of one more line whose box is of
// another kind, so it is not started and only watched. The gang of 8 should
// take at most 1.1 times the wall time of the gang of 1.
//
// Each gang runs in a process of its own, so that its memory is its own.
//
//   tavrinel_bench_gang [--timing fast|spec] [--lines 1,4,8] [--boxsim PATH]
#include "app/presenter/gang_presenter.h"
#include "config/startup_config.h"
#include "link/frame.h"
#include "paramfile/parameter_image.h"
#include "platform/com_ports.h"
#include "platform/qt/system_clock.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/memory_settings.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/tile_widget.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tavrinel {
namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 15 * 60 * 1000;
constexpr int kEepromWriteMs = 2;

// The Program and Verify benchmark's file: a two-byte record at every even
// address from 10 outside the info block, then the end record.
std::string FullSizeFile() {
    std::string bytes = "Plowmer-File";
    for (int address = 10; address + 1 < 2048; address += 2) {
        if (address >= kInfoBlockAddress && address < 1024)
            continue;
        const char record[] = {2, static_cast<char>(address >> 8),
                               static_cast<char>(address & 0xFF), static_cast<char>(address * 7),
                               static_cast<char>(address * 13)};
        bytes.append(record, sizeof record);
    }
    bytes.append("\x02\x80\x00\x15\x0F", 5);
    return bytes;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// "VmRSS" or "VmHWM" of this process, in KiB.
long MemoryKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return 0;
}

// What the lines' ports saw, by COM number: the CPU time of the line's
// thread at its first and last write of a run, and its monitor's ticks.
struct LineCounters {
    std::atomic<double> firstCpuMs{-1};
    std::atomic<double> lastCpuMs{0};
    std::atomic<int> identifications{0};
};
std::array<LineCounters, kHighestComPort + 1> g_lines;

// A line's real port, noting its thread's CPU time and its monitor's ticks.
class CountingPort : public SerialPort {
public:
    explicit CountingPort(std::unique_ptr<SerialPort> port)
        : m_port(std::move(port)) {}

    bool open(int comNumber) override {
        m_com = comNumber;
        return m_port->open(comNumber);
    }
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    PortPresence probe(int comNumber) override { return m_port->probe(comNumber); }
    bool write(const Bytes& frame) override {
        if (m_com >= 1 && m_com <= kHighestComPort) {
            LineCounters& line = g_lines[static_cast<std::size_t>(m_com)];
            const double cpu = ThreadCpuMs();
            double unset = -1;
            line.firstCpuMs.compare_exchange_strong(unset, cpu);
            line.lastCpuMs = cpu;
            if (frame == frames::kIdentification)
                ++line.identifications;
        }
        return m_port->write(frame);
    }
    bool takeReceived(Bytes& received) override { return m_port->takeReceived(received); }
    bool waitForReceived(int timeoutMs) override { return m_port->waitForReceived(timeoutMs); }
    void requestLowLatency() override { m_port->requestLowLatency(); }
    std::string latencyAdvice() const override { return m_port->latencyAdvice(); }
    std::string diagnose(int comNumber) override { return m_port->diagnose(comNumber); }

private:
    std::unique_ptr<SerialPort> m_port;
    int m_com = 0;
};

// Lets the GUI thread's events run until `done` or the patience ends.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// How the GUI thread fared while the lines ran: the window's repaints and
// the longest time between two turns of a 10 ms timer.
class WindowWatch : public QObject {
public:
    explicit WindowWatch(GangWindow& window) {
        for (TileWidget* tile : window.tiles())
            tile->installEventFilter(this);
        window.installEventFilter(this);
        m_beat.setInterval(10);
        QObject::connect(&m_beat, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGapMs = std::max(m_longestGapMs, now - m_lastBeatMs);
            m_lastBeatMs = now;
        });
        m_clock.start();
        m_beat.start();
    }
    int repaints() const { return m_repaints; }
    qint64 longestGapMs() const { return m_longestGapMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_repaints;
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_lastBeatMs = 0;
    qint64 m_longestGapMs = 0;
    int m_repaints = 0;
};

struct Phase {
    double wallMs = 0;
    std::vector<double> lineMs; // from the command to the line's end
    std::vector<double> cpuMs;  // of each line's thread
    std::vector<std::string> words;
    double processCpuMs = 0;
    int repaints = 0;
    qint64 longestGuiGapMs = 0;
    int spectatorTicks = 0;
};

// Presses `button` and waits until each of the first `lines` tiles ran and
// ended.
Phase Run(GangWindow& window, GangHost& host, const char* button, int lines, int spectatorCom) {
    Phase phase;
    for (int com = 1; com <= lines; ++com)
        g_lines[static_cast<std::size_t>(com)].firstCpuMs = -1;
    const int ticksBefore = g_lines[static_cast<std::size_t>(spectatorCom)].identifications;
    const double cpuBefore = ProcessCpuMs();
    WindowWatch watch(window);
    std::vector<bool> started(static_cast<std::size_t>(lines), false);
    phase.lineMs.assign(static_cast<std::size_t>(lines), 0);
    QElapsedTimer elapsed;
    elapsed.start();
    window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    const bool ended = WaitFor([&] {
        const GangWindowState state = host.latestState();
        bool all = true;
        for (int i = 0; i < lines; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const TileState& tile = state.tiles.at(index);
            if (tile.running)
                started[index] = true;
            if (started[index] && !tile.running && phase.lineMs[index] == 0)
                phase.lineMs[index] = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
            all = all && phase.lineMs[index] > 0;
        }
        return all;
    });
    phase.wallMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
    if (!ended)
        std::fprintf(stderr, "the runs did not end in time\n");
    const GangWindowState state = host.latestState();
    for (int i = 0; i < lines; ++i) {
        const LineCounters& line = g_lines[static_cast<std::size_t>(i + 1)];
        phase.cpuMs.push_back(line.lastCpuMs - line.firstCpuMs);
        phase.words.push_back(state.tiles.at(static_cast<std::size_t>(i)).status.text);
    }
    phase.processCpuMs = ProcessCpuMs() - cpuBefore;
    phase.repaints = watch.repaints();
    phase.longestGuiGapMs = watch.longestGapMs();
    phase.spectatorTicks =
        g_lines[static_cast<std::size_t>(spectatorCom)].identifications - ticksBefore;
    return phase;
}

void PrintPhase(const char* name, const Phase& phase) {
    std::printf("  %-7s wall %8.1f ms; window repainted %d times (%.1f/s), GUI thread held up "
                "at most %lld ms; the watched line's monitor ticked %d times\n",
                name, phase.wallMs, phase.repaints, phase.repaints / (phase.wallMs / 1000.0),
                static_cast<long long>(phase.longestGuiGapMs), phase.spectatorTicks);
    for (std::size_t i = 0; i < phase.lineMs.size(); ++i)
        std::printf("    COM%-2zu %-8s %8.1f ms, its thread's CPU %6.1f ms\n", i + 1,
                    phase.words[i].c_str(), phase.lineMs[i], phase.cpuMs[i]);
    std::printf("    process CPU %.1f ms, %.1f ms per line\n", phase.processCpuMs,
                phase.processCpuMs / static_cast<double>(phase.lineMs.size()));
}

// One gang of `lines` boxes, and the watched line after them.
int RunGang(int lines, LinkTiming timing, const std::string& boxsim) {
    std::vector<std::unique_ptr<testing::BoxsimProcess>> boxes;
    std::vector<std::string> devices;
    for (int com = 1; com <= lines + 1; ++com) {
        const bool watched = com == lines + 1; // a TMS-TMB box: the .rvd file does not fit it
        boxes.push_back(std::make_unique<testing::BoxsimProcess>(
            boxsim, std::vector<std::string>{"--family", watched ? "tms" : "fenras", "--controller",
                                             "3.40.1", "--serial", std::to_string(4700 + com),
                                             "--no-stdin", "--line-model", "--eeprom-write-ms",
                                             std::to_string(kEepromWriteMs)}));
        devices.push_back(boxes.back()->started() ? boxes.back()->readLine() : "");
        if (devices.back().empty()) {
            std::fprintf(stderr, "cannot start %s\n", boxsim.c_str());
            return 1;
        }
    }

    char directoryTemplate[] = "/tmp/tavrinel-gang-bench-XXXXXX";
    const char* made = mkdtemp(directoryTemplate);
    if (!made)
        return 1;
    const fs::path directory = made;
    const std::string path = (directory / "full.rvd").string();
    std::ofstream(path, std::ios::binary) << FullSizeFile();

    CorePlatform platform = CorePlatform::real();
    platform.makeSettings = [devices] {
        auto settings = std::make_unique<testing::MemorySettings>();
        for (std::size_t i = 0; i < devices.size(); ++i)
            settings->write("Ports", "COM" + std::to_string(i + 1), devices[i]);
        return settings;
    };
    platform.makePort = [real = platform.makePort](SettingsStore& settings) {
        return std::make_unique<CountingPort>(real(settings));
    };
    const std::string archive = runrecords::ArchivePath(directory.string());
    platform.makeRecorder = [archive] {
        return std::make_unique<runrecords::StationRecorder>(archive, nullptr);
    };
    platform.programDirectory = directory.string();
    platform.loginName = "bench";
    platform.exitProcess = [](int) {};
    // The window is offscreen, but the benchmark answers its file dialog.
    platform.nobodyCanAnswer = false;

    StartupConfig config;
    config.productionMode = false;
    config.measureBoxValues = true;
    config.linkTiming = timing;
    GangWindow window;
    window.resize(4 * (TileWidget::kWidth + 10) + 24, 900);
    window.show();
    QApplication::processEvents();
    const long memoryBefore = MemoryKiB("VmRSS:");
    auto host = std::make_unique<GangHost>(config, window, "", platform);
    host->start();
    const auto tilesShowTheirBoxes = [&] {
        const GangWindowState state = host->latestState();
        if (state.tiles.size() != devices.size())
            return false;
        return std::all_of(state.tiles.begin(), state.tiles.end(),
                           [](const TileState& tile) { return !tile.boxType.empty(); });
    };
    if (!WaitFor(tilesShowTheirBoxes, 20000)) {
        std::fprintf(stderr, "the lines did not find their boxes\n");
        return 1;
    }

    // File > Open once, for the gang.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, &window, [&path] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(path));
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    chooser.start(20);
    Q_EMIT window.fileOpenRequested();
    auto* programAll = window.findChild<QPushButton*>(QStringLiteral("cmdProgramAll"));
    auto* verifyAll = window.findChild<QPushButton*>(QStringLiteral("cmdVerifyAll"));
    const auto everyLineReady = [&](const char* kind) {
        const GangWindowState state = host->latestState();
        for (int i = 0; i < lines; ++i) {
            const TileState& tile = state.tiles.at(static_cast<std::size_t>(i));
            if (!(std::strcmp(kind, "program") == 0 ? tile.program : tile.verify).enabled)
                return false;
        }
        return true;
    };
    if (!WaitFor([&] { return everyLineReady("program") && programAll->isEnabled(); }, 20000)) {
        std::fprintf(stderr, "the lines are not ready for the file\n");
        for (const TileState& tile : host->latestState().tiles)
            std::fprintf(stderr, "%s %s [%s] [%s] %d\n", tile.port.c_str(), tile.connection.c_str(), tile.status.text.c_str(), tile.detail.c_str(), tile.program.enabled);
        std::fprintf(stderr, "file %s\n", host->latestState().file.c_str());
        return 1;
    }
    chooser.stop();

    const Phase program = Run(window, *host, "cmdProgramAll", lines, lines + 1);
    WaitFor([&] { return everyLineReady("verify") && verifyAll->isEnabled(); }, 20000);
    const Phase verify = Run(window, *host, "cmdVerifyAll", lines, lines + 1);
    const long memoryAfter = MemoryKiB("VmRSS:");

    std::printf("%d %s, %s link:\n", lines, lines == 1 ? "line" : "lines",
                timing == LinkTiming::Fast ? "Fast" : "Spec");
    PrintPhase("Program", program);
    PrintPhase("Verify", verify);
    std::printf("  memory: %ld KiB before the lines, %ld KiB with them: %.0f KiB per line "
                "(peak %ld KiB)\n",
                memoryBefore, memoryAfter, static_cast<double>(memoryAfter - memoryBefore) / lines,
                MemoryKiB("VmHWM:"));
    const bool allSucceeded =
        std::all_of(program.words.begin(), program.words.end(),
                    [](const std::string& word) { return word == "Success"; }) &&
        std::all_of(verify.words.begin(), verify.words.end(),
                    [](const std::string& word) { return word == "Success"; });
    // The line the parent reads.
    std::printf("GANG %d %.1f %.1f %d\n", lines, program.wallMs, verify.wallMs,
                allSucceeded ? 1 : 0);
    std::fflush(stdout);

    host.reset();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    return allSucceeded ? 0 : 1;
}

// Runs one gang in a process of its own and relays what it prints.
struct GangFigures {
    int lines = 0;
    double programMs = 0;
    double verifyMs = 0;
    bool succeeded = false;
};

std::optional<GangFigures> RunChild(int lines, const std::string& timing,
                                    const std::string& boxsim) {
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> strings{
        "/proc/self/exe", "--child", std::to_string(lines), "--timing", timing, "--boxsim", boxsim};
    std::vector<char*> argv;
    for (std::string& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = read(output[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(count));
    close(output[0]);
    waitpid(pid, nullptr, 0);
    std::optional<GangFigures> figures;
    std::istringstream printed(text);
    for (std::string line; std::getline(printed, line);) {
        if (line.rfind("GANG ", 0) == 0) {
            GangFigures found;
            int succeeded = 0;
            std::istringstream(line.substr(5)) >> found.lines >> found.programMs >>
                found.verifyMs >> succeeded;
            found.succeeded = succeeded == 1;
            figures = found;
        } else {
            std::printf("%s\n", line.c_str());
        }
    }
    std::fflush(stdout);
    return figures;
}

std::vector<int> LineCounts(const std::string& text) {
    std::vector<int> counts;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');)
        if (const int count = std::atoi(item.c_str()); count >= 1 && count < kHighestComPort)
            counts.push_back(count);
    return counts;
}

int Main(int argc, char** argv) {
    std::string timing = "fast";
    std::string lineList = "1,4,8";
    std::string boxsim = TAVRINEL_BOXSIM_PATH;
    int child = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--timing")
            timing = argv[i + 1];
        else if (option == "--lines")
            lineList = argv[i + 1];
        else if (option == "--boxsim")
            boxsim = argv[i + 1];
        else if (option == "--child")
            child = std::atoi(argv[i + 1]);
    }
    const LinkTiming linkTiming = timing == "spec" ? LinkTiming::Spec : LinkTiming::Fast;
    if (child > 0) {
        QApplication application(argc, argv);
        return RunGang(child, linkTiming, boxsim);
    }

    std::printf("Program all and Verify all of a full-size file (991 two-byte records), %s "
                "link, on box simulators with the line model (9600 baud 8N1, %d ms per EEPROM "
                "byte) over pseudo-terminals\n",
                linkTiming == LinkTiming::Fast ? "Fast" : "Spec", kEepromWriteMs);
    std::vector<GangFigures> gangs;
    for (int lines : LineCounts(lineList)) {
        const std::optional<GangFigures> figures = RunChild(lines, timing, boxsim);
        if (!figures) {
            std::fprintf(stderr, "the gang of %d lines did not report\n", lines);
            return 1;
        }
        gangs.push_back(*figures);
    }
    if (gangs.empty())
        return 1;
    const double one = gangs.front().programMs + gangs.front().verifyMs;
    std::printf("Program + Verify, wall time of the gang against the gang of %d:\n",
                gangs.front().lines);
    bool allSucceeded = true;
    for (const GangFigures& gang : gangs) {
        const double both = gang.programMs + gang.verifyMs;
        std::printf("  %d %-5s %9.1f ms  %.3fx%s%s\n", gang.lines,
                    gang.lines == 1 ? "line" : "lines", both, both / one,
                    gang.lines == 8 ? "  (target <= 1.1)" : "",
                    gang.succeeded ? "" : "  NOT every line ended with Success");
        allSucceeded = allSucceeded && gang.succeeded;
    }
    return allSucceeded ? 0 : 1;
}

} // namespace
} // namespace tavrinel

int main(int argc, char** argv) {
    // No display is needed: the window is drawn offscreen, as on a headless
    // station.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return tavrinel::Main(argc, argv);
}
