/*
 * Decides whether one gang line may start a Program or Verify run. The checks run in order: no run
 * going on, then a file loaded and opened, then the parallel-programming shortcut, the connection,
 * compatibility, and finally the file's kind against the box. The first check that fails decides,
 * and the quiet ones give not ready with no problem text.
 */
#include "app/gang_line.h"

#include "programming/programming_sequence.h"

namespace tavrinel {

Readiness LineReadiness(const StartupConfig& config, const StationState& state, RunKind kind) {
    const bool allowed =
        kind == RunKind::Program ? state.runsAllowed.program : state.runsAllowed.verify;
    if (state.running() || !state.files.fileLoaded || !state.openedFile)
        return {};
    // Parallel programming identifies no box: Program is all it offers.
    if (config.parallelProgramming)
        return {allowed, ""};
    if (state.connection.status != Connection::Connected)
        return {};
    if (state.fileNotCompatible && state.checkCompatibility)
        return {false, "This file is not compatible!"};
    const FileSnapshot& snapshot = state.files.snapshot;
    if (auto mismatch = FileKindMismatch(state.box, *state.openedFile, snapshot.bytes))
        return {false, std::move(*mismatch)};
    return {allowed, ""};
}

} // namespace tavrinel
