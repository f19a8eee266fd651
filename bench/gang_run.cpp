/*
 * Runs a gang of simulated boxes through the real gang window in this process and measures it. One
 * box simulator is started per line, plus a watched one of another family, and a platform is built
 * whose settings map COMn to each simulator's pseudo-terminal and whose ports are metered. The
 * file is opened once for the gang; then Program all and Verify all are each pressed. Bench polls
 * the host's latest window state from WaitFor's event loop to see each tile start and end, and
 * turns each press into a Phase. RunGang prints both phases and ends with the GANG line that
 * GangFigures::read parses back.
 */
#include "bench/gang_run.h"

#include "app/presenter/gang_presenter.h"
#include "bench/full_size_file.h"
#include "bench/gang_meters.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/memory_settings.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/tile_widget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

namespace tavrinel {

namespace {

namespace fs = std::filesystem;

// kPatienceMs bounds a whole Program or Verify run, kSettleMs the waits for boxes to be found or
// buttons to become ready; kEepromWriteMs is handed to every simulator as its time per EEPROM
// byte.
constexpr int kPatienceMs = 15 * 60 * 1000;
constexpr int kSettleMs = 20000;
constexpr int kEepromWriteMs = 2;

// Lets the GUI thread's events run until `done` or the patience ends,
// looking every few milliseconds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    // Checking first means a condition that already holds returns at once, without running any
    // events.
    if (!done()) {
        look.start();
        loop.exec();
    }
    // The answer is taken again after the loop, so a timeout still returns true if the last look
    // found `done`; the wait can overrun timeoutMs by about one 5 ms look.
    return done();
}

// An empty list counts as all "Success".
bool AllSuccess(const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(),
                       [](const std::string& word) { return word == "Success"; });
}

// One press of Program all or Verify all, until every line ended.
struct Phase {
    double wallMs = 0;
    // Zero means the line has not yet been seen to end; run() relies on this.
    std::vector<double> lineMs; // from the click to the line's end
    std::vector<double> cpuMs;  // of each line's thread
    std::vector<std::string> words;
    double processCpuMs = 0;
    int repaints = 0;
    qint64 longestGuiGapMs = 0;
    // Identification queries sent by the watched line's monitor during the phase.
    int watchedTicks = 0;
};

// The gang on the GUI thread: the window, its host and the meters of the
// lines' ports. COM1..COMn are the gang's lines; the one after them is
// watched: its box is of another kind, so it never starts.
class Bench {
public:
    Bench(int lines, LineMeters& meters, GangWindow& window, GangHost& host)
        : m_lines(lines)
        , m_meters(meters)
        , m_window(window)
        , m_host(host) {}

    // With 4 lines the watched line is COM5.
    int watchedCom() const { return m_lines + 1; }

    bool everyTileShowsItsBox() const {
        const GangWindowState state = m_host.latestState();
        // Needs exactly one tile per line plus the watched one, each already showing a box type.
        return state.tiles.size() == static_cast<std::size_t>(m_lines) + 1 &&
               std::all_of(state.tiles.begin(), state.tiles.end(),
                           [](const TileState& tile) { return !tile.boxType.empty(); });
    }

    // Whether `button` and every line's own button of that kind may be pressed.
    bool ready(const char* button) const {
        const auto* all = m_window.findChild<QPushButton*>(QString::fromLatin1(button));
        const bool verify = std::string(button) == "cmdVerifyAll";
        const GangWindowState state = m_host.latestState();
        // Only the gang's tiles are checked; the watched tile's buttons do not matter.
        return all && all->isEnabled() &&
               std::all_of(state.tiles.begin(), state.tiles.begin() + m_lines,
                           [verify](const TileState& tile) {
                               return (verify ? tile.verify : tile.program).enabled;
                           });
    }

    // Clicks `button` and waits until each of the gang's tiles ran and ended.
    Phase run(const char* button) {
        Phase phase;
        const auto lines = static_cast<std::size_t>(m_lines);
        // Restarting before the click makes each line's CPU time cover this phase alone.
        for (int com = 1; com <= m_lines; ++com)
            m_meters.restart(com);
        const int ticksBefore = m_meters.identifications(watchedCom());
        const double cpuBefore = ProcessCpuMs();
        // Made here so its repaints and gaps count only this phase; it goes away when run()
        // returns.
        WindowWatch watch(m_window);
        std::vector<bool> started(lines, false);
        phase.lineMs.assign(lines, 0);
        QElapsedTimer elapsed;
        elapsed.start();
        m_window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        const bool ended = WaitFor([&] {
            const GangWindowState state = m_host.latestState();
            for (std::size_t i = 0; i < lines; ++i) {
                const TileState& tile = state.tiles.at(i);
                // A line counts as ended only once it has been seen running. Its time is taken at
                // the first look that finds it stopped, so it is rounded up to the poll: seen
                // running at 1200 ms and stopped at the 1205 ms look, it gets 1205.
                started[i] = started[i] || tile.running;
                if (started[i] && !tile.running && phase.lineMs[i] == 0)
                    phase.lineMs[i] = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
            }
            return std::all_of(phase.lineMs.begin(), phase.lineMs.end(),
                               [](double ms) { return ms > 0; });
        });
        // Taken after WaitFor returns, so on a timeout it is about the whole patience.
        phase.wallMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        if (!ended)
            std::fprintf(stderr, "the runs did not end in time\n");
        const GangWindowState state = m_host.latestState();
        for (std::size_t i = 0; i < lines; ++i) {
            // Meters are kept by COM number, so tile i is COM i+1.
            phase.cpuMs.push_back(m_meters.cpuMs(static_cast<int>(i) + 1));
            phase.words.push_back(state.tiles.at(i).status.text);
        }
        // Covers every thread of the process, the GUI thread and the watched line included.
        phase.processCpuMs = ProcessCpuMs() - cpuBefore;
        phase.repaints = watch.repaints();
        phase.longestGuiGapMs = watch.longestGapMs();
        phase.watchedTicks = m_meters.identifications(watchedCom()) - ticksBefore;
        return phase;
    }

private:
    int m_lines;
    LineMeters& m_meters;
    GangWindow& m_window;
    GangHost& m_host;
};

void PrintPhase(const char* name, const Phase& phase) {
    const double seconds = phase.wallMs / 1000.0;
    std::printf("  %-7s wall %8.1f ms; window and tiles painted %d times (%.1f/s), GUI thread "
                "held up at most %lld ms; the watched line's monitor ticked %d times\n",
                name, phase.wallMs, phase.repaints, phase.repaints / seconds,
                static_cast<long long>(phase.longestGuiGapMs), phase.watchedTicks);
    for (std::size_t i = 0; i < phase.lineMs.size(); ++i)
        std::printf("    COM%-2zu %-8s %8.1f ms, its thread's CPU %6.1f ms\n", i + 1,
                    phase.words[i].c_str(), phase.lineMs[i], phase.cpuMs[i]);
    // Divides by the gang's lines only, not the watched one.
    std::printf("    process CPU %.1f ms, %.1f ms per line\n", phase.processCpuMs,
                phase.processCpuMs / static_cast<double>(phase.lineMs.size()));
}

double Sum(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum;
}

// The simulators: COM1..COMn FenraS boxes the .rvd file fits, the watched
// line a TMS-TMB box it does not. Each prints its pseudo-terminal.
std::vector<std::unique_ptr<testing::BoxsimProcess>>
StartBoxes(int count, const std::string& boxsim, std::vector<std::string>& devices) {
    std::vector<std::unique_ptr<testing::BoxsimProcess>> boxes;
    for (int com = 1; com <= count; ++com) {
        // With count 3, COM1 and COM2 are fenras boxes with serials 4701 and 4702, and COM3 is the
        // tms box with serial 4703.
        const bool watched = com == count;
        boxes.push_back(std::make_unique<testing::BoxsimProcess>(
            boxsim, std::vector<std::string>{"--family", watched ? "tms" : "fenras", "--controller",
                                             "3.40.1", "--serial", std::to_string(4700 + com),
                                             "--no-stdin", "--line-model", "--eeprom-write-ms",
                                             std::to_string(kEepromWriteMs)}));
        // The simulator's first printed line is its device; an empty entry tells RunGang it failed
        // to start.
        devices.push_back(boxes.back()->started() ? boxes.back()->readLine() : "");
    }
    return boxes;
}

CorePlatform BenchPlatform(const std::vector<std::string>& devices, const fs::path& directory,
                           LineMeters& meters) {
    CorePlatform platform = CorePlatform::real();
    // Devices are captured by value, since the settings factory is called after this function
    // returns.
    platform.makeSettings = [devices] {
        auto settings = std::make_unique<testing::MemorySettings>();
        for (std::size_t i = 0; i < devices.size(); ++i)
            settings->write("Ports", "COM" + std::to_string(i + 1), devices[i]);
        return settings;
    };
    // The real factory is captured before being replaced, so each line's real port ends up wrapped
    // in a MeteredPort; the meters are held by reference and must outlive the host.
    platform.makePort = [real = platform.makePort, &meters](SettingsStore& settings) {
        return std::make_unique<MeteredPort>(real(settings), meters);
    };
    const std::string archive = runrecords::ArchivePath(directory.string());
    platform.makeRecorder = [archive] {
        return std::make_unique<runrecords::StationRecorder>(archive, nullptr);
    };
    platform.programDirectory = directory.string();
    platform.loginName = "bench";
    // A no-op, so an exit request from the app cannot end the bench.
    platform.exitProcess = [](int) {};
    // The window is offscreen, but the bench's operator answers its dialogs.
    platform.nobodyCanAnswer = false;
    return platform;
}

} // namespace

std::string GangFigures::line() const {
    std::ostringstream text;
    // The field order must match read(); the bool is written as 1 or 0.
    text << "GANG " << lines << ' ' << programMs << ' ' << verifyMs << ' ' << cpuPerLineMs << ' '
         << memoryPerLineKiB << ' ' << repaints << ' ' << watchedTicks << ' ' << succeeded;
    return text.str();
}

bool GangFigures::read(const std::string& line, GangFigures& figures) {
    // The prefix alone decides the result; the fields are then read in the same order line() wrote
    // them.
    if (line.rfind("GANG ", 0) != 0)
        return false;
    std::istringstream(line.substr(5)) >> figures.lines >> figures.programMs >> figures.verifyMs >>
        figures.cpuPerLineMs >> figures.memoryPerLineKiB >> figures.repaints >>
        figures.watchedTicks >> figures.succeeded;
    return true;
}

int RunGang(int lines, LinkTiming timing, const std::string& boxsim) {
    std::vector<std::string> devices;
    // One more box than lines: the last is the watched one.
    const auto boxes = StartBoxes(lines + 1, boxsim, devices);
    if (std::find(devices.begin(), devices.end(), "") != devices.end()) {
        std::fprintf(stderr, "cannot start %s\n", boxsim.c_str());
        return 1;
    }
    char directoryTemplate[] = "/tmp/tavrinel-gang-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so `made` points into directoryTemplate.
    const char* made = mkdtemp(directoryTemplate);
    if (!made)
        return 1;
    const fs::path directory = made;
    const std::string path = (directory / "full.rvd").string();
    std::ofstream(path, std::ios::binary) << FullSizeParameterFile();

    LineMeters meters;
    StartupConfig config;
    config.productionMode = false;
    config.measureBoxValues = true;
    config.linkTiming = timing;
    GangWindow window;
    // Wide enough for four tiles side by side.
    window.resize(4 * (TileWidget::kWidth + 10) + 24, 900);
    window.show();
    // The window is laid out before the memory baseline, so the baseline includes it.
    QApplication::processEvents();
    const long memoryBefore = MemoryKiB("VmRSS:");
    auto host =
        std::make_unique<GangHost>(config, window, "", BenchPlatform(devices, directory, meters));
    host->start();
    Bench bench(lines, meters, window, *host);
    // Created before File > Open is emitted, so it is in place to answer the file dialog with
    // `path`.
    OperatorStandIn standIn(path);

    GangFigures figures;
    figures.lines = lines;
    // If this fails, figures keep their defaults, succeeded stays false, and the GANG line is
    // still printed.
    if (!WaitFor([&] { return bench.everyTileShowsItsBox(); }, kSettleMs)) {
        std::fprintf(stderr, "the lines did not find their boxes\n");
    } else {
        // File > Open once, for the gang.
        Q_EMIT window.fileOpenRequested();
        if (!WaitFor([&] { return bench.ready("cmdProgramAll"); }, kSettleMs)) {
            std::fprintf(stderr, "the lines are not ready for the file\n");
        } else {
            const Phase program = bench.run("cmdProgramAll");
            // Verify is pressed even if this wait times out.
            WaitFor([&] { return bench.ready("cmdVerifyAll"); }, kSettleMs);
            const Phase verify = bench.run("cmdVerifyAll");
            const long peakKiB = MemoryKiB("VmHWM:");

            std::printf("%d %s, %s link:\n", lines, lines == 1 ? "line" : "lines",
                        timing == LinkTiming::Fast ? "Fast" : "Spec");
            PrintPhase("Program", program);
            PrintPhase("Verify", verify);
            // Every line's station counts, the watched one too.
            const int stations = lines + 1;
            // For example, 80000 KiB before and a peak of 92000 KiB with 3 lines gives 4 stations
            // and 3000 KiB per line.
            figures.memoryPerLineKiB = (peakKiB - memoryBefore) / stations;
            std::printf("  memory: %ld KiB with the window alone, peak %ld KiB with %d stations: "
                        "%ld KiB per line\n",
                        memoryBefore, peakKiB, stations, figures.memoryPerLineKiB);
            std::printf("  the operator pressed OK on %s\n", standIn.messagesSummary().c_str());
            figures.programMs = program.wallMs;
            figures.verifyMs = verify.wallMs;
            // Both phases' thread CPU of the gang's lines, divided by their count.
            figures.cpuPerLineMs = (Sum(program.cpuMs) + Sum(verify.cpuMs)) / lines;
            figures.repaints = program.repaints + verify.repaints;
            figures.watchedTicks = program.watchedTicks + verify.watchedTicks;
            figures.succeeded = AllSuccess(program.words) && AllSuccess(verify.words);
        }
    }
    std::printf("%s\n", figures.line().c_str());
    // Flushed so the parent process sees the GANG line.
    std::fflush(stdout);

    // The host goes first, since its recorder's archive and the program directory lie in the
    // directory removed next.
    host.reset();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    return figures.succeeded ? 0 : 1;
}

} // namespace tavrinel
