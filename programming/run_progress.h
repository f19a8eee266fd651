#pragma once

#include "domain/progress_sink.h"
#include "programming/run_outcome.h"

namespace tavrinel {

// The steps of a run whose start the operator sees. From Programming and
// Verifying on, the run uses the line.
enum class RunStep {
    Programming,           // a Program run starts
    ClearingHistory,       // after the transfer
    VerifyingAfterProgram, // the read-back of a Program run
    Verifying,             // a Verify run starts
};

// What a Program or Verify run reports while it runs.
class RunProgress : public ProgressSink {
public:
    // The run is about to change the box: the window locks its controls.
    virtual void runStarting(RunKind kind) = 0;
    virtual void stepStarted(RunStep step) = 0;
    // The outcome is decided; what follows (the restart of the box, the
    // record) does not change it. The operator sees it at once.
    virtual void settled(const RunOutcome& outcome) = 0;
    // The run is done with the box: whatever it changed is in place. Only
    // the end pause follows. Not told by a Verify run that refused its file
    // before touching the line.
    virtual void boxReleased() = 0;
    // The run is over; the window unlocks its controls.
    virtual void runEnded(const RunOutcome& outcome) = 0;
};

} // namespace tavrinel
