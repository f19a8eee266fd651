/*
 * Tests the port check: whether the command line asks for it, and the report and exit code
 * CheckPorts gives for the [Ports] entries in settings. A pseudo-terminal serves as the one real
 * serial device. The temporary folder stands in for the device root, where missing devices,
 * regular files, links and a latency timer under class/tty are laid out. The exit code is 1 when a
 * configured port or the window's port is missing or unusable, and 0 otherwise.
 */
#include "app/port_check.h"
#include "platform/com_ports.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using ::testing::HasSubstr;
using testing::MemorySettings;
using testing::TempDir;
using testing::WriteFileBytes;

// Only the exact, lower-case flag as the sole argument counts, not the flag inside another
// argument or next to one.
TEST(CheckPortsRequested, OnlyWhenItIsTheWholeCommandLine) {
    EXPECT_TRUE(CheckPortsRequested({"--check-ports"}));
    EXPECT_FALSE(CheckPortsRequested({}));
    EXPECT_FALSE(CheckPortsRequested({"--check-ports", "/c:1"}));
    EXPECT_FALSE(CheckPortsRequested({"/p:--check-ports"}));
    EXPECT_FALSE(CheckPortsRequested({"--CHECK-PORTS"}));
}

// A station on a pseudo-terminal, the one working serial device; the other
// ports it configures map into a folder of its own.
class PortCheck : public ::testing::Test {
protected:
    // On any failure of the pseudo-terminal calls, pty stays empty. Each test asserts it is
    // non-empty before relying on it.
    PortCheck() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
            ptsname_r(m_master, name, sizeof name) == 0)
            pty = name;
    }
    // Closes the master only once the test is over, so the slave path stays a working device
    // throughout.
    ~PortCheck() override {
        if (m_master >= 0)
            close(m_master);
    }

    void map(int com, const std::string& device) {
        settings.write("Ports", "COM" + std::to_string(com), device);
    }
    // Empties the report first, so each call's output is read on its own. The ini path passed in
    // is only echoed in the report heading.
    int check() {
        out.str("");
        return CheckPorts(settings, "/home/op/.config/Tavrinel-Ostra/Tavrinel-Ostra.ini", out,
                          dir.path().string());
    }

    TempDir dir;
    MemorySettings settings;
    std::string pty;
    std::ostringstream out;

private:
    // Set to -1 when no master was opened, which the destructor checks.
    int m_master = -1;
};

TEST_F(PortCheck, ShowsTheConfiguredPortsAndSumsUpTheOthersInOneLine) {
    ASSERT_FALSE(pty.empty());
    map(1, pty);
    EXPECT_EQ(check(), 0);
    const std::string report = out.str();
    EXPECT_THAT(report, HasSubstr("[Ports] of /home/op/.config/Tavrinel-Ostra/Tavrinel-Ostra.ini"));
    EXPECT_THAT(report, HasSubstr("COM1  " + pty + "\n      usable\n"));
    // Unconfigured ports are summed up on one line, each on /dev/ttyS<n-1>. COM2 is the first of
    // them here.
    EXPECT_THAT(report, HasSubstr("\nWithout a [Ports] entry (each on /dev/ttyS<n-1>): COM2"));
    EXPECT_THAT(report, ::testing::Not(HasSubstr("\nCOM15 "))) << "one line for the others";
    EXPECT_THAT(report, HasSubstr("The configured COM port is usable."));
}

// The station's own port is what the check is for: a configured port that
// is missing or cannot be used fails it; ports nobody configured never do.
TEST_F(PortCheck, FailsOnAConfiguredPortThatIsMissingOrUnusable) {
    ASSERT_FALSE(pty.empty());
    WriteFileBytes(dir.file("notes.txt"), "");
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> ports;
        const char* windowPort;
        int exitCode;
        std::string shows;
    } cases[] = {
        {"the only configured port is missing",
         {{3, dir.file("none3")}},
         "3",
         1,
         "COM3  " + dir.file("none3") + "\n      not there; "},
        {"one of two is a regular file",
         {{1, pty}, {4, dir.file("notes.txt")}},
         "1",
         1,
         "COM4  " + dir.file("notes.txt") + "\n      a regular file, not a serial device"},
        {"the window's port has no entry",
         {{2, pty}},
         "9",
         1,
         "COM9  /dev/ttyS8 (no [Ports] entry; the window's port)\n"},
        {"both usable", {{1, pty}, {2, pty}}, "2", 0, "Every configured COM port is usable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with empty settings, so no earlier case's ports are carried over.
        settings = MemorySettings{};
        for (const auto& [com, device] : c.ports)
            map(com, device);
        settings.write("Settings", "COM", c.windowPort);
        EXPECT_EQ(check(), c.exitCode) << out.str();
        EXPECT_THAT(out.str(), HasSubstr(c.shows));
    }
    // out holds only the last case's report, where COM9 is no longer the window's port.
    EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("/dev/ttyS8"))) << "COM9 no longer configured";
}

TEST_F(PortCheck, ShowsWhereALinkLeadsAndASlowLatencyTimer) {
    ASSERT_FALSE(pty.empty());
    // A configured link is reported with its target after "->".
    std::filesystem::create_symlink(pty, dir.file("box"));
    map(2, dir.file("box"));
    settings.write("Settings", "COM", "2");
    const std::string name = std::filesystem::path(pty).filename().string();
    // A fake sysfs entry under the folder's class/tty. The 16 ms latency timer it holds is
    // reported without failing the check.
    std::filesystem::create_directories(dir.path() / "class/tty" / name / "device");
    WriteFileBytes(dir.file("class/tty/" + name + "/device/latency_timer"), "16");
    EXPECT_EQ(check(), 0) << "a slow adapter is still usable";
    EXPECT_THAT(out.str(), HasSubstr("COM2  " + dir.file("box") + " -> " + pty +
                                     "\n      usable\n      latency timer 16 ms"));
}

} // namespace
} // namespace tavrinel
