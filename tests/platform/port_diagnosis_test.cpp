/*
 * Tests DiagnosePort and the texts built from it against devices set up on the spot. PortLab opens
 * a pseudo-terminal whose slave serves as the port, and it can lock that slave, hold it in a
 * forked child, or hand it to group dialout. Each table row's prepare function builds one such
 * situation and returns the path to diagnose. The test then compares the condition, the one-line
 * description and, when the lab recorded one, the holder. Separate tests cover the latency timer
 * read from a fake sysfs tree, the ModemManager hint, and which conditions count as present.
 */
#include "platform/port_diagnosis.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The kernel ends the procfs command name with a newline; dropping it lets the name compare equal
// to the command a diagnosis reports for the holder.
std::string CommandOf(pid_t pid) {
    std::string command = ReadFileBytes("/proc/" + std::to_string(pid) + "/comm");
    if (!command.empty() && command.back() == '\n')
        command.pop_back();
    return command;
}

// A pseudo-terminal stands in for the serial device: this process holds its
// master, as the box simulator does, so the slave is a real terminal device.
// Around it: a folder for files and links, and processes that hold the device.
class PortLab {
public:
    // If opening, granting, unlocking or naming the pseudo-terminal fails, m_pty stays empty, and
    // tests check pty() before using the lab. O_NOCTTY keeps the master from becoming this
    // process's controlling terminal.
    PortLab() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
            ptsname_r(m_master, name, sizeof name) == 0)
            m_pty = name;
    }
    // Children wait in pause() forever, so only SIGKILL ends them; waitpid then reaps each one.
    // The children go first, then this process's own descriptors, and the master last.
    ~PortLab() {
        for (const pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        for (const int fd : m_descriptors)
            close(fd);
        if (m_master >= 0)
            close(m_master);
    }
    // A copy would close the same descriptors and kill the same children a second time.
    PortLab(const PortLab&) = delete;
    PortLab& operator=(const PortLab&) = delete;

    const std::string& pty() const { return m_pty; }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    // Another descriptor of this process takes the device's lock.
    void lockHere(const std::string& device) {
        // The descriptor is kept in m_descriptors, so the lock lasts until the lab is destroyed;
        // O_NONBLOCK keeps the open from blocking.
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        m_descriptors.push_back(fd);
        // flock locks belong to the open file description, so this lock conflicts with a lock from
        // any other open of the device, even one made in this same process.
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        holder = PortHolder{getpid(), CommandOf(getpid())};
    }

    // A process named `name` opens the device, takes its lock if asked, and
    // keeps both until the test ends.
    void holdInChild(const std::string& device, bool lock, const char* name) {
        // The pipe makes the parent wait until the child has opened the device, and locked it if
        // asked. This way the diagnosis never runs before the holder exists.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(m_master); // not the line's other end
            // PR_SET_NAME sets the name procfs reports for the child, which is the command the
            // holder record and the description check expect.
            prctl(PR_SET_NAME, name);
            const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // The child answers '1' only when the open worked and, if a lock was wanted, the lock
            // was taken too.
            const bool held = fd >= 0 && (!lock || flock(fd, LOCK_EX | LOCK_NB) == 0);
            const char answer = held ? '1' : '0';
            (void)!write(ready[1], &answer, 1);
            while (true)
                pause();
        }
        // The child is recorded before its answer is checked, so the destructor kills it even when
        // the assertion below fails.
        m_children.push_back(child);
        // Once the parent's write end is closed, the read returns end of file if the child dies
        // without answering, and answer stays '0'.
        close(ready[1]);
        char answer = '0';
        (void)!read(ready[0], &answer, 1);
        close(ready[0]);
        ASSERT_EQ(answer, '1');
        holder = PortHolder{child, name};
    }

    // The device belongs to group dialout and may be opened by its members.
    void giveToDialout(const std::string& device) {
        // The test fails if the system has no dialout group; chown needs root, which is the only
        // case that calls this. Owner root, group dialout and mode 0660 leave a user outside the
        // group without access.
        const group* dialout = getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    }

    // The holder the diagnosis should name, when a row made one.
    std::optional<PortHolder> holder;

private:
    TempDir m_dir;
    // Stays -1 when posix_openpt fails; the destructor closes it only when it is non-negative.
    int m_master = -1;
    std::string m_pty;
    std::vector<pid_t> m_children;
    std::vector<int> m_descriptors;
};

// What a test compares of a diagnosis.
struct Seen {
    // Failed leaves this default in place, but the test asserts that failure is empty before
    // comparing the condition.
    PortCondition condition = PortCondition::Unopenable;
    std::string description;
    std::vector<PortHolder> holders;
    std::string failure; // the test could not make the diagnosis
};

// The failure stays empty, marking a diagnosis that was actually made.
Seen SeenOf(const PortDiagnosis& diagnosis) {
    return {diagnosis.condition, DescribePortProblem(diagnosis), diagnosis.holders, {}};
}

Seen Failed(std::string why) {
    Seen seen;
    seen.failure = std::move(why);
    return seen;
}

// The diagnosis as an unprivileged user sees it. Run as root, it is made in
// a child process that has become user nobody; otherwise right here.
Seen DiagnoseAsUnprivilegedUser(const std::string& device) {
    // An unprivileged run already has the view being tested, so no child is needed.
    if (geteuid() != 0)
        return SeenOf(DiagnosePort(device));
    int result[2];
    if (pipe(result) != 0)
        return Failed("no pipe");
    const pid_t child = fork();
    // Supplementary groups are cleared and the group is set before setuid, because after setuid
    // the process can no longer change them. If any step fails, the child still diagnoses but
    // sends an empty answer.
    if (child == 0) {
        const passwd* nobody = getpwnam("nobody");
        const bool dropped = nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
                             setuid(nobody->pw_uid) == 0;
        const PortDiagnosis diagnosis = DiagnosePort(device);
        // The answer is the condition's integer value, a line break, then the description. Holders
        // are not sent back, so rows that set asUnprivilegedUser must leave lab.holder empty.
        const std::string answer = dropped ? std::to_string(static_cast<int>(diagnosis.condition)) +
                                                 "\n" + DescribePortProblem(diagnosis)
                                           : std::string();
        (void)!write(result[1], answer.data(), answer.size());
        // _exit leaves the copied process without running exit handlers or the test framework's
        // teardown.
        _exit(0);
    }
    close(result[1]);
    std::string answer;
    char buffer[512];
    // The read loop ends at end of file, which comes when the child exits and its write end
    // closes.
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(result[0]);
    waitpid(child, nullptr, 0);

    // The description is a single line, so the first break ends the number. An empty answer, sent
    // when the user could not be changed, has no break at all.
    const std::size_t lineBreak = answer.find('\n');
    if (lineBreak == std::string::npos)
        return Failed("the child could not become user nobody");
    return {static_cast<PortCondition>(std::stoi(answer.substr(0, lineBreak))),
            answer.substr(lineBreak + 1),
            {},
            {}};
}

struct DiagnosisCase {
    const char* name;
    // Makes the device of the row and returns the path the COM port maps to.
    std::function<std::string(PortLab&)> prepare;
    PortCondition condition;
    std::string inDescription; // a piece of the one-line cause ("" for a usable port)
    bool asUnprivilegedUser = false;
};

class PortDiagnosisTable : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(PortDiagnosisTable, NamesTheConditionAndItsFix) {
    const DiagnosisCase& c = GetParam();
    PortLab lab;
    // The constructor does not fail on its own, so a lab without a pseudo-terminal is caught here.
    ASSERT_FALSE(lab.pty().empty()) << "no pseudo-terminal";
    const std::string device = c.prepare(lab);
    // An ASSERT inside a lab helper returns only from that helper, so a fatal failure made during
    // prepare is caught here, before diagnosing a half-built device.
    if (::testing::Test::HasFatalFailure())
        return;

    const Seen seen =
        c.asUnprivilegedUser ? DiagnoseAsUnprivilegedUser(device) : SeenOf(DiagnosePort(device));
    ASSERT_EQ(seen.failure, "");
    EXPECT_EQ(seen.condition, c.condition);
    // An empty expected piece requires the description to be exactly empty, as for a usable port.
    if (c.inDescription.empty())
        EXPECT_EQ(seen.description, "");
    else
        EXPECT_THAT(seen.description, ::testing::HasSubstr(c.inDescription));
    EXPECT_EQ(seen.description.find('\n'), std::string::npos) << "one line";
    // A recorded holder must be among the reported holders and be named in the text, for example
    // "PID 812 (ModemManager)".
    if (lab.holder) {
        EXPECT_THAT(seen.holders, ::testing::Contains(*lab.holder));
        EXPECT_THAT(seen.description,
                    ::testing::HasSubstr("PID " + std::to_string(lab.holder->pid) + " (" +
                                         lab.holder->command + ")"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortDiagnosisTable,
    ::testing::Values(
        DiagnosisCase{"missing", [](PortLab& lab) { return lab.file("ttyUSB7"); },
                      PortCondition::Missing, "not there; plug the adapter in"},
        DiagnosisCase{"dangling link",
                      [](PortLab& lab) {
                          // The target "gone" is never created, so the link dangles.
                          std::filesystem::create_symlink(lab.file("gone"), lab.file("box"));
                          return lab.file("box");
                      },
                      PortCondition::Missing, "a link to"},
        DiagnosisCase{"regular file",
                      [](PortLab& lab) {
                          // A regular file is not a serial device, even when it holds text.
                          WriteFileBytes(lab.file("notes.txt"), "COM1\n");
                          return lab.file("notes.txt");
                      },
                      PortCondition::NotSerial, "a regular file, not a serial device"},
        DiagnosisCase{"directory", [](PortLab& lab) { return lab.file(""); },
                      PortCondition::NotSerial, "a directory, not a serial device"},
        DiagnosisCase{"device that is no terminal",
                      [](PortLab&) { return std::string("/dev/null"); }, PortCondition::NotSerial,
                      "a device that is no terminal, not a serial device"},
        DiagnosisCase{"pseudo-terminal", [](PortLab& lab) { return lab.pty(); },
                      PortCondition::Usable, ""},
        DiagnosisCase{"link to a pseudo-terminal",
                      [](PortLab& lab) {
                          // The link is followed, so the pseudo-terminal behind it is diagnosed as
                          // usable.
                          std::filesystem::create_symlink(lab.pty(), lab.file("box"));
                          return lab.file("box");
                      },
                      PortCondition::Usable, ""},
        DiagnosisCase{"locked by another descriptor",
                      [](PortLab& lab) {
                          // The lock is held by another descriptor of this same process, and it
                          // still makes the port Busy.
                          lab.lockHere(lab.pty());
                          return lab.pty();
                      },
                      PortCondition::Busy, "busy, locked by"},
        DiagnosisCase{"locked by another process",
                      [](PortLab& lab) {
                          // The child holds a lock, so the description says "locked by".
                          lab.holdInChild(lab.pty(), true, "port-holder");
                          return lab.pty();
                      },
                      PortCondition::Busy, "busy, locked by"},
        DiagnosisCase{"open in another process",
                      [](PortLab& lab) {
                          // The child only keeps the device open without a lock, so the
                          // description says "held by" instead of "locked by".
                          lab.holdInChild(lab.pty(), false, "port-reader");
                          return lab.pty();
                      },
                      PortCondition::Busy, "busy, held by"},
        DiagnosisCase{"permission denied as a non-root user",
                      [](PortLab& lab) {
                          // As root, the device becomes root:dialout with mode 0660, and the row's
                          // asUnprivilegedUser flag runs the diagnosis as user nobody.
                          if (geteuid() == 0)
                              lab.giveToDialout(lab.pty());
                          else // the owner's own bits deny it; the group's allow it
                              chmod(lab.pty().c_str(), 0060);
                          // The chmod result is not checked; a denied open is what the row's
                          // expectation tests.
                          return lab.pty();
                      },
                      PortCondition::PermissionDenied, "permission denied; add user", true}),
    testing::kCaseNameOfRow);

// With an empty sysfs root the timer is unknown. A value under class/tty/<name>/device is then
// read (16). Once bus/usb-serial/devices/<name> also has one, that value wins (1), and 1 ms gives
// no latency advice.
TEST(PortDiagnosis, ReadsTheAdapterLatencyTimerFromEitherSysfsPlace) {
    PortLab lab;
    ASSERT_FALSE(lab.pty().empty());
    // The device's last path component, such as "3" for /dev/pts/3, is the name both sysfs places
    // are keyed by.
    const std::string name = std::filesystem::path(lab.pty()).filename().string();
    TempDir sysfs;

    // The second argument replaces the sysfs root, so the lab's temporary tree is read instead of
    // the system's.
    EXPECT_EQ(DiagnosePort(lab.pty(), sysfs.path().string()).latencyTimerMs, std::nullopt);

    std::filesystem::create_directories(sysfs.path() / "class/tty" / name / "device");
    WriteFileBytes(sysfs.file("class/tty/" + name + "/device/latency_timer"), "16\n");
    const PortDiagnosis slow = DiagnosePort(lab.pty(), sysfs.path().string());
    EXPECT_EQ(slow.latencyTimerMs, 16);
    EXPECT_THAT(DescribeLatency(slow), ::testing::HasSubstr("latency timer 16 ms"));
    EXPECT_EQ(slow.condition, PortCondition::Usable) << "a slow adapter still works";

    std::filesystem::create_directories(sysfs.path() / "bus/usb-serial/devices" / name);
    WriteFileBytes(sysfs.file("bus/usb-serial/devices/" + name + "/latency_timer"), "1\n");
    const PortDiagnosis fast = DiagnosePort(lab.pty(), sysfs.path().string());
    EXPECT_EQ(fast.latencyTimerMs, 1);
    EXPECT_EQ(DescribeLatency(fast), "");
}

// The diagnosis is built by hand, so no device is touched. A Busy holder whose command is
// ModemManager gets the udev-rule advice after the usual busy text.
TEST(PortDiagnosis, ModemManagerAsHolderPointsToTheUdevRule) {
    PortDiagnosis diagnosis;
    diagnosis.device = "/dev/ttyUSB0";
    diagnosis.condition = PortCondition::Busy;
    diagnosis.holders = {{812, "ModemManager"}};
    EXPECT_EQ(DescribePortProblem(diagnosis),
              "/dev/ttyUSB0: busy, held by PID 812 (ModemManager); the package's udev rule "
              "tells ModemManager to leave serial adapters alone: unplug the adapter and plug "
              "it in again");
}

// Of the conditions listed here, only Missing and NoHardware count as absent; each of the other
// five counts as present.
TEST(PortDiagnosis, OnlyMissingDevicesAndDevicesWithoutHardwareAreAbsent) {
    for (const PortCondition condition :
         {PortCondition::Usable, PortCondition::NotSerial, PortCondition::PermissionDenied,
          PortCondition::Busy, PortCondition::Unopenable}) {
        PortDiagnosis diagnosis;
        diagnosis.condition = condition;
        EXPECT_TRUE(PortIsPresent(diagnosis)) << static_cast<int>(condition);
    }
    for (const PortCondition condition : {PortCondition::Missing, PortCondition::NoHardware}) {
        PortDiagnosis diagnosis;
        diagnosis.condition = condition;
        EXPECT_FALSE(PortIsPresent(diagnosis)) << static_cast<int>(condition);
    }
}

} // namespace
} // namespace tavrinel
