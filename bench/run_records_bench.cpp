// Prints what the run records cost: the time a run spends recording (into an
// empty archive and into one of 100 000 runs), the time the run history
// window takes to open on 100 000 runs, what a damaged archive of 100 000
// runs costs, and how many queued runs a second the forwarder sends to a
// PostgreSQL server (started here, as in the tests).
//
// The archive lies in the working directory by default, on the disk a
// station would use (a temporary directory may be in memory); the first
// argument names another directory.
#include "records/file_digest.h"
#include "runrecords/forwarder.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/postgres_server.h"
#include "ui/run_history_model.h"
#include "ui/run_history_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

namespace {

using namespace tavrinel;
using Clock = std::chrono::steady_clock;

constexpr int kHistoryRuns = 100000;
constexpr int kTimedRecords = 500;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Fills the archive at `path` up to `count` runs, in large transactions.
void Fill(const std::string& path, int count) {
    runrecords::RunArchive archive(path);
    std::vector<RunRecord> batch;
    for (int n = 0; n < count; ++n) {
        RunRecord run = testing::SampleRun(n);
        run.runId = "bulk-" + std::to_string(n);
        batch.push_back(std::move(run));
        if (batch.size() == 10000 || n + 1 == count) {
            archive.recordAll(batch);
            batch.clear();
        }
    }
}

// What a run adds: the file's SHA-256 and one record through the station's
// recorder, each its own transaction.
void TimeRecording(const std::string& path, const char* what) {
    runrecords::StationRecorder archive(path, nullptr);
    const std::vector<std::uint8_t> file(std::size_t{2049} * 3, 0x5A); // a large parameter file
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (int n = 0; n < kTimedRecords; ++n) {
        RunRecord run = testing::SampleRun(n);
        run.runId = std::string("timed-") + what + std::to_string(n);
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        run.fileSha256 = Sha256Hex(file);
        archive.record(run);
        cpuMs.push_back(ThreadCpuMs() - cpuStart);
        ms.push_back(MsSince(start));
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    // On a machine that other work keeps busy the longest ones include a
    // time slice of someone else's; the CPU time shows the work itself.
    std::printf("recording a run (%s): median %.2f ms, 99th percentile %.2f ms, max %.2f ms "
                "(budget 5 ms); CPU time median %.2f ms, max %.2f ms\n",
                what, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(),
                cpuMs[cpuMs.size() / 2], cpuMs.back());
}

void TimeHistoryWindow(const std::string& path) {
    {
        runrecords::RunArchive archive(path, runrecords::RunArchive::ReadOnly{});
        auto start = Clock::now();
        const std::int64_t total = archive.count();
        const double countMs = MsSince(start);
        start = Clock::now();
        (void)archive.runs({}, RunHistoryModel::kPageSize, 0);
        const double pageMs = MsSince(start);
        start = Clock::now();
        (void)archive.firstPassYieldPerHour();
        const double yieldMs = MsSince(start);
        start = Clock::now();
        (void)archive.cycleTimes({}, 12, "Program");
        (void)archive.cycleTimes({}, 12, "Verify");
        std::printf("  of which on %lld runs: count %.0f ms, first page %.0f ms, yield per hour "
                    "%.0f ms, cycle times %.0f ms\n",
                    static_cast<long long>(total), countMs, pageMs, yieldMs, MsSince(start));
    }
    const auto start = Clock::now();
    RunHistoryWindow window(path);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QApplication::processEvents();
    const double ms = MsSince(start);
    std::printf("run history window on %lld runs: open and drawn in %.0f ms (budget 1000 ms)\n",
                static_cast<long long>(window.model().total()), ms);
}

// What a damaged archive of 100 000 runs costs: the look at every page that
// a station takes on its own thread when it starts, and moving the file
// aside with the runs that still read carried into a new one (what the other
// stations wait for).
void TimeDamage(const std::string& path) {
    {
        runrecords::RunArchive archive(path);
        const auto start = Clock::now();
        (void)archive.findDamage();
        std::printf("every page of %lld runs checked for damage (once at a station's start, on "
                    "its own thread): %.0f ms\n",
                    static_cast<long long>(archive.count()), MsSince(start));
    }
    // A page in the middle overwritten, as a failing disk does it.
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t page = content.find("bulk-50000line3-pc2") / 4096 * 4096;
    std::fill(content.begin() + static_cast<std::ptrdiff_t>(page),
              content.begin() + static_cast<std::ptrdiff_t>(page + 4096), '\xA5');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    runrecords::RunArchive archive(path);
    const auto start = Clock::now();
    if (const auto damage = archive.findDamage())
        archive.startAgainIfStill(*damage);
    const double ms = MsSince(start);
    std::printf("one broken page found, the archive moved aside and %lld runs carried into a new "
                "one: %.0f ms\n",
                static_cast<long long>(archive.count()), ms);
}

void TimeForwarding(const std::string& directory) {
    testing::PostgresServer& server = testing::PostgresServer::shared();
    if (!server.unavailable().empty()) {
        std::printf("forwarding: not measured, %s\n", server.unavailable().c_str());
        return;
    }
    testing::PgpassFile pgpass;
    const std::string connection = server.makeDatabase("bench_plant", "bench-pw");
    pgpass.add(server.port(), "bench_plant", "bench_plant", "bench-pw");
    const std::string path = runrecords::ArchivePath(directory);
    Fill(path, kHistoryRuns);
    runrecords::Forwarder forwarder(path, connection);
    const auto start = Clock::now();
    const runrecords::Forwarder::Pass pass = forwarder.forwardOnce();
    const double seconds = MsSince(start) / 1000.0;
    std::printf("forwarding %lld queued runs: %.1f s, %.0f runs/s%s%s\n",
                static_cast<long long>(pass.sent), seconds,
                static_cast<double>(pass.sent) / seconds,
                pass.problem.empty() ? "" : "; stopped: ", pass.problem.c_str());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::filesystem::path base = argc > 1 ? argv[1] : std::filesystem::current_path();
    const std::filesystem::path directory = base / "run-records-bench";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "history");
    std::filesystem::create_directories(directory / "forwarding");
    const std::string history = runrecords::ArchivePath((directory / "history").string());

    TimeRecording(history, "empty archive");
    Fill(history, kHistoryRuns - 2 * kTimedRecords); // with the timed ones: 100 000
    TimeRecording(history, "archive of 100 000 runs");
    TimeHistoryWindow(history);
    TimeDamage(history);
    TimeForwarding((directory / "forwarding").string());

    std::filesystem::remove_all(directory);
    return 0;
}
