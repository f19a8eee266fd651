#include "app/fast_link_notice.h"

#include "config/version.h"

namespace tavrinel {

namespace {
constexpr const char* kFastLinkPanel = "Fast link";
constexpr const char* kFastLinkToolTip =
    "Replies are taken as soon as they are complete (LinkTiming=Fast in Version.ini)";
} // namespace

FastLinkNotice::FastLinkNotice(const StartupConfig& config, SerialPort& port,
                               MainWindowState& window, std::ostream& errors)
    : m_config(config)
    , m_port(port)
    , m_window(window)
    , m_errors(errors) {}

void FastLinkNotice::Start() {
    if (m_config.linkTiming != LinkTiming::Fast)
        return;
    m_port.requestLowLatency();
    m_window.linkTiming = kFastLinkPanel;
    m_window.linkTimingToolTip = kFastLinkToolTip;
}

void FastLinkNotice::PortOpened() {
    if (m_config.linkTiming != LinkTiming::Fast)
        return;
    const std::string advice = m_port.latencyAdvice();
    m_window.linkTimingToolTip = advice.empty() ? kFastLinkToolTip : "Fast link slowed: " + advice;
    m_window.linkTiming = advice.empty() ? kFastLinkPanel : "Fast link (slowed)";
    if (advice.empty() || advice == m_said)
        return;
    m_errors << kProgramName << ": " << advice << std::endl;
    m_said = advice;
}

} // namespace tavrinel
