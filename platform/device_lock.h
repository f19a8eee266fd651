#pragma once

#include <string>

namespace tavrinel {

// Holds a serial device for one station. Two stations must never talk to
// one box at once, whatever the names they reach it by: COM1 mapped to
// /dev/ttyUSB0 and COM2 to a by-id link of the same adapter, or the box
// simulator's link and its pseudo-terminal. So the lock belongs to the real
// device (the path with every symbolic link resolved) and is an advisory
// lock on the device itself, which every process of the tool asks for,
// root included (root ignores the exclusive-open flag of a terminal).
class DeviceLock {
public:
    enum class Result { Locked, Missing, Busy, Failed };

    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Resolves the path and takes the lock without waiting. Opening the
    // device for the lock neither flushes nor changes the line settings, so
    // a line another station uses is left as it is.
    Result acquire(const std::string& path);
    void release();

    bool held() const { return m_descriptor >= 0; }
    // The descriptor the lock is held on (-1 when none is held).
    int descriptor() const { return m_descriptor; }
    // The resolved path of the locked device ("" when none is held).
    const std::string& device() const { return m_device; }

    // The path with every symbolic link resolved; "" when it does not exist.
    static std::string realDevicePath(const std::string& path);

private:
    int m_descriptor = -1;
    std::string m_device;
};

} // namespace tavrinel
