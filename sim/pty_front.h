#pragma once

#include "platform/serial_port.h"

#include <span>
#include <string>

namespace tavrinel::sim {

// A pseudo-terminal whose slave side the tool opens as its serial port. The
// simulator keeps a slave descriptor of its own open, so the master never
// sees a hang-up when the tool closes and reopens the port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair and puts the line into raw mode (no echo, no line
    // discipline, 8 data bits).
    bool open(std::string& error);
    int masterFd() const { return m_master; }
    const std::string& devicePath() const { return m_devicePath; }

    // Appends what the tool wrote to `bytes`; false on an error of the
    // pseudo-terminal (nothing to read is no error).
    bool read(Bytes& bytes);
    // Writes as much as the line takes without waiting; returns that count.
    std::size_t write(std::span<const std::uint8_t> bytes);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_devicePath;
};

// A symbolic link to the device that stays where the COM mapping expects it.
class DeviceLink {
public:
    DeviceLink() = default;
    ~DeviceLink() { remove(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Points `linkPath` at `target`, replacing an existing symbolic link (one
    // left behind by a simulator that was killed); refuses to replace
    // anything else.
    bool create(const std::string& linkPath, const std::string& target, std::string& error);
    // Removes the link if it still points at our device; another simulator
    // may have taken the path over meanwhile.
    void remove();

private:
    std::string m_linkPath;
    std::string m_target;
};

} // namespace tavrinel::sim
