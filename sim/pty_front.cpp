/*
 * Gives the simulator a pseudo-terminal whose slave side the tool opens as its serial port, while
 * the simulator reads and writes the master side without blocking. The simulator holds its own
 * slave descriptor so the raw settings stay in place across the tool's opens and closes.
 * DeviceLink optionally publishes the slave path under a fixed name and takes it away at the end.
 */
#include "sim/pty_front.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tavrinel::sim {

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The descriptor is reset to -1, so closing twice is harmless.
void CloseQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    CloseQuietly(m_slave);
    CloseQuietly(m_master);
}

bool PseudoTerminal::open(std::string& error) {
    // O_NOCTTY keeps the new terminal from becoming the process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        error = SystemError("cannot create a pseudo-terminal");
        return false;
    }
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    char name[128];
    // grantpt and unlockpt must succeed before the slave can be opened; ptsname_r gives its path.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        error = SystemError("cannot prepare the pseudo-terminal");
        CloseQuietly(m_master);
        return false;
    }
    m_devicePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = SystemError("cannot open " + m_devicePath);
        CloseQuietly(m_master);
        return false;
    }
    // Raw: the tool's bytes pass untouched, and above all nothing the box
    // sends is echoed back to it as if the tool had sent it.
    termios settings{};
    // On the failures from here on, both descriptors stay open and the destructor closes them.
    if (tcgetattr(m_slave, &settings) != 0) {
        error = SystemError("cannot read the line settings of " + m_devicePath);
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    // Reads on the slave return as soon as one byte is there, with no inter-byte timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    // The speed is only what the tool reads back; the pseudo-terminal does not pace bytes, which
    // the line model does instead.
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(m_slave, TCSANOW, &settings) != 0) {
        error = SystemError("cannot set the line settings of " + m_devicePath);
        return false;
    }
    // A non-blocking master keeps the poll loop's reads and writes from ever stalling.
    const int flags = fcntl(m_master, F_GETFL);
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = SystemError("cannot make the pseudo-terminal non-blocking");
        return false;
    }
    return true;
}

// Appends everything that is available. It returns true once the master would block, and false on
// end of file or any other error.
bool PseudoTerminal::read(Bytes& bytes) {
    std::uint8_t buffer[1024];
    while (true) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            bytes.insert(bytes.end(), buffer, buffer + count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Returns how many bytes went out, stopping at the first would-block or error; callers compare the
// result with the size.
std::size_t PseudoTerminal::write(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_master, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // the line is full: nobody reads
    }
    return written;
}

// Refuses to replace anything that is not a symbolic link, while an existing link is replaced. The
// temporary name carries the process id, so two simulators do not clash over it.
bool DeviceLink::create(const std::string& linkPath, const std::string& target,
                        std::string& error) {
    struct stat existing {};
    if (lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // A new link under a temporary name renamed over the old one: the path
    // never disappears for a tool that opens it meanwhile.
    const std::string temporary = linkPath + ".new-" + std::to_string(getpid());
    ::unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        error = SystemError("cannot create the link " + linkPath);
        return false;
    }
    // rename replaces the old link in one step.
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = SystemError("cannot create the link " + linkPath);
        ::unlink(temporary.c_str());
        return false;
    }
    m_linkPath = linkPath;
    m_target = target;
    return true;
}

// Removes the link only if it still points at this device, so a link that another simulator has
// taken over since is left alone. readlink does not terminate the text, so the returned length is
// used.
void DeviceLink::remove() {
    if (m_linkPath.empty())
        return;
    char pointsTo[4096];
    const ssize_t length = readlink(m_linkPath.c_str(), pointsTo, sizeof pointsTo - 1);
    if (length >= 0 && std::string(pointsTo, static_cast<std::size_t>(length)) == m_target)
        ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

} // namespace tavrinel::sim
