#pragma once

#include <optional>
#include <sys/types.h>

namespace tavrinel {

// Whether a terminal can carry a box: a serial port, or a pseudo-terminal
// (how a simulated box is reached). The terminals a person works at are
// terminals but no lines: /dev/tty, the console, the virtual consoles and
// the session's own controlling terminal. Setting the line up on one of those
// from a run in the background stops the process for ever (SIGTTOU), and
// the frames would go to the screen.
enum class TerminalKind { Line, SessionTerminal };

// `device` is the terminal's device number (st_rdev); `controlling` the
// process's controlling terminal, none when it has none.
TerminalKind ClassifyTerminal(dev_t device, std::optional<dev_t> controlling);

// The controlling terminal of this process, from the kernel's process
// status; none when it has none.
std::optional<dev_t> ControllingTerminal();

// True for an open descriptor of a terminal that can carry a box.
bool IsSerialLine(int descriptor);

} // namespace tavrinel
