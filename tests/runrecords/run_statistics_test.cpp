// The figures of the history's charts.
#include "runrecords/run_statistics.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

RunRecord MakeRun(const std::string& started, const std::string& serial, bool succeeded,
                  std::int64_t durationMs = 1000, const std::string& kind = "Program") {
    RunRecord run;
    run.runId = started + serial;
    run.startedUtc = started;
    run.serialNumber = serial;
    run.succeeded = succeeded;
    run.durationMs = durationMs;
    run.kind = kind;
    return run;
}

TEST(FirstPassYield, CountsEachBoxByItsFirstProgramRun) {
    const std::vector<RunRecord> runs = {
        // newest first, as the history holds them
        MakeRun("2026-12-13T05:10:00Z", "3", true), // box 3 again: not a first pass
        MakeRun("2026-12-13T05:05:00Z", "4", true),
        MakeRun("2026-12-13T05:01:00Z", "", false),                 // no serial: a box of its own
        MakeRun("2026-12-13T04:50:00Z", "2", true, 1000, "Verify"), // verifying is no pass
        MakeRun("2026-12-13T04:40:00Z", "3", false),
        MakeRun("2026-12-13T04:30:00Z", "2", true),
        MakeRun("2026-12-13T04:20:00Z", "1", true),
    };
    const std::vector<HourlyYield> hours = FirstPassYieldPerHour(runs);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].hourUtc, "2026-12-13T04");
    EXPECT_EQ(hours[0].firstRuns, 3);
    EXPECT_EQ(hours[0].passed, 2);
    EXPECT_EQ(hours[1].hourUtc, "2026-12-13T05");
    EXPECT_EQ(hours[1].firstRuns, 2);
    EXPECT_EQ(hours[1].passed, 1);
    EXPECT_DOUBLE_EQ(hours[1].percent(), 50.0);
}

TEST(CycleTimes, EveryRunFallsIntoOneBin) {
    const std::vector<RunRecord> runs = {MakeRun("a", "", true, 0), MakeRun("b", "", true, 4999),
                                         MakeRun("c", "", true, 5000),
                                         MakeRun("d", "", false, 20000)};
    const std::vector<CycleTimeBin> bins = CycleTimeHistogram(runs, 4);
    ASSERT_EQ(bins.size(), 4u);
    EXPECT_EQ(bins[0].runs, 2);
    EXPECT_EQ(bins[1].runs, 1);
    EXPECT_EQ(bins[3].runs, 1); // the longest run lands in the last bin
    EXPECT_DOUBLE_EQ(bins[3].toSeconds, 20.0);
}

} // namespace
} // namespace tavrinel::testing
