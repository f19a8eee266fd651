/*
 * Picks a chart axis for whole-number counts by trying steps of 1, 2, 5, 10, 20, 50 and so on
 * until one covers the largest count in at most six intervals.
 */
#include "runrecords/run_statistics.h"

#include <climits>

namespace tavrinel::runrecords {

namespace {
constexpr int kMostIntervals = 6;
}

std::vector<int> WholeNumberAxis::ticks() const {
    std::vector<int> values;
    // long long keeps value + step from overflowing int when top is close to INT_MAX.
    for (long long value = 0; value <= top; value += step)
        values.push_back(static_cast<int>(value));
    return values;
}

WholeNumberAxis WholeNumberAxisFor(int largest) {
    const long long most = largest < 1 ? 1 : largest;
    for (long long power = 1;; power *= 10) {
        for (long long factor : {1, 2, 5}) {
            const long long step = factor * power;
            // Example: largest 17 fails step 1 (17 intervals) and step 2 (9), then takes step 5,
            // with 4 intervals, top 20 and ticks 0, 5, 10, 15, 20.
            const long long intervals = (most + step - 1) / step;
            if (intervals > kMostIntervals)
                continue;
            const long long top = intervals * step;
            // Counts near the end of int: one interval up to the count itself.
            if (top > INT_MAX)
                return {static_cast<int>(most), static_cast<int>(most)};
            return {static_cast<int>(top), static_cast<int>(step)};
        }
    }
}

} // namespace tavrinel::runrecords
