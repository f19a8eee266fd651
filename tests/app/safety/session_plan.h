#pragma once

#include "config/startup_config.h"
#include "sim/box_model.h"
#include "sim/line_model.h"
#include "tests/app/safety/box_kind.h"
#include "tests/app/safety/file_maker.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrinel::testing::safety {

// How the station and the box meet: today's fixed pauses on a line where a
// reply arrives whole, or either timing on a line that times every byte
// (with the faults that matter to a reply-driven wait). On that line the box
// may boot for any time after a restart, from next to nothing to longer than
// the tool waits for it, and take no writes for a while after; and the runs
// may all program without verification, where the acknowledgements are all
// the tool knows.
struct LinkSetup {
    const char* name;
    LinkTiming timing = LinkTiming::Spec;
    bool onTheWire = false;
    bool booting = false;
    bool noVerifyOnly = false;
};

inline constexpr LinkSetup kSpecPlain{"Spec"};
inline constexpr LinkSetup kSpecOnTheWire{"SpecOnTheWire", LinkTiming::Spec, true};
inline constexpr LinkSetup kFastOnTheWire{"FastOnTheWire", LinkTiming::Fast, true};
inline constexpr LinkSetup kSpecBooting{"SpecBooting", LinkTiming::Spec, true, true};
inline constexpr LinkSetup kFastBooting{"FastBooting", LinkTiming::Fast, true, true};
inline constexpr LinkSetup kSpecNoVerify{"SpecNoVerify", LinkTiming::Spec, true, true, true};
inline constexpr LinkSetup kFastNoVerify{"FastNoVerify", LinkTiming::Fast, true, true, true};

// How the window or the line controller starts the run.
enum class RunPath { WindowProgram, WindowVerify, Unattended };

// What happens to the parameter file on disk after it was opened.
struct FileRewrite {
    enum class What { TruncateToHeader, ReplaceWithOther } what = What::TruncateToHeader;
    // Before the run (the window path only), or before this write of the run.
    std::optional<std::uint64_t> atWrite;
    FileBytes other; // the bytes of the replacement
};

struct SessionPlan {
    std::uint32_t seed = 0;
    BoxKind kind = BoxKind::FenraSFenraB;

    // The file.
    FileBytes file;
    std::string fileDescription; // how it was made, for a failing seed
    // Records that follow a record the verification reads back but does not
    // compare, with the same data: a late answer to the one before lands in
    // front of their answer. The box is made to hold them wrong.
    std::vector<int> weakSpots;

    // The run.
    RunPath path = RunPath::WindowProgram;
    bool noVerify = false;       // Version.ini NoVerify, or /noverify on the command line
    bool noVerifySwitch = false; // given as /noverify
    bool parallel = false;       // Version.ini NoAcknowledge
    bool clearHistory = false;   // the window's check box
    bool wrongPassword = false;  // the operator's answer to a locked box

    // The box and its faults.
    sim::BoxModel box;
    sim::FaultSettings faults;
    std::set<std::uint64_t> failingWrites; // port operations that fail, counted
    std::set<std::uint64_t> failingTakes;  // from the start of the run
    std::optional<FileRewrite> rewrite;
    // The restart frame of the EEPROM reset before the transfer never
    // reaches the box, which keeps its erase armed.
    bool loseResetRestart = false;

    // The line.
    LinkTiming timing = LinkTiming::Spec;
    std::optional<sim::LineTiming> line; // nothing: replies arrive whole
    bool bootVaried = false;             // the box's boot times are drawn, see below

    std::string fileName() const;
    // One line that says what the session does.
    std::string describe() const;
};

inline const std::string kUnlockPassword = "secret1";

SessionPlan MakeSessionPlan(std::uint32_t seed, const LinkSetup& setup = kSpecPlain);

} // namespace tavrinel::testing::safety
