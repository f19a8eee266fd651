/*
 * Tests how terminals are told apart from serial lines. ClassifyTerminal is checked on device
 * numbers alone. IsSerialLine and DiagnosePort are checked in a child whose controlling terminal
 * is a fresh pseudo-terminal.
 */
#include "platform/port_diagnosis.h"
#include "platform/serial_line.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(SerialLine, TheTerminalsOfASessionAreNoLines) {
    const dev_t ownTerminal = makedev(136, 3); // the /dev/pts/3 the tool runs in
    const struct {
        const char* name;
        dev_t device;
        TerminalKind kind;
    } cases[] = {
        {"/dev/tty", makedev(5, 0), TerminalKind::SessionTerminal},
        {"/dev/console", makedev(5, 1), TerminalKind::SessionTerminal},
        {"/dev/tty1", makedev(4, 1), TerminalKind::SessionTerminal},
        {"own pseudo-terminal", ownTerminal, TerminalKind::SessionTerminal},
        {"/dev/ttyS0", makedev(4, 64), TerminalKind::Line},
        {"/dev/ttyUSB0", makedev(188, 0), TerminalKind::Line},
        {"/dev/ttyACM0", makedev(166, 0), TerminalKind::Line},
        {"a simulated box's pseudo-terminal", makedev(136, 7), TerminalKind::Line},
    };
    // /dev/tty, the console and virtual consoles are session terminals, as is the caller's own
    // pseudo-terminal. Serial adapters and any other pseudo-terminal number count as lines.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTerminal(c.device, ownTerminal), c.kind) << c.name;
    // Without a terminal of its own, even that pseudo-terminal number counts as a line.
    EXPECT_EQ(ClassifyTerminal(ownTerminal, std::nullopt), TerminalKind::Line)
        << "a process without a terminal of its own";
}

// A new session whose controlling terminal is a fresh pseudo-terminal: the
// tool's own terminal is refused as a port, /dev/tty with it, while another
// pseudo-terminal (a simulated box) is a line.
TEST(SerialLine, TheToolsOwnTerminalIsNoPort) {
    // One pseudo-terminal stands for the tool's own terminal and the other for a simulated box.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    const int box = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_GE(box, 0);
    // The four results are ORed, so the sum is 0 only if every call returned 0.
    ASSERT_EQ(grantpt(master) | unlockpt(master) | grantpt(box) | unlockpt(box), 0);
    const std::string own = ptsname(master);
    const std::string boxLine = ptsname(box);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setsid leaves the child as a session leader without a terminal. TIOCSCTTY then makes the
        // opened slave its controlling terminal, and exit code 2 marks either step failing.
        const int terminal = setsid() < 0 ? -1 : open(own.c_str(), O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)
            _exit(2);
        // /dev/tty now refers to the child's controlling terminal, which must be refused like that
        // terminal itself.
        const int viaTty = open("/dev/tty", O_RDWR | O_NOCTTY);
        const int boxSide = open(boxLine.c_str(), O_RDWR | O_NOCTTY);
        const bool right = !IsSerialLine(terminal) && viaTty >= 0 && !IsSerialLine(viaTty) &&
                           IsSerialLine(boxSide) &&
                           DiagnosePort("/dev/tty").condition == PortCondition::NotSerial;
        // Exit code 0 means all four checks held, 1 that at least one did not.
        _exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child got no terminal of its own";
    // The masters are closed only after the child has been reaped, so its terminals stay alive
    // while it checks them.
    close(master);
    close(box);
}

} // namespace
} // namespace tavrinel
