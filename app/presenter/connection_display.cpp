#include "app/presenter/connection_display.h"

namespace tavrinel {

ConnectionDisplay::ConnectionDisplay(MainWindowState& window, const StartupConfig& config,
                                     const BoxIdentity& box)
    : m_window(window)
    , m_config(config)
    , m_box(box) {}

std::string ConnectionDisplay::ControllerVersionText(const ControllerVersion& version,
                                                     bool withThird) {
    std::string text =
        "Controllerversion " + std::to_string(version.main) + "." + std::to_string(version.sub);
    if (withThird)
        text += "." + std::to_string(version.third);
    return text;
}

bool ConnectionDisplay::showsThirdNumber() const {
    return m_config.appType == AppType::NoUnlockDialog || m_config.automaticVariant() ||
           m_config.subVersion;
}

void ConnectionDisplay::boxLost() {
    m_window.busyCursor = false;
    ShowConnectionState(false);
}

void ConnectionDisplay::ShowConnectionState(bool connected) {
    StatusPanel& connection = m_window.statusBar[0];
    if (!connected) {
        m_window.progress = 0;
        if (m_config.parallelProgramming) {
            connection = {"Parallel Programming Mode", Lamp::Green};
            m_window.controllerVersion.text.clear();
        } else {
            connection = {"No connection", Lamp::Red};
            m_window.controllerVersion.text = "No connection";
        }
        m_window.controllerVersion.color = colors::kNotConnected;
        m_window.statusBar[1].text.clear();
        m_window.parameterFrameVisible = false;
        m_window.productionFrameVisible = false;
    } else {
        const std::string version = ControllerVersionText(m_box.controller, showsThirdNumber());
        connection = {version, Lamp::Green};
        m_window.controllerVersion.text = version;
        m_window.controllerVersion.color = colors::kConnected;
        m_window.statusBar[1].text = m_box.typeName;
        if (!m_config.automaticVariant() && m_box.isFenra()) {
            m_window.parameterFrameVisible = true;
            m_window.productionFrameVisible = true;
        }
    }
    m_window.program.enabled = connected;
    m_window.verify.enabled = connected;
}

} // namespace tavrinel
