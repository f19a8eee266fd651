#pragma once

#include "app/station_state.h"
#include "config/startup_config.h"
#include "link/box_queries.h"
#include "paramfile/parameter_files.h"

namespace tavrinel {

// What the station knows of the connection to its box. ShowConnectionState
// notes a decision about the line, as the window then shows it; a query that
// gives the box up ends the hourglass and shows the box gone.
class BoxConnection : public BoxLossListener {
public:
    BoxConnection(StationState& state, const StartupConfig& config);

    // Connected: the box as identified now is the one on the line, and
    // Program and Verify may be pressed; not connected: they may not, and
    // the run's bar goes back to 0.
    void ShowConnectionState(bool connected);
    void boxLost() override;

private:
    StationState& m_state;
    const StartupConfig& m_config;
};

// The data a Fenra box holds, as the queries last read them: the info block
// (which ReadBoxProductionData put into the image's 968..1023) and the
// production values.
[[nodiscard]] BoxData BoxDataRead(const BoxQueries& queries, const ParameterFiles& parameterFiles,
                                  const BoxIdentity& box);

} // namespace tavrinel
