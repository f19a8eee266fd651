#include "app/run_tracker.h"

#include "app/box_connection.h"

namespace tavrinel {

RunTracker::RunTracker(const Parts& parts)
    : m_parts(parts) {}

void RunTracker::runStarting(RunKind kind) {
    StationState& state = m_parts.state;
    state.run = RunInProgress{kind, std::nullopt, false, m_parts.clock.monotonicMs()};
    state.lastRecord.reset(); // the record of this run comes at its end
    // The pressed button stays off until the next tick has seen the box again.
    if (kind == RunKind::Program)
        state.runsAllowed.program = false;
    else
        state.runsAllowed.verify = false;
}

void RunTracker::stepStarted(RunStep step) {
    StationState& state = m_parts.state;
    state.run->step = step;
    if (step == RunStep::Programming || step == RunStep::Verifying) {
        state.busy = true;
        // No identification frame may mix into the run's frames.
        m_parts.monitor.pauseForRun();
    }
    m_parts.view.refresh();
}

void RunTracker::progressed(int percent) {
    m_parts.state.progress = percent;
}

void RunTracker::catchUp() {
    m_parts.view.refresh();
}

void RunTracker::settled(const RunOutcome& outcome) {
    StationState& state = m_parts.state;
    state.lastOutcome = outcome;
    state.resultShown = true;
    state.run->settled = true;
    // The operator may have to answer a message about the record next.
    if (!outcome.succeeded())
        state.busy = false;
    m_parts.view.refresh();
}

void RunTracker::boxReleased() {
    m_parts.monitor.runDoneWithBox();
}

void RunTracker::runEnded(const RunOutcome& outcome) {
    StationState& state = m_parts.state;
    state.lastOutcome = outcome; // with its record
    if (outcome.productionReadBack)
        state.boxData = BoxDataRead(m_parts.queries, m_parts.parameterFiles, state.box);
    state.busy = false;
    // Parallel programming never sees the box: Program stays at hand.
    if (m_parts.config.parallelProgramming)
        state.runsAllowed.program = true;
    if (state.run)
        state.lastRun =
            LastRun{m_parts.clock.now(), m_parts.clock.monotonicMs() - state.run->startedMs};
    state.run.reset();
}

} // namespace tavrinel
