/*
 * Keeps the station's connection view in step with decisions about the line. Each decision resets
 * the unsupported and checked-version notes, copies the identified box when connected, and sets
 * both run permissions to the connection state.
 */
#include "app/box_connection.h"

namespace tavrinel {

BoxConnection::BoxConnection(StationState& state, const StartupConfig& config)
    : m_state(state)
    , m_config(config) {}

void BoxConnection::ShowConnectionState(bool connected) {
    ConnectionState& connection = m_state.connection;
    connection.unsupported.reset();
    connection.checkedVersion.reset();
    if (connected) {
        connection.status = Connection::Connected;
        connection.box = m_state.box;
        // The frames stay as they were for a box without such data.
        if (!m_config.automaticVariant() && m_state.box.isFenra())
            connection.boxDataShown = true;
    } else {
        connection.status = Connection::NotConnected;
        connection.boxDataShown = false;
        m_state.progress = 0;
    }
    m_state.runsAllowed = {connected, connected};
}

void BoxConnection::boxLost() {
    // Busy is cleared before the state change, so the hourglass ends even though the box is gone.
    m_state.busy = false;
    ShowConnectionState(false);
}

BoxData BoxDataRead(const BoxQueries& queries, const ParameterFiles& parameterFiles,
                    const BoxIdentity& box) {
    // The image's info block and the production values are taken as last read; no new query is
    // sent here.
    return {parameterFiles.DecodeParameterInfo(), queries.production(), box.family};
}

} // namespace tavrinel
