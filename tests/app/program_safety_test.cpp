// Whatever the file, the line, the box and the operator do, a run that
// claims "Success" has put the file into the box on every address the
// verification compares (or, without verification, on every address the box
// acknowledged). Each session is a whole station on the box simulator and
// the virtual clock: a generated parameter file, the window's File > Open and
// Program or Verify, or an unattended run, under a seeded fault schedule.
// The set of compared addresses is the test's own reading of the exclusion
// tables, and the box is read byte by byte after the run. The sessions run
// with today's fixed pauses, and with either timing on a line that times
// every byte, where replies also come slow, split, trailed by stray bytes;
// there also with a box that boots for any time after a restart, and with
// runs that all program without verification.
//
//   TAVRINEL_SAFETY_SESSIONS=N   how many sessions (seeds 1..N)
//   TAVRINEL_SAFETY_SEED=N       only this seed, with its plan, file and frames
//   TAVRINEL_SAFETY_LIST_ALL=1   every false "Success", not only the first ones
#include "tests/app/safety/file_oracle.h"
#include "tests/app/safety/session_plan.h"
#include "tests/app/safety/session_runner.h"
#include "tests/app/safety/verdict.h"
#include "tests/support/case_name.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#ifndef TAVRINEL_SAFETY_DEFAULT_SESSIONS
#define TAVRINEL_SAFETY_DEFAULT_SESSIONS 10000
#endif

namespace tavrinel::testing::safety {

// gtest prints a parameter by its name.
void PrintTo(const LinkSetup& setup, std::ostream* out) {
    *out << setup.name;
}

namespace {

// The longest the tool waits for a box after a restart (the restart's pause).
constexpr int kRestartWaitMs = 2000;

std::optional<std::uint32_t> EnvironmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// Success, Failed and the rest, counted per group of sessions.
struct Tally {
    int sessions = 0;
    int success = 0;
    int finished = 0;
    int failed = 0;     // started, and ended otherwise
    int notStarted = 0; // the window kept Program or Verify disabled
    int falseSuccess = 0;
};

class Figures {
public:
    void add(const SessionPlan& plan, const SessionResult& run, bool falseSuccess) {
        const FileContents file = ReadFileContents(plan.file);
        count(FactsOf(plan.kind).name, run, falseSuccess, m_byKind);
        count(pathName(plan.path), run, falseSuccess, m_byRun);
        const auto also = [&](bool holds, const char* name) {
            if (holds)
                count(name, run, falseSuccess, m_byRun);
        };
        also(plan.noVerify, "  NoVerify");
        also(plan.parallel, "  parallel programming");
        also(plan.clearHistory, "  history clearing");
        also(plan.box.isLocked(), "  locked box");
        also(plan.rewrite.has_value(), "  file rewritten");
        also(file.damaged, "  damaged file");
        also(ArmsResetMarkers(plan.kind, file), "  file sets the reset markers");
        also(plan.faults.lostRequestRate > 0, "  lost requests");
        also(!plan.faults.stuckAddresses.empty(), "  stuck bytes");
        also(plan.faults.unplugAfterFrames > 0, "  unplugged");
        also(!plan.failingWrites.empty() || !plan.failingTakes.empty(), "  port errors");
        also(plan.loseResetRestart, "  reset's restart frame lost");
        also(plan.faults.lateRate > 0 && plan.faults.lateMaxMs < 40, "  slow replies");
        also(plan.faults.splitRate > 0 && plan.faults.splitMaxMs <= 3,
             "  split, gaps under the quiet");
        also(plan.faults.trailingRate > 0, "  stray bytes after replies");
        also(plan.bootVaried && plan.box.bootMs() < 10, "  boots in next to no time");
        also(plan.bootVaried && plan.box.bootMs() > kRestartWaitMs,
             "  boots longer than waited for");
        also(plan.box.deafToWritesMs() > 0, "  takes no writes after its boot");
        ++m_total.sessions;
    }

    // Every box kind and every kind of run both succeeds and fails often
    // enough, or the sessions test nothing there.
    void expectBothOutcomes() const {
        for (const auto* tallies : {&m_byKind, &m_byRun}) {
            for (const auto& [name, t] : *tallies) {
                if (name.front() == ' ' || t.sessions < 200)
                    continue; // the finer groups overlap and may be one-sided
                EXPECT_GT(t.success, t.sessions / 20) << name;
                EXPECT_GT(t.failed, t.sessions / 20) << name;
            }
        }
    }

    void print(double seconds) const {
        std::printf("Program safety: %d sessions in %.1f s\n", m_total.sessions, seconds);
        print("by box kind", m_byKind);
        print("by kind of run", m_byRun);
    }

private:
    static const char* pathName(RunPath path) {
        switch (path) {
        case RunPath::WindowProgram:
            return "window Program";
        case RunPath::WindowVerify:
            return "window Verify";
        case RunPath::Unattended:
            return "unattended run";
        }
        return "";
    }
    static void count(const std::string& name, const SessionResult& run, bool falseSuccess,
                      std::map<std::string, Tally>& tallies) {
        Tally& tally = tallies[name];
        ++tally.sessions;
        if (!run.started)
            ++tally.notStarted;
        else if (run.claimedSuccess)
            ++tally.success;
        else if (run.status == "Finished")
            ++tally.finished;
        else
            ++tally.failed;
        tally.falseSuccess += falseSuccess ? 1 : 0;
    }
    static void print(const char* title, const std::map<std::string, Tally>& tallies) {
        std::printf("  %-32s %8s %8s %8s %8s %8s %8s\n", title, "sessions", "Success", "Finished",
                    "Failed", "refused", "false");
        for (const auto& [name, t] : tallies)
            std::printf("  %-32s %8d %8d %8d %8d %8d %8d\n", name.c_str(), t.sessions, t.success,
                        t.finished, t.failed, t.notStarted, t.falseSuccess);
    }

    Tally m_total;
    std::map<std::string, Tally> m_byKind;
    std::map<std::string, Tally> m_byRun;
};

std::string ReplayCommand(std::uint32_t seed, const LinkSetup& setup) {
    return "TAVRINEL_SAFETY_SEED=" + std::to_string(seed) +
           " build/bin/tavrinel_program_safety_test --gtest_filter='*ProgramSafety.*/" +
           setup.name + "'";
}

void PrintFile(const FileBytes& file) {
    std::fprintf(stderr, "file (%zu bytes):", file.size());
    for (std::size_t i = 12; i < file.size(); ++i)
        std::fprintf(stderr, " %02X", file[i]);
    std::fprintf(stderr, "\n");
}

class ProgramSafety : public ::testing::TestWithParam<LinkSetup> {};

TEST_P(ProgramSafety, SuccessMeansTheBoxHoldsTheFile) {
    const LinkSetup& setup = GetParam();
    const std::optional<std::uint32_t> onlySeed = EnvironmentNumber("TAVRINEL_SAFETY_SEED");
    const std::uint32_t sessions =
        EnvironmentNumber("TAVRINEL_SAFETY_SESSIONS").value_or(TAVRINEL_SAFETY_DEFAULT_SESSIONS);
    const bool listAll = EnvironmentNumber("TAVRINEL_SAFETY_LIST_ALL").value_or(0) != 0;
    constexpr int kListed = 25;

    const auto started = std::chrono::steady_clock::now();
    Figures figures;
    int falseSuccesses = 0;
    const std::uint32_t first = onlySeed.value_or(1);
    const std::uint32_t last = onlySeed.value_or(sessions);
    for (std::uint32_t seed = first; seed <= last; ++seed) {
        const SessionPlan plan = MakeSessionPlan(seed, setup);
        if (onlySeed) {
            std::fprintf(stderr, "seed %u: %s\n", seed, plan.describe().c_str());
            PrintFile(plan.file);
        }
        const SessionResult run = RunSession(plan, onlySeed.has_value());
        const std::vector<std::string> findings = FalseSuccessFindings(plan, run);
        figures.add(plan, run, !findings.empty());
        if (onlySeed)
            for (const std::string& message : run.messages)
                std::fprintf(stderr, "message: %s\n", message.c_str());
        if (onlySeed)
            std::fprintf(stderr, "status \"%s\", exit code %d, result \"%s\"\n", run.status.c_str(),
                         run.exitCode.value_or(-1), run.resultMessage.c_str());
        if (findings.empty())
            continue;
        ++falseSuccesses;
        if (!listAll && falseSuccesses > kListed)
            continue;
        std::string text;
        for (const std::string& finding : findings)
            text += "\n    " + finding;
        ADD_FAILURE() << "seed " << seed << ": " << plan.describe() << text
                      << "\n  replay: " << ReplayCommand(seed, setup);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: ", setup.name);
    figures.print(seconds);
    if (!onlySeed && sessions >= 1000)
        figures.expectBothOutcomes();
    EXPECT_EQ(falseSuccesses, 0) << "false \"Success\" in " << falseSuccesses << " sessions"
                                 << (listAll || falseSuccesses <= kListed
                                         ? ""
                                         : " (the first " + std::to_string(kListed) +
                                               " listed; TAVRINEL_SAFETY_LIST_ALL=1 lists all)");
}

INSTANTIATE_TEST_SUITE_P(Links, ProgramSafety,
                         ::testing::Values(kSpecPlain, kSpecOnTheWire, kFastOnTheWire, kSpecBooting,
                                           kFastBooting, kSpecNoVerify, kFastNoVerify),
                         kCaseNameOfRow);

} // namespace
} // namespace tavrinel::testing::safety
