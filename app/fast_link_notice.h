#pragma once

#include "app/presenter/window_state.h"
#include "config/startup_config.h"
#include "platform/serial_port.h"

#include <ostream>
#include <string>

namespace tavrinel {

// Tells the operator that the fast link is on, in the status bar, and what
// holds it back on the open port (a USB adapter's latency timer), in the
// status bar's panel and once on standard error.
class FastLinkNotice {
public:
    FastLinkNotice(const StartupConfig& config, SerialPort& port, MainWindowState& window,
                   std::ostream& errors);

    // Asks the port for low latency and shows the panel; with Spec timing
    // nothing changes.
    void Start();
    // After every opening of the port.
    void PortOpened();

private:
    const StartupConfig& m_config;
    SerialPort& m_port;
    MainWindowState& m_window;
    std::ostream& m_errors;
    std::string m_said; // the advice already written to standard error
};

} // namespace tavrinel
