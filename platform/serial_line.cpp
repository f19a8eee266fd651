#include "platform/serial_line.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavrinel {

namespace {

// Character devices of major 5: /dev/tty (0), /dev/console (1), /dev/ptmx (2).
constexpr unsigned kTtyAuxMajor = 5;
// Major 4 holds the virtual consoles (minors 0 to 63) and the 8250 serial
// ports (/dev/ttyS0 is minor 64).
constexpr unsigned kTtyMajor = 4;
constexpr unsigned kFirstSerialMinorOfTtyMajor = 64;

} // namespace

TerminalKind ClassifyTerminal(dev_t device, std::optional<dev_t> controlling) {
    if (major(device) == kTtyAuxMajor)
        return TerminalKind::SessionTerminal;
    if (major(device) == kTtyMajor && minor(device) < kFirstSerialMinorOfTtyMajor)
        return TerminalKind::SessionTerminal;
    if (controlling && *controlling == device)
        return TerminalKind::SessionTerminal;
    return TerminalKind::Line;
}

std::optional<dev_t> ControllingTerminal() {
    // /proc/self/stat: "pid (comm) state ppid pgrp session tty_nr ..."; the
    // command may hold blanks and parentheses, so fields count from the last ')'.
    std::ifstream file("/proc/self/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t commandEnd = stat.rfind(')');
    if (commandEnd == std::string::npos)
        return std::nullopt;
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    long terminal = 0;
    if (std::sscanf(stat.c_str() + commandEnd + 1, " %c %ld %ld %ld %ld", &state, &parent, &group,
                    &session, &terminal) != 5 ||
        terminal == 0)
        return std::nullopt;
    // The kernel's encoding: major in bits 8-15, minor in bits 0-7 and 20-31.
    const auto number = static_cast<unsigned long>(terminal);
    return makedev((number >> 8) & 0xFFF, (number & 0xFF) | ((number >> 12) & 0xFFF00));
}

bool IsSerialLine(int descriptor) {
    struct stat node {};
    if (::isatty(descriptor) != 1 || ::fstat(descriptor, &node) != 0 || !S_ISCHR(node.st_mode))
        return false;
    return ClassifyTerminal(node.st_rdev, ControllingTerminal()) == TerminalKind::Line;
}

} // namespace tavrinel
