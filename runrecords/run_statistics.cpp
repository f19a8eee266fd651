#include "runrecords/run_statistics.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace tavrinel::runrecords {

std::vector<HourlyYield> FirstPassYieldPerHour(std::span<const RunRecord> runs) {
    // The Program runs oldest first, so a box's first run comes first.
    std::vector<const RunRecord*> programs;
    for (const RunRecord& run : runs)
        if (run.kind == "Program")
            programs.push_back(&run);
    std::stable_sort(programs.begin(), programs.end(), [](const RunRecord* a, const RunRecord* b) {
        return a->startedUtc < b->startedUtc;
    });
    std::unordered_set<std::string> seen;
    std::map<std::string, HourlyYield> hours;
    for (const RunRecord* run : programs) {
        if (!run->serialNumber.empty() && !seen.insert(run->serialNumber).second)
            continue; // a retry of a box already counted
        const std::string hour = run->startedUtc.substr(0, 13);
        HourlyYield& yield = hours[hour];
        yield.hourUtc = hour;
        ++yield.firstRuns;
        if (run->succeeded)
            ++yield.passed;
    }
    std::vector<HourlyYield> result;
    result.reserve(hours.size());
    for (auto& [hour, yield] : hours)
        result.push_back(yield);
    return result;
}

std::vector<CycleTimeBin> CycleTimeHistogram(std::span<const RunRecord> runs, int bins) {
    std::vector<CycleTimeBin> histogram;
    if (bins <= 0 || runs.empty())
        return histogram;
    std::int64_t longest = 0;
    for (const RunRecord& run : runs)
        longest = std::max(longest, run.durationMs);
    const double width = std::max<double>(1.0, static_cast<double>(longest) / bins);
    histogram.resize(static_cast<std::size_t>(bins));
    for (int i = 0; i < bins; ++i) {
        histogram[static_cast<std::size_t>(i)].fromSeconds = i * width / 1000.0;
        histogram[static_cast<std::size_t>(i)].toSeconds = (i + 1) * width / 1000.0;
    }
    for (const RunRecord& run : runs) {
        const int bin = std::clamp(static_cast<int>(static_cast<double>(run.durationMs) / width), 0,
                                   bins - 1);
        ++histogram[static_cast<std::size_t>(bin)].runs;
    }
    return histogram;
}

} // namespace tavrinel::runrecords
