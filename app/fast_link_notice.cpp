/*
 * With the fast link on, requests low latency at start and, after each port opening, stores the
 * port's latency advice and writes each new text once to standard error.
 */
#include "app/fast_link_notice.h"

#include "config/version.h"

namespace tavrinel {

FastLinkNotice::FastLinkNotice(const StartupConfig& config, SerialPort& port, StationState& state,
                               std::ostream& errors)
    : m_config(config)
    , m_port(port)
    , m_state(state)
    , m_errors(errors) {}

void FastLinkNotice::start() {
    if (m_config.linkTiming == LinkTiming::Fast)
        m_port.requestLowLatency();
}

void FastLinkNotice::portOpened() {
    if (m_config.linkTiming != LinkTiming::Fast)
        return;
    const std::string advice = m_port.latencyAdvice();
    m_state.latencyAdvice = advice;
    // Repeated advice from reopening is written once.
    if (advice.empty() || advice == m_said)
        return;
    m_errors << kProgramName << ": " << advice << std::endl;
    m_said = advice;
}

} // namespace tavrinel
