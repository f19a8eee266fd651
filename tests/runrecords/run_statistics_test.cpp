// The figures of the history's charts, as the archive works them out.
#include "runrecords/run_archive.h"
#include "runrecords/run_statistics.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

RunRecord MakeRun(const std::string& started, const std::string& serial, bool succeeded,
                  std::int64_t durationMs = 1000, const std::string& kind = "Program") {
    RunRecord run;
    run.runId = started + "/" + serial + "/" + kind;
    run.startedUtc = started;
    run.serialNumber = serial;
    run.succeeded = succeeded;
    run.durationMs = durationMs;
    run.kind = kind;
    run.lotNumber = "7";
    return run;
}

TEST(FirstPassYield, CountsEachBoxByItsFirstProgramRun) {
    TempDir home;
    RunArchive archive(ArchivePath(home.path().string()));
    for (const RunRecord& run : {
             MakeRun("2026-12-13T05:10:00Z", "3", true), // box 3 again: not a first pass
             MakeRun("2026-12-13T05:05:00Z", "4", true),
             MakeRun("2026-12-13T05:01:00Z", "", false), // no serial: a box of its own
             MakeRun("2026-12-13T05:02:00Z", "", true),
             MakeRun("2026-12-13T04:50:00Z", "2", true, 1000, "Verify"), // verifying is no pass
             MakeRun("2026-12-13T04:40:00Z", "3", false),
             MakeRun("2026-12-13T04:30:00Z", "2", true),
             MakeRun("2026-12-13T04:20:00Z", "1", true),
         })
        ASSERT_TRUE(archive.record(run).kept);

    const std::vector<HourlyYield> hours = archive.firstPassYieldPerHour();
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].hourUtc, "2026-12-13T04");
    EXPECT_EQ(hours[0].firstRuns, 3);
    EXPECT_EQ(hours[0].passed, 2);
    EXPECT_EQ(hours[1].hourUtc, "2026-12-13T05");
    EXPECT_EQ(hours[1].firstRuns, 3);
    EXPECT_EQ(hours[1].passed, 2);
    EXPECT_NEAR(hours[1].percent(), 66.67, 0.01);

    // Within a filter, the first run shown counts: here box 3's second run.
    RunFilter since;
    since.sinceUtc = "2026-12-13T05";
    const std::vector<HourlyYield> later = archive.firstPassYieldPerHour(since);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].firstRuns, 4);
    EXPECT_EQ(later[0].passed, 3);
}

TEST(CycleTimes, EveryRunFallsIntoOneBin) {
    TempDir home;
    RunArchive archive(ArchivePath(home.path().string()));
    for (const RunRecord& run :
         {MakeRun("a", "1", true, 0), MakeRun("b", "2", true, 4999), MakeRun("c", "3", true, 5000),
          MakeRun("d", "4", false, 20000), MakeRun("e", "5", true, 90000, "Verify")})
        ASSERT_TRUE(archive.record(run).kept);
    const std::vector<CycleTimeBin> bins = archive.cycleTimes({}, 4, "Program");
    ASSERT_EQ(bins.size(), 4u);
    EXPECT_EQ(bins[0].runs, 2);
    EXPECT_EQ(bins[1].runs, 1);
    EXPECT_EQ(bins[2].runs, 0);
    EXPECT_EQ(bins[3].runs, 1); // the longest run lands in the last bin
    EXPECT_DOUBLE_EQ(bins[3].toSeconds, 20.0);
    // Each kind on its own range.
    const std::vector<CycleTimeBin> verify = archive.cycleTimes({}, 4, "Verify");
    ASSERT_EQ(verify.size(), 4u);
    EXPECT_DOUBLE_EQ(verify[0].fromSeconds, 90.0);
    EXPECT_EQ(verify[0].runs, 1);

    // The bins start at the shortest run shown.
    RunFilter longer;
    longer.sinceUtc = "b";
    const std::vector<CycleTimeBin> fromFive = archive.cycleTimes(longer, 3, "Program");
    ASSERT_EQ(fromFive.size(), 3u);
    EXPECT_DOUBLE_EQ(fromFive[0].fromSeconds, 4.999);
    EXPECT_EQ(fromFive[0].runs, 2);
    EXPECT_EQ(fromFive[2].runs, 1);
    EXPECT_DOUBLE_EQ(fromFive[2].toSeconds, 20.0);
    RunFilter noLot;
    noLot.lotNumber = "nothing";
    EXPECT_TRUE(archive.cycleTimes(noLot, 4, "Program").empty());
}

// The value axis of a chart of counts: whole numbers, the top at or above
// the largest count.
TEST(WholeNumberAxis, TicksForTheLargestCount) {
    const struct {
        int largest;
        std::vector<int> ticks;
    } cases[] = {
        {0, {0, 1}},
        {1, {0, 1}},
        {3, {0, 1, 2, 3}},
        {6, {0, 1, 2, 3, 4, 5, 6}},
        {7, {0, 2, 4, 6, 8}},
        {36, {0, 10, 20, 30, 40}},
        {100, {0, 20, 40, 60, 80, 100}},
        {3017, {0, 1000, 2000, 3000, 4000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeNumberAxisFor(c.largest).ticks(), c.ticks) << "largest " << c.largest;
}

} // namespace
} // namespace tavrinel::testing
