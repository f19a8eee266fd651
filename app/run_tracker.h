#pragma once

#include "app/presenter/view.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "link/box_queries.h"
#include "paramfile/parameter_files.h"
#include "platform/clock.h"
#include "programming/run_progress.h"

namespace tavrinel {

// The connection monitor as a run sees it: quiet while the run uses the
// line, told when the run is done with the box.
class MonitorDuringRun {
public:
    virtual ~MonitorDuringRun() = default;
    virtual void pauseForRun() = 0;
    virtual void runDoneWithBox() = 0;
};

// Notes in the station state what a Program or Verify run reports: the run
// under way and its step, the bar, the outcome once it is decided, the box's
// data read back at the end. It keeps the connection monitor quiet from the
// run's first step until the run is done with the box, and brings the
// window up to date where the run asks for it.
class RunTracker : public RunProgress {
public:
    struct Parts {
        StationState& state;
        const StartupConfig& config;
        View& view;
        MonitorDuringRun& monitor;
        const BoxQueries& queries;
        const ParameterFiles& parameterFiles;
        const Clock& clock; // when a run starts and ends
    };

    explicit RunTracker(const Parts& parts);

    void runStarting(RunKind kind) override;
    void stepStarted(RunStep step) override;
    void progressed(int percent) override;
    void catchUp() override;
    void settled(const RunOutcome& outcome) override;
    void boxReleased() override;
    void runEnded(const RunOutcome& outcome) override;

private:
    Parts m_parts;
};

} // namespace tavrinel
