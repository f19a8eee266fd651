#pragma once

#include <string>
#include <vector>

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

// How many runs of a kind took how long: one of equal bins from the
// shortest run to the longest, of the runs that reached the box.
struct CycleTimeBin {
    double fromSeconds = 0;
    double toSeconds = 0;
    int runs = 0;
};

// The value axis of a chart of counts: whole numbers from 0 to `top`, a
// tick every `step`, so that a bar of height 1 reaches the "1" line.
struct WholeNumberAxis {
    int top = 1;
    int step = 1;
    // 0, step, 2 step, ..., top.
    std::vector<int> ticks() const;
};

// The axis for counts up to `largest`: steps of 1, 2 or 5 times a power of
// ten, the fewest ticks that leave at most six intervals, the top the first
// tick at or above `largest` (at least 1).
WholeNumberAxis WholeNumberAxisFor(int largest);

} // namespace tavrinel::runrecords
