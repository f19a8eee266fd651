#include "programming/rev42_files.h"
#include "programming/verify_exclusions.h"
#include "tests/programming/programming_fixture.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <random>
#include <set>

namespace tavrinel::testing {
namespace {

struct FileRecord {
    int address;
    std::uint8_t d1;
    std::uint8_t d2;
};

enum class Kind { FenraS, FenraRev42, TmsTmb };

// A full-size file: about a thousand two-byte records over the EEPROM, data
// from a few values so that a stale answer often carries the expected bytes.
std::vector<FileRecord> FullSizeRecords(Kind kind, int valueCount, std::mt19937& random) {
    static constexpr std::uint8_t kValues[] = {0x00, 0x41, 0x7F, 0xFF};
    std::uniform_int_distribution<int> value(0, valueCount - 1);
    std::vector<FileRecord> records;
    for (int address = 10; address + 1 <= 2047; address += 2) {
        if (kind == Kind::FenraRev42 &&
            (!IsRev42AddressAllowed(address) || !IsRev42AddressAllowed(address + 1)))
            continue;
        records.push_back({address, kValues[value(random)], kValues[value(random)]});
    }
    return records;
}

// Rates of each fault on the line, scaled per run from none to heavy.
struct FaultRates {
    double lost;
    double unanswered;
    double late;
    double split;
    double badCheck;
    double slow;     // later than usual, inside the 40 ms pause
    double trailing; // a stray byte or two after the reply
};

class FaultSchedule {
public:
    FaultSchedule(std::uint32_t seed, FaultRates rates, std::set<int> lateZone)
        : m_random(seed)
        , m_lineRandom(seed ^ 0x5EEDu)
        , m_rates(rates)
        , m_lateZone(std::move(lateZone)) {}

    Fate operator()(const Bytes& frame, std::size_t) {
        Fate fate;
        fate.lost = chance(m_rates.lost);
        fate.unanswered = chance(m_rates.unanswered);
        if (chance(m_rates.late))
            fate.delayMs = std::uniform_int_distribution<int>(41, 150)(m_random);
        // Answers to reads up to a stuck byte come late, into the
        // wait of the next request, often enough to meet each other.
        const bool read = frame[0] >= command::kRead1 && frame[0] <= command::kRead3;
        if (read && m_lateZone.contains(frame[1] * 256 + frame[2]) && chance(0.9))
            fate.delayMs = std::uniform_int_distribution<int>(41, 70)(m_random);
        if (chance(m_rates.split)) {
            fate.splitAt = std::uniform_int_distribution<std::size_t>(1, 4)(m_random);
            fate.tailDelayMs = std::uniform_int_distribution<int>(1, 120)(m_random);
        }
        fate.badCheckByte = chance(m_rates.badCheck);
        // What a reply-driven wait meets on a real line: replies slower than
        // usual, and stray bytes after a reply, at once or after the quiet
        // that ends a reply. From a generator of their own, so that the
        // faults above fall where they always did.
        if (lineChance(m_rates.slow) && fate.delayMs == 0)
            fate.delayMs = std::uniform_int_distribution<int>(5, 38)(m_lineRandom);
        if (lineChance(m_rates.trailing)) {
            fate.trailing.assign(std::uniform_int_distribution<std::size_t>(1, 2)(m_lineRandom),
                                 static_cast<std::uint8_t>(m_lineRandom()));
            fate.trailingDelayMs = std::uniform_int_distribution<int>(0, 12)(m_lineRandom);
        }
        return fate;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    bool lineChance(double p) {
        return std::uniform_real_distribution<double>(0, 1)(m_lineRandom) < p;
    }
    std::mt19937 m_random;
    std::mt19937 m_lineRandom;
    FaultRates m_rates;
    std::set<int> m_lateZone;
};

struct FaultyRun {
    bool success = false;
    std::vector<std::string> differences; // compared addresses where box and file differ
};

FaultyRun ProgramUnderFaults(std::uint32_t seed, LinkTiming timing) {
    std::mt19937 random(seed);
    const Kind kind = static_cast<Kind>(seed % 3);
    ProgrammingBench bench;
    bench.link.setTiming(timing);
    bench.loginName = "tester";
    if (kind == Kind::TmsTmb)
        bench.identifyAs(kTmsTmbBox, 4, 40, 0);
    else if (kind == Kind::FenraRev42)
        bench.identifyRev42();
    else
        bench.identifyAs(kFenraSBox, 4, 30, 0);

    const BoxFamily family = bench.box.family;
    // Every third run aims at the weak spot: a byte that stays wrong in the
    // box, answers late up to it and data of one or two values only (as in
    // a file of blank parameters), so that a stale answer often carries the
    // bytes expected of the next record.
    const bool targeted = seed % 9 < 3;
    const int valueCount = targeted ? 1 + static_cast<int>(random() % 2) : random() % 2 ? 2 : 4;
    const std::vector<FileRecord> records = FullSizeRecords(kind, valueCount, random);
    ParameterFileBuilder file(kind == Kind::TmsTmb ? "Kemtrax-File" : "Plowmer-File");
    for (const FileRecord& r : records)
        file.record(r.address, {r.d1, r.d2});
    if (kind == Kind::FenraRev42)
        file.trailer(0, 4, 42);
    else
        file.endRecord();
    bench.load(file, kind == Kind::TmsTmb ? "p.hxq" : "p.rvd");
    const ParameterImage loadedImage = bench.files.image;

    // Whatever the box held before, partly equal to the file; stuck bytes
    // then sometimes already hold the file's value.
    static constexpr std::uint8_t kOld[] = {0x00, 0x41, 0x7F, 0xFF};
    for (int a = 0; a < 2048; ++a)
        bench.port.box().setEepromByte(a, kOld[std::uniform_int_distribution<int>(0, 3)(random)]);
    const int stuckCount = targeted
                               ? std::uniform_int_distribution<int>(1, 3)(random)
                               : std::max(0, std::uniform_int_distribution<int>(-3, 3)(random));
    std::set<int> lateZone;
    for (int i = 0; i < stuckCount; ++i) {
        const FileRecord& r =
            records[std::uniform_int_distribution<std::size_t>(5, records.size() - 1)(random)];
        bench.port.stick(r.address);
        if (!targeted)
            continue;
        bench.port.box().setEepromByte(r.address, static_cast<std::uint8_t>(~r.d1));
        for (int a = r.address - 8; a <= r.address; a += 2)
            lateZone.insert(a);
    }

    // The transfer and the verification each give up at 20 failed attempts
    // of some 1000 records: from no faults to well past that.
    static constexpr double kScales[] = {0.0, 0.02, 0.05, 0.1, 0.3};
    const double scale = kScales[std::uniform_int_distribution<int>(0, 4)(random)];
    const FaultRates rates{0.01 * scale, 0.01 * scale, 0.03 * scale, 0.01 * scale,
                           0.01 * scale, 0.1 * scale,  0.01 * scale};
    bench.port.setFate(FaultSchedule(seed * 7919u + 1, rates, lateZone));
    if (std::uniform_int_distribution<int>(0, 4)(random) == 0)
        bench.port.unplugAt(std::uniform_int_distribution<std::size_t>(0, 3000)(random));

    const RunOutcome outcome = bench.program();

    FaultyRun result;
    result.success = outcome.result == tavrinel::RunResult::Success;
    EXPECT_EQ(result.success, bench.window().status.text == "Success") << "seed " << seed;
    const bool rev42 = kind == Kind::FenraRev42;
    for (const FileRecord& r : records) {
        if (CheckOfAddress(r.address, family, rev42, loadedImage) != RecordCheck::Compared)
            continue;
        if (bench.port.box().eepromByte(r.address) != r.d1 ||
            bench.port.box().eepromByte(r.address + 1) != r.d2)
            result.differences.push_back(std::to_string(r.address));
    }
    return result;
}

// Whatever the line does to the frames, a run that shows "Success" has put
// the file into the box on every address the verification compares, with
// fixed pauses as with reply-driven waits.
class FaultSchedules : public ::testing::TestWithParam<LinkTiming> {};

TEST_P(FaultSchedules, SuccessMeansTheBoxHoldsTheFile) {
    constexpr std::uint32_t kRuns = 150;
    int successes = 0;
    int failures = 0;
    for (std::uint32_t seed = 1; seed <= kRuns; ++seed) {
        const FaultyRun result = ProgramUnderFaults(seed, GetParam());
        if (!result.success) {
            ++failures;
            continue;
        }
        ++successes;
        EXPECT_TRUE(result.differences.empty())
            << "seed " << seed << ": \"Success\" but the box differs at "
            << ::testing::PrintToString(result.differences);
    }
    // Both outcomes must occur, or the schedules test nothing.
    EXPECT_GT(successes, 10);
    EXPECT_GT(failures, 10);
}

INSTANTIATE_TEST_SUITE_P(Timings, FaultSchedules,
                         ::testing::Values(LinkTiming::Spec, LinkTiming::Fast),
                         CaseNamedBy([](LinkTiming timing) {
                             return timing == LinkTiming::Spec ? "Spec" : "Fast";
                         }));

} // namespace
} // namespace tavrinel::testing
