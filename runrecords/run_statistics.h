#pragma once

#include <string>

namespace tavrinel::runrecords {

// The first-pass yield of one hour: of the boxes whose first Program run
// started in that hour, how many were done by it. A box is its serial
// number; a run without one counts as a box of its own.
struct HourlyYield {
    std::string hourUtc; // "2026-12-13T04"
    int firstRuns = 0;
    int passed = 0;
    double percent() const { return firstRuns == 0 ? 0.0 : 100.0 * passed / firstRuns; }
};

// How many runs took how long: one of equal bins from the shortest run to
// the longest.
struct CycleTimeBin {
    double fromSeconds = 0;
    double toSeconds = 0;
    int runs = 0;
};

} // namespace tavrinel::runrecords
