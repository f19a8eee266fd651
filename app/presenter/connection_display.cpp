/*
 * Formats the controller version and writes the first two status-bar panels and the
 * controller-version label from the connection state. ShowConnection first sets a base display
 * from the connection status. A checked version then replaces the texts. An unsupported version
 * replaces the first panel's text last, and the lamp stays as set.
 */
#include "app/presenter/connection_display.h"

namespace tavrinel {

std::string ControllerVersionText(const ControllerVersion& version, bool withThird) {
    std::string text =
        "Controllerversion " + std::to_string(version.main) + "." + std::to_string(version.sub);
    if (withThird)
        text += "." + std::to_string(version.third);
    return text;
}

bool ShowsThirdNumber(const StartupConfig& config) {
    return config.appType == AppType::NoUnlockDialog || config.automaticVariant() ||
           config.subVersion;
}

void ShowConnection(const StartupConfig& config, const StationState& state,
                    MainWindowState& window) {
    const ConnectionState& connection = state.connection;
    // A reference, so every assignment to panel below writes into statusBar[0] itself.
    StatusPanel& panel = window.statusBar[0];
    if (connection.status == Connection::Connected) {
        const std::string version =
            ControllerVersionText(connection.box.controller, ShowsThirdNumber(config));
        panel = {version, Lamp::Green};
        window.controllerVersion = {version, colors::kConnected};
        window.statusBar[1].text = connection.box.typeName;
    } else {
        // Parallel programming identifies no box: it says so instead.
        panel = config.parallelProgramming ? StatusPanel{"Parallel Programming Mode", Lamp::Green}
                                           : StatusPanel{"No connection", Lamp::Red};
        // Until the first check, the label stays empty.
        const bool said = connection.status == Connection::NotConnected;
        // Only NotConnected says "No connection"; any other unconnected status leaves the label
        // empty.
        window.controllerVersion = {said && !config.parallelProgramming ? "No connection" : "",
                                    colors::kNotConnected};
        window.statusBar[1].text.clear();
    }
    // A checked version replaces both texts even when not connected, and leaves the lamp and
    // colour as they are.
    if (connection.checkedVersion) {
        const std::string version =
            ControllerVersionText(*connection.checkedVersion, ShowsThirdNumber(config));
        panel.text = version;
        window.controllerVersion.text = version;
    }
    // Always the two-number form, and it comes last, so it wins the panel text while the label
    // keeps the version.
    if (connection.unsupported)
        panel.text = ControllerVersionText(*connection.unsupported, false) + " is not supported!";
}

} // namespace tavrinel
