// Prints what the running tool costs while it watches the line: the CPU time
// per connection-monitor tick with no box (the box simulator answering
// nothing) and with a box, and the tool's resident memory.
#include "tests/support/boxsim_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// CPU time of all threads of a process, in milliseconds (nanosecond counts
// of the scheduler, finer than the clock ticks of /proc/<pid>/stat).
double CpuMs(pid_t pid) {
    double totalNs = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        if (schedstat >> runNs)
            totalNs += runNs;
    }
    return totalNs / 1e6;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Figures {
    double cpuMsPerTick = 0;
    long residentKb = 0;
};

Figures Measure(const std::vector<std::string>& boxArguments, int seconds) {
    tavrinel::testing::TempDir dir;
    const std::string link = dir.file("box");
    std::vector<std::string> arguments = boxArguments;
    arguments.insert(arguments.end(), {"--link", link, "--no-stdin"});
    tavrinel::testing::BoxsimProcess box(TAVRINEL_BOXSIM_PATH, arguments);
    box.readLine();

    std::filesystem::create_directories(dir.path() / "config" / "Tavrinel-Ostra");
    std::ofstream(dir.file("config/Tavrinel-Ostra/Tavrinel-Ostra.ini"))
        << "[Ports]\nCOM1=" << link << "\n";
    std::ofstream(dir.file("Version.ini")) << "[SETTINGS]\r\nAppType=0\r\n";

    const pid_t tool = fork();
    if (tool == 0) {
        setenv("TAVRINEL_HOME", dir.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        freopen("/dev/null", "w", stderr);
        execl(TAVRINEL_TOOL_PATH, TAVRINEL_TOOL_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(4s); // splash, start-up, first full identification
    const double before = CpuMs(tool);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Figures figures;
    figures.cpuMsPerTick = (CpuMs(tool) - before) / seconds;
    figures.residentKb = ResidentKb(tool);
    kill(tool, SIGTERM);
    waitpid(tool, nullptr, 0);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const Figures none = Measure({"--silent"}, seconds);
    const Figures fenra = Measure({"--family", "FenraS-FenraB", "--controller", "1.29"}, seconds);
    std::printf("monitor tick, no box answering: %.2f ms CPU per tick (over %d ticks)\n",
                none.cpuMsPerTick, seconds);
    std::printf("monitor tick, FenraS-FenraB box: %.2f ms CPU per tick (over %d ticks)\n",
                fenra.cpuMsPerTick, seconds);
    std::printf("resident memory of the running tool: %ld KiB (no box), %ld KiB (box)\n",
                none.residentKb, fenra.residentKb);
    return 0;
}
