// The simulator program as the tool meets it: a device path on the first
// line, a pseudo-terminal that answers frames, commands on standard input.

#include "link/frame.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tavrinel {
namespace {

constexpr int kPatienceMs = 5000; // generous: a loaded machine must not fail these

// One running tavrinel-boxsim with pipes to its standard input and output.
class Boxsim {
public:
    explicit Boxsim(const std::vector<std::string>& arguments) {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> strings{TAVRINEL_BOXSIM_PATH};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : strings)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_stdin = input[1];
        m_stdout = output[0];
    }

    ~Boxsim() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        closeStdin();
        if (m_stdout >= 0)
            close(m_stdout);
    }

    bool started() const { return m_pid > 0; }

    // The next line on its standard output, "" when none came in time.
    std::string readLine() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (true) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_stdout, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[256];
            const ssize_t count = read(m_stdout, chunk, sizeof chunk);
            if (count <= 0)
                return "";
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Sends a console command and waits for its answer line.
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "";
        return readLine();
    }

    void closeStdin() {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    bool running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // Sends SIGTERM and returns the exit status, -1 when it did not end normally.
    int terminate() {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        const pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int waitForExit() {
        int status = 0;
        const pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
};

// Opens the device as the tool opens a serial port.
int OpenDevice(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Writes a frame and collects the answer until `expected` bytes came or the
// time is up.
Bytes Exchange(int fd, const Bytes& frame, std::size_t expected, int waitMs = kPatienceMs) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return {};
    Bytes answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (answer.size() < expected) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t chunk[64];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count > 0)
            answer.insert(answer.end(), chunk, chunk + count);
    }
    return answer;
}

TEST(BoxsimProgram, AnswersTheIdentificationOnItsDevice) {
    Boxsim boxsim({"--family", "fenrak", "--controller", "2.7.1", "--no-stdin"});
    ASSERT_TRUE(boxsim.started());
    const std::string device = boxsim.readLine();
    ASSERT_FALSE(device.empty());

    const int fd = OpenDevice(device);
    ASSERT_GE(fd, 0) << device;
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6),
              (Bytes{0xE9, 0x80, 0x00, 0x07, 0x02, 0x6C}));
    close(fd);
    EXPECT_EQ(boxsim.terminate(), 0);
}

TEST(BoxsimProgram, KeepsItsLinkAndDumpAcrossTheToolClosingThePort) {
    testing::TempDir dir;
    const std::string link = dir.file("tavrinel-box");
    const std::string dump = dir.file("box.bin");
    Boxsim boxsim({"--link", link, "--dump", dump, "--serial", "123456", "--no-stdin"});
    ASSERT_EQ(boxsim.readLine(), link);
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    int fd = OpenDevice(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, WriteRequest(16, {0x5A}), 3), (Bytes{0xC3, 0x10, 0xD3}));
    close(fd);
    // The tool closes and reopens its port: the box is still there.
    fd = OpenDevice(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, ReadRequest(command::kRead1, 16), 5),
              (Bytes{0xC3, 0x00, 0x10, 0x5A, 0x89}));
    close(fd);

    EXPECT_EQ(boxsim.terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
        << "the link is removed on exit";
    const std::string image = testing::ReadFileBytes(dump);
    ASSERT_EQ(image.size(), 0x8000u);
    EXPECT_EQ(static_cast<std::uint8_t>(image[16]), 0x5A);
    EXPECT_EQ(static_cast<std::uint8_t>(image[1170]), 0x40) << "serial number 123456";
}

TEST(BoxsimProgram, ReplacesAStaleLinkButNothingElse) {
    testing::TempDir dir;
    const std::string link = dir.file("tavrinel-box");
    std::filesystem::create_symlink("/dev/pts/no-such-device", link);
    {
        Boxsim boxsim({"--link", link, "--no-stdin"});
        ASSERT_EQ(boxsim.readLine(), link);
        const int fd = OpenDevice(link);
        ASSERT_GE(fd, 0) << "the link points at the new device";
        close(fd);
        EXPECT_EQ(boxsim.terminate(), 0);
    }
    testing::WriteFileBytes(link, "not a link");
    Boxsim refused({"--link", link, "--no-stdin"});
    EXPECT_EQ(refused.waitForExit(), 1);
    EXPECT_EQ(testing::ReadFileBytes(link), "not a link");
}

TEST(BoxsimProgram, CommandsOnStandardInputChangeTheBox) {
    Boxsim boxsim({});
    const std::string device = boxsim.readLine();
    const int fd = OpenDevice(device);
    ASSERT_GE(fd, 0) << device;

    EXPECT_NE(boxsim.command("lock 123456789").find("locked"), std::string::npos);
    EXPECT_EQ(Exchange(fd, frames::kFlushProbe, 6)[0], answer::kLocked);
    EXPECT_EQ(Exchange(fd, MakeFrame({0x91, 0x31, 0xC3}), 4), (Bytes{0xC3, 0x31, 0xC3, 0x31}));

    EXPECT_NE(boxsim.command("unplug").find("unplugged"), std::string::npos);
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6, 200), Bytes{});
    EXPECT_NE(boxsim.command("swap tms 1.36").find("TMS-TMB"), std::string::npos);
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6),
              (Bytes{0xAA, 0x80, 0x00, 0x24, 0x01, 0x0F}));

    // Standard input from a pipe ends: the box stays on the line.
    boxsim.closeStdin();
    usleep(100 * 1000);
    EXPECT_TRUE(boxsim.running());
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6).size(), 6u);
    close(fd);
    EXPECT_EQ(boxsim.terminate(), 0);
}

TEST(BoxsimProgram, QuitEndsIt) {
    Boxsim boxsim({});
    ASSERT_FALSE(boxsim.readLine().empty());
    boxsim.command("quit");
    EXPECT_EQ(boxsim.waitForExit(), 0);
}

TEST(BoxsimProgram, AWrongCommandLineEndsWithUsageStatus) {
    Boxsim boxsim({"--family", "toaster"});
    EXPECT_EQ(boxsim.waitForExit(), 2);
}

} // namespace
} // namespace tavrinel
