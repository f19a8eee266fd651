/*
 * Diagnoses one serial device path and turns the findings into one-line messages. DiagnosePort
 * fills a PortDiagnosis step by step. It stats the path, and a missing path, a blocked folder or a
 * non-character node ends the run early. Otherwise it reads the USB latency timer from sysfs,
 * scans /proc for other processes with the node open, then opens the node without waiting and
 * tests its advisory lock. A failed open is sorted by errno, which decides whether group advice or
 * lock holders are gathered. The Describe functions only read the filled struct, so their texts
 * depend on which fields each condition set.
 */
#include "platform/port_diagnosis.h"

#include "platform/serial_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavrinel {

namespace {

namespace fs = std::filesystem;

// Pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143; every master
// is /dev/ptmx, character device 5:2.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// Decides whether master descriptors have to be checked at all in FindHolders.
bool IsPtySlave(dev_t device) {
    return major(device) >= kFirstPtySlaveMajor && major(device) <= kLastPtySlaveMajor;
}

// The slave's pseudo-terminal number, as a master's fdinfo reports it in tty-index. Each major
// covers 256 minors, so major 136 minor 3 gives 3 and major 137 minor 0 gives 256. It only has
// meaning when IsPtySlave holds.
int PtyIndex(dev_t slave) {
    return static_cast<int>((major(slave) - kFirstPtySlaveMajor) * 256 + minor(slave));
}

bool IsPtyMaster(dev_t device) {
    return major(device) == 5 && minor(device) == 2;
}

// Called for nodes that are not character devices, and for character devices that failed the
// serial test; those always reach the last text.
std::string FileKind(mode_t mode) {
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISBLK(mode))
        return "a block device";
    return "a device that is no terminal";
}

// Turns an errno value into the C library's message text through the generic category.
std::string SystemText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Reads up to the first line break; a file that cannot be opened gives an empty string.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The integer at the start of the file's first line, after blanks that scanf skips; nothing when
// the file is missing or does not start with a number.
std::optional<int> NumberIn(const std::string& path) {
    const std::string text = FirstLine(path);
    int value = 0;
    if (std::sscanf(text.c_str(), "%d", &value) != 1)
        return std::nullopt;
    return value;
}

// The account name for uid, or the number as text when the lookup fails or finds no entry, so a
// message always has a user to show; the buffer holds the entry's strings.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

// Same fallback as UserName: the group number as text when the group database has no entry.
std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

// Whether this process already carries gid, as its effective group or a supplementary one. A first
// getgroups call with size 0 returns the count, and a second call fills the vector of that size.
bool ProcessHasGroup(gid_t gid) {
    if (getegid() == gid)
        return true;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.end();
}

// Whether the group database puts the user in `gid` (a login after the
// administrator added the user gets it).
bool UserListedInGroup(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    // When 64 slots are too few, getgrouplist fails and stores the needed count in `count`; the
    // vector is resized and the call is tried once more.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// The process's short command name; empty when the process has ended or its entry cannot be read.
std::string CommandOf(const std::string& pid) {
    return FirstLine("/proc/" + pid + "/comm");
}

// The pseudo-terminal a master descriptor belongs to, from its fdinfo.
std::optional<int> MasterPtyIndex(const std::string& pid, const std::string& fd) {
    // Scans the fdinfo lines and takes the first tty-index line; a descriptor whose fdinfo has no
    // such line gives nothing.
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line)) {
        int index = 0;
        if (std::sscanf(line.c_str(), "tty-index: %d", &index) == 1)
            return index;
    }
    return std::nullopt;
}

// Every process with the device open, as far as this user may look into
// other processes. The process that holds the master of a pseudo-terminal
// keeps its slave open as the line's other end; it is no holder.
std::vector<PortHolder> FindHolders(const struct stat& device) {
    std::vector<PortHolder> holders;
    // The far-end test runs only for a pseudo-terminal slave; for any other device, each matching
    // descriptor makes its process a holder.
    const bool ptySlave = IsPtySlave(device.st_rdev);
    std::error_code error;
    for (auto process = fs::directory_iterator("/proc", error);
         !error && process != fs::directory_iterator(); process.increment(error)) {
        const std::string pid = process->path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        bool holds = false;
        bool farEnd = false;
        std::error_code fdError;
        // A process whose fd directory cannot be listed, such as another user's without privilege,
        // is skipped silently. Holders can therefore be missing from the list.
        for (auto fd = fs::directory_iterator(process->path() / "fd", fdError);
             !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
            struct stat target {};
            // stat follows the descriptor's link to the opened file; pipes, sockets and regular
            // files are not character devices and are skipped.
            if (stat(fd->path().c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
                continue;
            // Descriptors are matched by device number, so a process that opened the node through
            // any path or link counts.
            if (target.st_rdev == device.st_rdev)
                holds = true;
            else if (ptySlave && IsPtyMaster(target.st_rdev) &&
                     MasterPtyIndex(pid, fd->path().filename().string()) ==
                         PtyIndex(device.st_rdev))
                farEnd = true;
        }
        // A process that holds both this slave and its own master is the line's far end and is
        // left out, even though it has the slave open.
        if (holds && !farEnd)
            holders.push_back({std::stoi(pid), CommandOf(pid)});
    }
    return holders;
}

// The processes that hold an advisory lock (flock) on the node, from the
// kernel's lock table; it names them even when their /proc entries are closed
// to this user.
std::vector<int> LockHolders(const struct stat& node) {
    std::vector<int> pids;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number;
        std::string type;
        std::string mode;
        std::string access;
        std::string id;
        int pid = 0;
        // Only FLOCK entries count, so POSIX record locks on the node are not reported.
        if (!(fields >> number >> type >> mode >> access >> pid >> id) || type != "FLOCK")
            continue; // "->" marks a process waiting for the lock
        unsigned deviceMajor = 0;
        unsigned deviceMinor = 0;
        unsigned long inode = 0;
        // The device numbers are hexadecimal and the inode is decimal, so "00:05:1234" gives
        // device 0:5 and inode 1234. They are compared with st_dev and st_ino, the file system
        // entry of the node, not the device it names.
        if (std::sscanf(id.c_str(), "%x:%x:%lu", &deviceMajor, &deviceMinor, &inode) != 3)
            continue;
        if (makedev(deviceMajor, deviceMinor) == node.st_dev && inode == node.st_ino && pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

// Adds each lock holder that the descriptor scan did not already list, so a PID appears once. The
// lock table can name processes whose descriptors could not be read.
void AddLockHolders(const struct stat& node, PortDiagnosis& diagnosis) {
    for (const int pid : LockHolders(node)) {
        const bool known =
            std::any_of(diagnosis.holders.begin(), diagnosis.holders.end(),
                        [pid](const PortHolder& holder) { return holder.pid == pid; });
        if (!known)
            diagnosis.holders.push_back({pid, CommandOf(std::to_string(pid))});
    }
}

// Tries the usb-serial bus entry first, then the tty class's device link. `name` is the resolved
// device's file name. An empty name or a device without the attribute gives nothing.
std::optional<int> LatencyTimer(const std::string& sysfsRoot, const std::string& name) {
    if (name.empty())
        return std::nullopt;
    if (auto value = NumberIn(sysfsRoot + "/bus/usb-serial/devices/" + name + "/latency_timer"))
        return value;
    return NumberIn(sysfsRoot + "/class/tty/" + name + "/device/latency_timer");
}

// Members of the device's group may open it when the group may read and
// write it; the superuser's group is no fix to suggest.
void FindFixingGroup(const struct stat& node, PortDiagnosis& diagnosis) {
    // Both group read and write bits are needed. With mode 0600 or group 0, `group` stays empty,
    // which DescribePortCondition turns into the owner-only advice.
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || node.st_gid == 0)
        return;
    diagnosis.group = GroupName(node.st_gid);
    // Pending means the group database lists the user while this process does not carry the group
    // yet, so a new login is enough.
    diagnosis.groupPending =
        !ProcessHasGroup(node.st_gid) && UserListedInGroup(geteuid(), node.st_gid);
}

// Permission and busy failures return before `error` is set, because their texts do not show the
// system's words; every other case records them.
void DiagnoseOpenFailure(int error, const struct stat& node, PortDiagnosis& diagnosis) {
    switch (error) {
    case EACCES:
    case EPERM:
        diagnosis.condition = PortCondition::PermissionDenied;
        FindFixingGroup(node, diagnosis);
        return;
    case EBUSY:
        diagnosis.condition = PortCondition::Busy;
        // The open itself reported busy, so holders from the lock table are added to those the
        // descriptor scan found.
        AddLockHolders(node, diagnosis);
        return;
    case EIO:
    case ENXIO:
    case ENODEV:
        diagnosis.condition = PortCondition::NoHardware;
        break;
    default:
        diagnosis.condition = PortCondition::Unopenable;
        break;
    }
    diagnosis.error = SystemText(error);
}

// Joins the holders as "PID 1234 (name)", separated by commas.
std::string HolderList(const std::vector<PortHolder>& holders) {
    std::string text;
    for (const PortHolder& holder : holders) {
        if (!text.empty())
            text += ", ";
        text += "PID " + std::to_string(holder.pid) + " (" + holder.command + ")";
    }
    return text;
}

// Holders can be empty here when the open reported busy and neither scan found a process;
// otherwise lockHeld picks the verb.
std::string BusyText(const PortDiagnosis& diagnosis) {
    std::string text = "busy, ";
    if (diagnosis.holders.empty())
        return text + "held by a process this user cannot see; close the program that uses it";
    text += (diagnosis.lockHeld ? "locked by " : "held by ") + HolderList(diagnosis.holders);
    // A holder with this one command name gets advice to replug the adapter instead of advice to
    // close a program.
    const bool modemManager =
        std::any_of(diagnosis.holders.begin(), diagnosis.holders.end(),
                    [](const PortHolder& holder) { return holder.command == "ModemManager"; });
    if (modemManager)
        return text + "; the package's udev rule tells ModemManager to leave serial adapters "
                      "alone: unplug the adapter and plug it in again";
    return text + "; close that program or give it another port";
}

} // namespace

// Fields are set in step order, and each early return leaves the later fields at their defaults; a
// Missing result, for example, has no holders and no latency.
PortDiagnosis DiagnosePort(const std::string& device, const std::string& sysfsRoot) {
    PortDiagnosis diagnosis;
    diagnosis.device = device;
    // The effective user, the one whose rights the open below is tested with.
    diagnosis.user = UserName(geteuid());

    struct stat node {};
    if (stat(device.c_str(), &node) != 0) {
        // errno is saved before further library calls can change it.
        const int error = errno;
        std::error_code ignored;
        // ENOTDIR, where a part of the path is no directory, also counts as missing. Only a
        // dangling symbolic link gets its target recorded, read without following it.
        if (error == ENOENT || error == ENOTDIR) {
            diagnosis.condition = PortCondition::Missing;
            if (fs::is_symlink(fs::symlink_status(device, ignored)))
                diagnosis.linkTarget = fs::read_symlink(device, ignored).string();
        } else if (error == EACCES) {
            diagnosis.condition = PortCondition::PermissionDenied; // a folder on the way
        } else {
            // Any other stat error keeps the default condition Unopenable, with the system text.
            diagnosis.error = SystemText(error);
        }
        return diagnosis;
    }
    std::error_code ignored;
    // Resolves every link in the path; on failure realDevice is left empty.
    diagnosis.realDevice = fs::canonical(device, ignored).string();
    if (!S_ISCHR(node.st_mode)) {
        diagnosis.condition = PortCondition::NotSerial;
        diagnosis.kind = FileKind(node.st_mode);
        return diagnosis;
    }
    // The timer is looked up by the resolved device's file name.
    diagnosis.latencyTimerMs =
        LatencyTimer(sysfsRoot, fs::path(diagnosis.realDevice).filename().string());
    // Holders are collected before the open, so a failed open still reports who has the node.
    diagnosis.holders = FindHolders(node);

    // O_NOCTTY keeps the device from becoming this process's controlling terminal, O_NONBLOCK
    // keeps the open from waiting for a carrier, and O_CLOEXEC keeps the descriptor from child
    // programs.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        DiagnoseOpenFailure(errno, node, diagnosis);
        return diagnosis;
    }
    // A descriptor that fails IsSerialLine but is still a terminal is reported as a session's
    // terminal; anything else gets its file kind.
    if (!IsSerialLine(fd)) {
        const bool terminal = isatty(fd) == 1;
        close(fd);
        diagnosis.condition = PortCondition::NotSerial;
        diagnosis.kind = terminal ? "the terminal of a login session" : FileKind(node.st_mode);
        return diagnosis;
    }
    // A non-blocking exclusive lock tests for another holder and is released at once when granted.
    // Only EWOULDBLOCK counts as held; other flock errors leave lockHeld false.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        flock(fd, LOCK_UN);
    else
        diagnosis.lockHeld = errno == EWOULDBLOCK;
    close(fd);
    if (diagnosis.lockHeld)
        AddLockHolders(node, diagnosis);
    // Busy when a lock was held or the earlier scan found another process with the node open.
    diagnosis.condition = (diagnosis.lockHeld || !diagnosis.holders.empty())
                              ? PortCondition::Busy
                              : PortCondition::Usable;
    return diagnosis;
}

// Permission and busy failures still mean that a node exists at the path.
bool PortIsPresent(const PortDiagnosis& diagnosis) {
    return diagnosis.condition != PortCondition::Missing &&
           diagnosis.condition != PortCondition::NoHardware;
}

// Each branch reads only the fields its diagnosis step set; Unopenable leaves the switch for the
// common text with the system's words.
std::string DescribePortCondition(const PortDiagnosis& diagnosis) {
    switch (diagnosis.condition) {
    case PortCondition::Usable:
        return "usable";
    case PortCondition::Missing:
        if (!diagnosis.linkTarget.empty())
            return "not there (a link to " + diagnosis.linkTarget +
                   ", which does not exist); start what provides it or map the COM port to "
                   "another device in [Ports]";
        return "not there; plug the adapter in or map the COM port to an existing device in "
               "[Ports]";
    case PortCondition::NoHardware:
        return "no serial hardware behind it (" + diagnosis.error +
               "); map the COM port to the adapter's device in [Ports]";
    case PortCondition::NotSerial:
        return diagnosis.kind + ", not a serial device; map the COM port to a serial device "
                                "(such as /dev/ttyUSB0) in [Ports]";
    case PortCondition::PermissionDenied:
        // An empty group means FindFixingGroup found no group with read and write access, or it
        // never ran because the stat itself was denied. In both cases the owner-only advice is
        // given.
        if (diagnosis.group.empty())
            return "permission denied; only its owner may open it (the package's udev rule "
                   "gives USB serial adapters to group dialout)";
        if (diagnosis.groupPending)
            return "permission denied; user " + diagnosis.user + " is in group " + diagnosis.group +
                   ", but this login is not yet: log out and in again";
        return "permission denied; add user " + diagnosis.user + " to group " + diagnosis.group +
               " (sudo adduser " + diagnosis.user + " " + diagnosis.group + ") and log in again";
    case PortCondition::Busy:
        return BusyText(diagnosis);
    case PortCondition::Unopenable:
        break;
    }
    return "cannot be opened (" + diagnosis.error + ")";
}

// Empty only for Usable; every other condition is prefixed with the path as mapped, not the
// resolved one.
std::string DescribePortProblem(const PortDiagnosis& diagnosis) {
    if (diagnosis.condition == PortCondition::Usable)
        return {};
    return diagnosis.device + ": " + DescribePortCondition(diagnosis);
}

std::string DescribeLatency(const PortDiagnosis& diagnosis) {
    // Nothing when the timer is unknown or already 1 ms or less. A value of 16, for example, gives
    // the warning, with the resolved device name in the echo command.
    if (!diagnosis.latencyTimerMs || *diagnosis.latencyTimerMs <= 1)
        return {};
    const std::string name = fs::path(diagnosis.realDevice).filename().string();
    return "latency timer " + std::to_string(*diagnosis.latencyTimerMs) +
           " ms, which slows every exchange; the package's udev rule sets 1 ms when the adapter "
           "is plugged in (now, as root: echo 1 > /sys/bus/usb-serial/devices/" +
           name + "/latency_timer)";
}

} // namespace tavrinel
