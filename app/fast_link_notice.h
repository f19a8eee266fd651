#pragma once

#include "app/station_state.h"
#include "config/startup_config.h"
#include "platform/serial_port.h"

#include <ostream>
#include <string>

namespace tavrinel {

// With the fast link on, asks the port for low latency and notes what holds
// the link back on the open port (a USB adapter's latency timer): the
// station shows it, and says it once on standard error.
class FastLinkNotice {
public:
    FastLinkNotice(const StartupConfig& config, SerialPort& port, StationState& state,
                   std::ostream& errors);

    // Asks the port for low latency; with Spec timing nothing changes.
    void start();
    // After every opening of the port.
    void portOpened();

private:
    const StartupConfig& m_config;
    SerialPort& m_port;
    StationState& m_state;
    std::ostream& m_errors;
    std::string m_said; // the advice already written to standard error
};

} // namespace tavrinel
