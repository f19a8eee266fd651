#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrinel {

// What keeps a serial device from being used, found the way a line engineer
// would look: does the path exist, is it a serial line, may this user open
// it, does another program hold it.
enum class PortCondition {
    Usable,           // opens, is a serial line, nobody else holds it
    Missing,          // no such file, or a link to nothing
    NoHardware,       // a serial device node with no hardware behind it
    NotSerial,        // a regular file, a directory, a device that is no terminal, ...
    PermissionDenied, // this user may not open it
    Busy,             // another process holds it open or holds its lock
    Unopenable,       // any other failure to open it
};

struct PortHolder {
    int pid = 0;
    std::string command; // the process's name as /proc/<pid>/comm gives it
    bool operator==(const PortHolder&) const = default;
};

struct PortDiagnosis {
    std::string device;     // the path as mapped
    std::string realDevice; // with every symbolic link resolved, when it exists
    PortCondition condition = PortCondition::Unopenable;
    std::string kind;                  // NotSerial: "a regular file", "a directory", ...
    std::string linkTarget;            // Missing: where a dangling link points
    std::string group;                 // PermissionDenied: the group whose members may open it
    bool groupPending = false;         // the user is in that group, but this login is not yet
    std::string user;                  // the user the diagnosis ran as
    std::vector<PortHolder> holders;   // other processes that have it open
    bool lockHeld = false;             // an advisory lock (flock) is held on it
    std::optional<int> latencyTimerMs; // a USB serial adapter's latency timer
    std::string error;                 // Unopenable, NoHardware: the system's words
};

// Looks at `device` without disturbing a program that uses it: the device is
// opened without becoming a controlling terminal, and its lock is taken only
// for the moment of the test. The other end of a pseudo-terminal (the process
// that holds its master, such as the box simulator) does not count as a
// holder. `sysfsRoot` is where the kernel's device attributes are.
PortDiagnosis DiagnosePort(const std::string& device, const std::string& sysfsRoot = "/sys");

// True when something is at the path that could be a port: Missing and
// NoHardware are not there.
bool PortIsPresent(const PortDiagnosis& diagnosis);

// What is wrong with the device and how to fix it, in one line: "permission
// denied; add user op to group dialout (sudo adduser op dialout) and log in
// again"; "usable" for a usable port.
std::string DescribePortCondition(const PortDiagnosis& diagnosis);

// The same after the device's path ("/dev/ttyUSB0: permission denied; ...");
// empty for a usable port.
std::string DescribePortProblem(const PortDiagnosis& diagnosis);

// The latency timer when it slows every exchange (more than 1 ms), with its
// fix; empty otherwise.
std::string DescribeLatency(const PortDiagnosis& diagnosis);

} // namespace tavrinel
