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
#include "bench/gang_run.h"
#include "platform/com_ports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>

namespace tavrinel {
namespace {

// Qt's offscreen platform says this of every window shown; it says nothing
// of the benchmark.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs the gang of `lines` in a child process of this program, passes on
// what it prints and reads its figures.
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
    std::optional<GangFigures> figures;
    std::string pending;
    char chunk[4096];
    for (ssize_t count; (count = read(output[0], chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (GangFigures found; GangFigures::read(line, found))
                figures = found;
            else
                std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }
    close(output[0]);
    waitpid(pid, nullptr, 0);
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

void PrintSummary(const std::vector<GangFigures>& gangs) {
    const GangFigures& first = gangs.front();
    const double firstMs = first.programMs + first.verifyMs;
    std::printf("\nProgram + Verify of every line, against the gang of %d:\n", first.lines);
    std::printf("  lines     wall ms   ratio  CPU ms/line  KiB/line  repaints  watched ticks\n");
    for (const GangFigures& gang : gangs) {
        const double ms = gang.programMs + gang.verifyMs;
        std::printf("  %5d %11.1f %7.3f %12.1f %9ld %9d %14d%s%s\n", gang.lines, ms, ms / firstMs,
                    gang.cpuPerLineMs, gang.memoryPerLineKiB, gang.repaints, gang.watchedTicks,
                    gang.lines == 8 ? "  (target: ratio <= 1.1)" : "",
                    gang.succeeded ? "" : "  NOT every line ended with Success");
    }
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
        qInstallMessageHandler(QuietOffscreenNotes);
        QApplication application(argc, argv);
        return RunGang(child, linkTiming, boxsim);
    }

    std::printf("Program all and Verify all of a full-size file (991 two-byte records), %s "
                "link, on box simulators with the line model (9600 baud 8N1, 2 ms per EEPROM "
                "byte) over pseudo-terminals\n",
                linkTiming == LinkTiming::Fast ? "Fast" : "Spec");
    std::fflush(stdout);
    std::vector<GangFigures> gangs;
    for (int lines : LineCounts(lineList)) {
        const std::optional<GangFigures> figures = RunChild(lines, timing, boxsim);
        if (!figures || figures->programMs <= 0) {
            std::fprintf(stderr, "the gang of %d lines did not end its runs\n", lines);
            return 1;
        }
        gangs.push_back(*figures);
    }
    if (gangs.empty())
        return 1;
    PrintSummary(gangs);
    return std::all_of(gangs.begin(), gangs.end(),
                       [](const GangFigures& gang) { return gang.succeeded; })
               ? 0
               : 1;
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
