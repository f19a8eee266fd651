#include "tests/app/safety/session_plan.h"

#include "tests/app/safety/file_oracle.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace tavrinel::testing::safety {

namespace {

// Seeded choices; every choice of a session comes from here.
class Dice {
public:
    explicit Dice(std::uint32_t seed)
        : m_random(seed) {}
    int pick(int first, int last) {
        return std::uniform_int_distribution<int>(first, last)(m_random);
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(pick(0, 255)); }
    template <typename T>
    const T& oneOf(const std::vector<T>& choices) {
        return choices[static_cast<std::size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
    }
    std::uint32_t number() { return m_random(); }

private:
    std::mt19937 m_random;
};

struct Record {
    int address;
    std::vector<std::uint8_t> data;
};

constexpr int kEepromEnd = 2048; // the image covers 0..2048
constexpr int kBeyondEnd = 2200; // files may name addresses past the image
constexpr std::uint8_t kNotAMarker = 0x5A;

// Addresses where the exclusion tables change, where the transfer and the
// verification treat records specially, and where the box keeps its own.
const std::vector<int> kBoundaries{0,    9,    10,   12,   13,   16,   19,   22,   23,   24,   27,
                                   28,   44,   47,   56,   60,   62,   64,   92,   112,  143,  156,
                                   157,  158,  160,  167,  173,  284,  540,  880,  895,  968,  1023,
                                   1024, 1026, 1040, 1047, 1168, 1172, 1279, 1280, 1360, 1369, 1376,
                                   1383, 1384, 1387, 1400, 1406, 1408, 1424, 1431, 1474, 1475, 1486,
                                   1487, 1768, 1784, 1788, 1972, 1988, 2031, 2032, 2047, 2048};

bool AllowedFor(BoxKind kind, int address, int size) {
    if (!IsRev42(kind))
        return true;
    for (int i = 0; i < size; ++i)
        if (Rev42Forbidden(address + i))
            return false;
    return true;
}

int PickAddress(Dice& dice) {
    const int way = dice.pick(0, 99);
    if (way < 45)
        return dice.pick(0, kEepromEnd - 1);
    if (way < 85)
        return std::max(0, dice.oneOf(kBoundaries) + dice.pick(-3, 3));
    if (way < 95)
        return dice.pick(960, 1030); // the parameter-info block and around it
    return dice.pick(kEepromEnd - 2, kBeyondEnd);
}

std::uint8_t PickValue(Dice& dice, bool fewValues) {
    static const std::vector<std::uint8_t> kFew{0x00, 0x41, 0x7F, 0xFF};
    return fewValues ? dice.oneOf(kFew) : dice.byte();
}

std::vector<Record> SmallRecords(BoxKind kind, Dice& dice, bool fewValues) {
    std::vector<Record> records;
    const int count = dice.pick(1, 40);
    while (static_cast<int>(records.size()) < count) {
        if (dice.chance(0.15)) {
            // A run of two-byte records, as parameter tools write them.
            int address = PickAddress(dice);
            for (int n = dice.pick(3, 12); n > 0; --n, address += 2)
                if (AllowedFor(kind, address, 2))
                    records.push_back(
                        {address, {PickValue(dice, fewValues), PickValue(dice, fewValues)}});
            continue;
        }
        const int size = dice.pick(1, 3);
        const int address = PickAddress(dice);
        if (!AllowedFor(kind, address, size))
            continue;
        Record record{address, {}};
        for (int i = 0; i < size; ++i)
            record.data.push_back(PickValue(dice, fewValues));
        records.push_back(std::move(record));
    }
    return records;
}

// About a thousand two-byte records over the whole EEPROM.
std::vector<Record> FullSizeRecords(BoxKind kind, Dice& dice, bool fewValues) {
    std::vector<Record> records;
    for (int address = 10; address + 1 < kEepromEnd; address += 2)
        if (AllowedFor(kind, address, 2))
            records.push_back({address, {PickValue(dice, fewValues), PickValue(dice, fewValues)}});
    return records;
}

void BlankHistory(BoxKind kind, std::vector<Record>& records) {
    const int first = HistoryFirst(kind);
    for (Record& record : records)
        for (std::size_t i = 0; i < record.data.size(); ++i) {
            const int address = record.address + static_cast<int>(i);
            if (address >= first && address < first + kHistorySize)
                record.data[i] = 0xFF;
        }
}

void SetByte(std::vector<Record>& records, int address, std::uint8_t from, std::uint8_t to) {
    for (Record& record : records)
        for (std::size_t i = 0; i < record.data.size(); ++i)
            if (record.address + static_cast<int>(i) == address && record.data[i] == from)
                record.data[i] = to;
}

FileBytes Encode(BoxKind kind, const std::vector<Record>& records) {
    const std::string magic = FactsOf(kind).magic;
    FileBytes bytes(magic.begin(), magic.end());
    for (const Record& record : records) {
        bytes.push_back(static_cast<std::uint8_t>(record.data.size()));
        bytes.push_back(static_cast<std::uint8_t>(record.address >> 8));
        bytes.push_back(static_cast<std::uint8_t>(record.address & 0xFF));
        bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    }
    return bytes;
}

const FileBytes kEndRecord{0x02, 0x80, 0x00, 0x15, 0x0F};

FileBytes Trailer(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return {0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, b0, b1, b2};
}

// Ends the file; returns what kind of end it got.
std::string AppendEnding(BoxKind kind, Dice& dice, FileBytes& bytes) {
    const sim::FirmwareVersion version = FactsOf(kind).controller;
    const auto append = [&bytes](const FileBytes& tail) {
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    };
    const int way = dice.pick(0, 99);
    if (IsRev42(kind) && way < 60) {
        append(Trailer(0, static_cast<std::uint8_t>(dice.pick(0, version.main)), 42));
        return "Rev 42 trailer";
    }
    if (way < 38) {
        append(kEndRecord);
        return "end record";
    }
    if (way < 75) {
        const bool none = dice.chance(0.5);
        append(none ? Trailer(0, 0, 0)
                    : Trailer(0, static_cast<std::uint8_t>(dice.pick(0, version.main)),
                              static_cast<std::uint8_t>(dice.pick(0, std::min(41, +version.sub)))));
        return "trailer";
    }
    if (way < 85)
        return "no end record";
    if (way < 94) {
        // A record the end of the file cuts off.
        const int size = dice.pick(1, 3);
        FileBytes record{static_cast<std::uint8_t>(size), 0x01,
                         static_cast<std::uint8_t>(dice.pick(0, 255))};
        for (int i = 0; i < size; ++i)
            record.push_back(dice.byte());
        record.resize(static_cast<std::size_t>(dice.pick(1, 2 + size)));
        append(record);
        return "record cut off";
    }
    FileBytes end = kEndRecord;
    end.resize(static_cast<std::size_t>(dice.pick(2, 4)));
    append(end);
    return "end record cut off";
}

// The file's own records set the markers only when the plan says so.
void PlanMarkers(BoxKind kind, Dice& dice, std::vector<Record>& records, bool arm) {
    const ResetMarkers markers = MarkersOf(kind);
    if (!arm) {
        SetByte(records, markers.first, 0x00, kNotAMarker);
        return;
    }
    const auto at = [&](int address, std::uint8_t value) {
        records.insert(records.begin() + dice.pick(0, static_cast<int>(records.size())),
                       Record{address, {value}});
    };
    at(markers.first, 0x00);
    if (!IsFenra(kind) || dice.chance(0.5))
        at(markers.second, 0xFF);
}

// Pairs of two-byte records: one that is read back but not compared, then
// one that is compared, both with the same data.
std::vector<int> WeakSpotAddresses(BoxKind kind, Dice& dice) {
    std::vector<int> notCompared;
    if (IsRev42(kind)) {
        notCompared = {1386, 1430, 1486};
    } else {
        const int low = dice.oneOf(kind == BoxKind::TmsTmb ? std::vector<int>{46, 172}
                                                           : std::vector<int>{26, 166});
        for (const int high : {0, 1, 2, 5, 6, 7})
            notCompared.push_back(high * 256 + low);
    }
    return notCompared;
}

void AddWeakSpots(SessionPlan& plan, Dice& dice, std::vector<Record>& records) {
    static const std::vector<std::uint8_t> kNotErased{0x00, 0x41, 0x7F};
    for (const int before : WeakSpotAddresses(plan.kind, dice)) {
        if (!dice.chance(0.6))
            continue;
        const std::uint8_t d1 = dice.oneOf(kNotErased);
        const std::uint8_t d2 = dice.oneOf(kNotErased);
        const auto at = records.begin() + dice.pick(0, static_cast<int>(records.size()));
        records.insert(at, {Record{before, {d1, d2}}, Record{before + 2, {d1, d2}}});
        plan.weakSpots.push_back(before + 2);
    }
}

void MakeFile(SessionPlan& plan, Dice& dice) {
    const bool fewValues = dice.chance(0.6);
    const bool fullSize = dice.chance(0.04);
    std::vector<Record> records = fullSize ? FullSizeRecords(plan.kind, dice, fewValues)
                                           : SmallRecords(plan.kind, dice, fewValues);
    if (plan.clearHistory && dice.chance(0.9))
        BlankHistory(plan.kind, records);
    if (dice.chance(0.05))
        AddWeakSpots(plan, dice, records);
    const bool arm = dice.chance(0.08);
    PlanMarkers(plan.kind, dice, records, arm);
    if (IsRev42(plan.kind) && dice.chance(0.04))
        records.push_back({dice.pick(1024, 1119), {dice.byte()}}); // not for Rev 42
    plan.file = Encode(plan.kind, records);
    const std::string ending = AppendEnding(plan.kind, dice, plan.file);
    plan.fileDescription = std::to_string(records.size()) + " records, " + ending +
                           (arm ? ", sets the reset markers" : "") +
                           (plan.weakSpots.empty() ? "" : ", weak spots") +
                           (fewValues ? ", few values" : ", any values");
}

// Whatever the box held before: bytes partly equal to the file, never the
// reset markers set.
void MakeBox(SessionPlan& plan, Dice& dice) {
    const KindFacts facts = FactsOf(plan.kind);
    sim::BoxModel& box = plan.box;
    box.setFamily(facts.family);
    box.setController(facts.controller);
    static const std::vector<std::uint8_t> kOld{0x00, 0x41, 0x7F, 0xFF};
    for (int address = 0; address <= kBeyondEnd + 2; ++address)
        box.setEepromByte(address, dice.oneOf(kOld));
    box.setSerialNumber(100000 + plan.seed);
    std::set<int> markerAddresses;
    for (const BoxKind kind : {BoxKind::TmsTmb, BoxKind::FenraSRev42}) {
        const ResetMarkers markers = MarkersOf(kind);
        box.setEepromByte(markers.first, kNotAMarker);
        box.setEepromByte(markers.second, kNotAMarker);
        markerAddresses.insert({markers.first, markers.second});
    }

    const FileContents file = ReadFileContents(plan.file);
    const std::map<int, std::uint8_t> written = WrittenBytes(file, true);
    const bool programmedBefore = plan.path == RunPath::WindowVerify || dice.chance(0.3);
    if (programmedBefore) {
        for (const auto& [address, value] : written)
            box.setEepromByte(address, value);
        for (int changes = dice.pick(-2, 3); changes > 0 && !written.empty(); --changes) {
            auto it = written.begin();
            std::advance(it, dice.pick(0, static_cast<int>(written.size()) - 1));
            const auto changed = static_cast<std::uint8_t>(it->second ^ (1 + dice.pick(0, 254)));
            if (!markerAddresses.count(it->first))
                box.setEepromByte(it->first, changed);
        }
    }
    for (const int spot : plan.weakSpots)
        for (const int address : {spot, spot + 1})
            box.setEepromByte(address, static_cast<std::uint8_t>(written.at(address) ^ 0x5A));
    if (plan.kind == BoxKind::TmsTmb && dice.chance(0.6)) {
        // Program writes the info block from what it read there, not from
        // the file: a TMS-TMB box passes only when it holds the file's block.
        for (const auto& [address, value] : written)
            if (address >= 968 && address <= 1023)
                box.setEepromByte(address, value);
    }
    if (dice.chance(0.2)) {
        box.lock(kUnlockPassword);
        plan.wrongPassword = dice.chance(0.1);
    }
}

// From a clean line to one where a run gives up after 20 failed attempts.
void MakeFaults(SessionPlan& plan, Dice& dice, std::uint64_t frames) {
    static const std::vector<double> kScales{0.0, 0.0, 0.1, 0.3, 1.0, 2.5};
    const double scale = dice.oneOf(kScales);
    sim::FaultSettings& f = plan.faults;
    f.seed = dice.number();
    f.dropRate = 0.004 * scale;
    f.garbageRate = 0.002 * scale;
    f.badCheckRate = 0.003 * scale;
    f.lateRate = 0.006 * scale;
    f.duplicateRate = 0.004 * scale;
    f.splitRate = 0.004 * scale;
    f.mergeRate = 0.003 * scale;
    // Without a read-back the acknowledgements are all the tool knows: a
    // late one can stand in for a request that never arrived.
    const bool acknowledgementsOnly = plan.noVerify && plan.path != RunPath::WindowVerify;
    f.lostRequestRate = acknowledgementsOnly ? 0.0 : 0.004 * scale;
    if (dice.chance(0.3)) {
        f.lateMinMs = 41; // late enough to miss the next exchange too
        f.lateMaxMs = 150;
    }

    const FileContents file = ReadFileContents(plan.file);
    const std::map<int, std::uint8_t> written = WrittenBytes(file, true);
    const ResetMarkers markers = MarkersOf(plan.kind);
    if (dice.chance(0.35) && !written.empty()) {
        for (int n = dice.pick(1, 3); n > 0; --n) {
            int address = 0;
            if (dice.chance(0.5) && !file.records.empty()) {
                const auto& last = file.records.back();
                address = last.address + dice.pick(0, static_cast<int>(last.data.size()) - 1);
            } else {
                auto it = written.begin();
                std::advance(it, dice.pick(0, static_cast<int>(written.size()) - 1));
                address = it->first;
            }
            if (address != markers.first && address != markers.second)
                f.stuckAddresses.push_back(address);
        }
    }
    if (!plan.weakSpots.empty()) {
        // Late enough to land in the next exchange, and the spots stay wrong.
        f.lateRate = 0.1;
        f.lateMinMs = 41;
        f.lateMaxMs = 75;
        for (const int spot : plan.weakSpots)
            f.stuckAddresses.insert(f.stuckAddresses.end(), {spot, spot + 1});
    }
    const bool lateBytes = f.lateRate > 0 || f.splitRate > 0;
    if (dice.chance(0.1) && !(acknowledgementsOnly && lateBytes))
        f.unplugAfterFrames = static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames)));
    const auto schedule = [&](std::set<std::uint64_t>& numbers) {
        for (int n = dice.pick(1, 3); n > 0; --n)
            numbers.insert(static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames))));
    };
    if (dice.chance(0.08) && !acknowledgementsOnly)
        schedule(plan.failingWrites);
    if (dice.chance(0.08))
        schedule(plan.failingTakes);
    plan.loseResetRestart = IsFenra(plan.kind) && dice.chance(0.04);
}

void MakeRewrite(SessionPlan& plan, Dice& dice, std::uint64_t frames) {
    if (!dice.chance(0.1))
        return;
    FileRewrite rewrite;
    if (dice.chance(0.5)) {
        rewrite.what = FileRewrite::What::TruncateToHeader;
    } else {
        rewrite.what = FileRewrite::What::ReplaceWithOther;
        // The same file with other data in some records, or another file.
        rewrite.other = plan.file;
        for (std::size_t at = 12; at < rewrite.other.size(); ++at)
            if (dice.chance(0.2))
                rewrite.other[at] = static_cast<std::uint8_t>(rewrite.other[at] ^ 0x01);
        if (dice.chance(0.3)) {
            std::vector<Record> records = SmallRecords(plan.kind, dice, true);
            PlanMarkers(plan.kind, dice, records, false);
            rewrite.other = Encode(plan.kind, records);
            rewrite.other.insert(rewrite.other.end(), kEndRecord.begin(), kEndRecord.end());
        }
        if (rewrite.other == plan.file)
            rewrite.other.back() ^= 0x01; // a rewrite that changes nothing is no rewrite
    }
    if (plan.path == RunPath::Unattended || dice.chance(0.7))
        rewrite.atWrite = static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames)));
    plan.rewrite = std::move(rewrite);
}

RunPath PickPath(Dice& dice) {
    const int way = dice.pick(0, 99);
    if (way < 35)
        return RunPath::Unattended;
    return way < 55 ? RunPath::WindowVerify : RunPath::WindowProgram;
}

} // namespace

SessionPlan MakeSessionPlan(std::uint32_t seed) {
    Dice dice(seed);
    SessionPlan plan;
    plan.seed = seed;
    plan.kind = kAllKinds[seed % kAllKinds.size()];
    plan.path = PickPath(dice);
    const bool programs = plan.path != RunPath::WindowVerify;
    plan.noVerify = programs && dice.chance(0.15);
    plan.noVerifySwitch = plan.noVerify && plan.path == RunPath::Unattended && dice.chance(0.5);
    plan.parallel = programs && dice.chance(0.06);
    plan.clearHistory =
        plan.path == RunPath::WindowProgram && IsFenra(plan.kind) && dice.chance(0.3);

    MakeFile(plan, dice);
    MakeBox(plan, dice);
    // Frames of a run: identification and reset, the records, the read-back.
    const std::uint64_t frames = 120 + 2 * (plan.file.size() / 4);
    MakeFaults(plan, dice, frames);
    MakeRewrite(plan, dice, frames);
    return plan;
}

std::string SessionPlan::fileName() const {
    return "unit" + std::to_string(seed) + FactsOf(kind).extension;
}

std::string SessionPlan::describe() const {
    std::ostringstream text;
    text << FactsOf(kind).name << ", ";
    switch (path) {
    case RunPath::WindowProgram:
        text << "window Program";
        break;
    case RunPath::WindowVerify:
        text << "window Verify";
        break;
    case RunPath::Unattended:
        text << "unattended run";
        break;
    }
    if (noVerify)
        text << (noVerifySwitch ? ", /noverify" : ", NoVerify");
    if (parallel)
        text << ", parallel programming";
    if (clearHistory)
        text << ", history clearing";
    if (box.isLocked())
        text << (wrongPassword ? ", locked box, wrong password" : ", locked box");
    text << "; file: " << fileDescription << "; faults: seed " << faults.seed;
    if (faults.dropRate > 0)
        text << ", rates x" << faults.dropRate / 0.004;
    if (faults.lateMaxMs > 75)
        text << ", very late";
    if (!faults.stuckAddresses.empty()) {
        text << ", stuck";
        for (const int address : faults.stuckAddresses)
            text << ' ' << address;
    }
    if (faults.unplugAfterFrames > 0)
        text << ", unplug after " << faults.unplugAfterFrames << " frames";
    for (const std::uint64_t n : failingWrites)
        text << ", write " << n << " fails";
    for (const std::uint64_t n : failingTakes)
        text << ", read " << n << " fails";
    if (loseResetRestart)
        text << ", the reset's restart frame lost";
    if (rewrite) {
        text << (rewrite->what == FileRewrite::What::TruncateToHeader ? ", file cut to its header"
                                                                      : ", file replaced");
        if (rewrite->atWrite)
            text << " at write " << *rewrite->atWrite;
        else
            text << " after it was opened";
    }
    return text.str();
}

} // namespace tavrinel::testing::safety
