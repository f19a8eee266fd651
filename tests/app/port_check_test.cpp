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

TEST(CheckPortsRequested, OnlyWhenItIsTheWholeCommandLine) {
    EXPECT_TRUE(CheckPortsRequested({"--check-ports"}));
    EXPECT_FALSE(CheckPortsRequested({}));
    EXPECT_FALSE(CheckPortsRequested({"--check-ports", "/c:1"}));
    EXPECT_FALSE(CheckPortsRequested({"/p:--check-ports"}));
    EXPECT_FALSE(CheckPortsRequested({"--CHECK-PORTS"}));
}

// A station whose every COM port maps into a folder of its own, so nothing
// depends on the serial devices of the machine the test runs on. A
// pseudo-terminal is the one working serial device.
class PortCheck : public ::testing::Test {
protected:
    PortCheck() {
        for (int com = 1; com <= kHighestComPort; ++com)
            map(com, dir.file("none" + std::to_string(com)));
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
            ptsname_r(m_master, name, sizeof name) == 0)
            pty = name;
    }
    ~PortCheck() override {
        if (m_master >= 0)
            close(m_master);
    }

    void map(int com, const std::string& device) {
        settings.write("Ports", "COM" + std::to_string(com), device);
    }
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
    int m_master = -1;
};

TEST_F(PortCheck, ListsEveryComPortWithItsDeviceAndCondition) {
    ASSERT_FALSE(pty.empty());
    map(1, pty);
    EXPECT_EQ(check(), 0);
    const std::string report = out.str();
    EXPECT_THAT(report, HasSubstr("[Ports] of /home/op/.config/Tavrinel-Ostra/Tavrinel-Ostra.ini"));
    EXPECT_THAT(report, HasSubstr("COM1  " + pty + "\n      usable\n"));
    EXPECT_THAT(report, HasSubstr("COM15 " + dir.file("none15") + "\n      not there; "));
    EXPECT_THAT(report, HasSubstr("Every COM port whose device is there is usable."));
}

TEST_F(PortCheck, FailsWhenAPortThatIsThereCannotBeUsed) {
    ASSERT_FALSE(pty.empty());
    map(1, pty);
    WriteFileBytes(dir.file("notes.txt"), "");
    map(4, dir.file("notes.txt"));
    EXPECT_EQ(check(), 1);
    EXPECT_THAT(out.str(), HasSubstr("COM4  " + dir.file("notes.txt") +
                                     "\n      a regular file, not a serial device"));
    EXPECT_THAT(out.str(), HasSubstr("1 of the 2 COM ports whose device is there is not usable."));
}

TEST_F(PortCheck, ShowsWhereALinkLeadsAndASlowLatencyTimer) {
    ASSERT_FALSE(pty.empty());
    std::filesystem::create_symlink(pty, dir.file("box"));
    map(2, dir.file("box"));
    const std::string name = std::filesystem::path(pty).filename().string();
    std::filesystem::create_directories(dir.path() / "class/tty" / name / "device");
    WriteFileBytes(dir.file("class/tty/" + name + "/device/latency_timer"), "16");
    EXPECT_EQ(check(), 0) << "a slow adapter is still usable";
    EXPECT_THAT(out.str(), HasSubstr("COM2  " + dir.file("box") + " -> " + pty +
                                     "\n      usable\n      latency timer 16 ms"));
}

TEST_F(PortCheck, NamesThePortsWithoutAnEntryAndSucceedsWithNoDeviceAtAll) {
    settings = MemorySettings{};
    for (int com = 1; com <= kHighestComPort; ++com)
        if (com != 9)
            map(com, dir.file("none" + std::to_string(com)));
    check();
    EXPECT_THAT(out.str(), HasSubstr("COM9  /dev/ttyS8 (no [Ports] entry)\n"));
    EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("COM8  " + dir.file("none8") + " (no")));

    map(9, dir.file("none9"));
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(out.str(), HasSubstr("No COM port has a device."));
}

} // namespace
} // namespace tavrinel
