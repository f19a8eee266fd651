#include "platform/device_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace tavrinel {

std::string DeviceLock::realDevicePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.string();
}

DeviceLock::Result DeviceLock::acquire(const std::string& path) {
    release();
    const std::string device = realDevicePath(path);
    if (device.empty())
        return Result::Missing;

    // O_NONBLOCK: a terminal without carrier must not hold up the open.
    // O_NOCTTY: the tool never becomes the line's controlling process.
    const int descriptor = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return Result::Missing;
        // EBUSY: another process holds the terminal in exclusive mode.
        return errno == EBUSY ? Result::Busy : Result::Failed;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(descriptor);
        return busy ? Result::Busy : Result::Failed;
    }
    m_descriptor = descriptor;
    m_device = device;
    return Result::Locked;
}

void DeviceLock::release() {
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor); // closing the descriptor drops the lock
    m_descriptor = -1;
    m_device.clear();
}

} // namespace tavrinel
