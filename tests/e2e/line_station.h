#pragma once

#include "tests/support/boxsim_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrinel::testing {

// How long one run of the tool may take before the test gives up on it: a
// Program and Verify of a short file takes about 15 s, most of it the
// protocol's fixed pauses.
inline constexpr int kToolPatienceMs = 60000;

// One started tavrinel-ostra, its standard output and error in files.
class ToolProcess {
public:
    ToolProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& workingDirectory, const std::string& outputStem)
        : m_outPath(outputStem + ".out")
        , m_errPath(outputStem + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        std::vector<std::string> argStrings = argv;
        std::vector<std::string> envStrings = environment;
        std::vector<char*> args;
        for (std::string& text : argStrings)
            args.push_back(text.data());
        args.push_back(nullptr);
        std::vector<char*> env;
        for (std::string& text : envStrings)
            env.push_back(text.data());
        env.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ToolProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // Sends `signalNumber` (SIGTERM, ...) as a line controller or a shutdown does.
    void signal(int signalNumber) {
        if (m_pid > 0)
            kill(m_pid, signalNumber);
    }

    // The exit code; -1 when it did not end in time (it is killed then) or
    // ended by a signal.
    int waitForExit(int patienceMs = kToolPatienceMs) {
        if (m_pid <= 0)
            return -1;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output() const { return ReadFileBytes(m_outPath); }
    std::string errors() const { return ReadFileBytes(m_errPath); }

private:
    pid_t m_pid = -1;
    std::string m_outPath;
    std::string m_errPath;
};

// A station PC as a line controller meets it: a program directory (its
// TAVRINEL_HOME), a per-user settings file whose [Ports] section maps COM
// ports to simulated boxes, and a working directory for the tool.
class LinePc {
public:
    // AppType 2 is the automatic variant, which skips the 1000 ms splash.
    explicit LinePc(int appType = 2) {
        namespace fs = std::filesystem;
        fs::create_directories(programDirectory());
        fs::create_directories(m_root.file("config") + "/Tavrinel-Ostra");
        fs::create_directories(workingDirectory());
        fs::create_directory(runtimeDirectory());
        chmod(runtimeDirectory().c_str(), 0700);
        // Written before any run: several runs starting at once would each
        // write the defaults of a missing version file.
        WriteFileBytes(programDirectory() + "/Version.ini",
                       "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\nMessdatenauswertung=0\r\n"
                       "SubVersion=False\r\nNoAcknowledge=False\r\nNoVerify=False\r\nAppType=" +
                           std::to_string(appType) + "\r\n");
    }

    std::string programDirectory() const { return m_root.file("home"); }
    std::string workingDirectory() const { return m_root.file("work"); }
    std::string runtimeDirectory() const { return m_root.file("runtime"); }
    std::string settingsFile() const {
        return m_root.file("config") + "/Tavrinel-Ostra/Tavrinel-Ostra.ini";
    }
    std::string file(const std::string& name) const { return m_root.file(name); }

    // Starts a simulated box and maps COM `com` to it. False when the
    // simulator did not come up.
    bool addBox(int com, std::vector<std::string> boxsimArguments) {
        const std::string link = m_root.file("box-com" + std::to_string(com));
        boxsimArguments.insert(boxsimArguments.end(), {"--link", link});
        auto box = std::make_unique<BoxsimProcess>(TAVRINEL_BOXSIM_PATH, boxsimArguments);
        if (!box->started() || box->readLine() != link)
            return false;
        m_boxes[com] = std::move(box);
        m_ports[com] = link;
        writeSettings();
        return true;
    }

    // The simulator behind COM `com`, for its console commands.
    BoxsimProcess& box(int com) { return *m_boxes.at(com); }

    // Maps COM `com` to any path.
    void mapPort(int com, const std::string& device) {
        m_ports[com] = device;
        writeSettings();
    }

    // Starts the tool as a line controller does: these arguments, this
    // program directory and per-user file, no display.
    std::unique_ptr<ToolProcess> start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{TAVRINEL_OSTRA_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ToolProcess>(argv, environment(), workingDirectory(),
                                             m_root.file("tool-" + std::to_string(m_started++)));
    }

    // The environment of the tool: ours without a display, plus the station's.
    std::vector<std::string> environment(bool withQtPlatform = true) const {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
                name != "TAVRINEL_HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" &&
                name != "LC_ALL")
                env.push_back(text);
        }
        env.push_back("TAVRINEL_HOME=" + programDirectory());
        env.push_back("XDG_CONFIG_HOME=" + m_root.file("config"));
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory());
        env.push_back("LC_ALL=C"); // date and time of the result line as "12 Dec 2026; 14:30:22"
        if (withQtPlatform)
            env.push_back("QT_QPA_PLATFORM=offscreen");
        return env;
    }

private:
    void writeSettings() const {
        std::string text = "[Ports]\n";
        for (const auto& [com, link] : m_ports)
            text += "COM" + std::to_string(com) + "=" + link + "\n";
        WriteFileBytes(settingsFile(), text);
    }

    TempDir m_root;
    std::map<int, std::unique_ptr<BoxsimProcess>> m_boxes;
    std::map<int, std::string> m_ports;
    int m_started = 0;
};

} // namespace tavrinel::testing
