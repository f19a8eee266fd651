/*
 * Builds random parameter files for one box kind, drawing every choice from a Dice.
 * MakeParameterFile picks the records (a few small ones, or rarely a record for every two bytes),
 * may blank the history area, add pairs of records around addresses that are read back but not
 * compared, and arm or disarm the reset markers. It then encodes the records behind the kind's
 * magic string and appends one of several endings. It also returns a description of the choices it
 * made. MakeOtherFile builds a plainer file: few values, markers disarmed and a whole end record.
 */
#include "tests/app/safety/file_maker.h"

#include "tests/app/safety/file_oracle.h"

#include <algorithm>

namespace tavrinel::testing::safety {

namespace {

struct Record {
    int address;
    std::vector<std::uint8_t> data;
};

constexpr int kEepromEnd = 2048; // the image covers 0..2048
constexpr int kBeyondEnd = 2200; // files may name addresses past the image

// Addresses where the exclusion tables change, where the transfer and the
// verification treat records specially, and where the box keeps its own.
const std::vector<int> kBoundaries{0,    9,    10,   12,   13,   16,   19,   22,   23,   24,   27,
                                   28,   44,   47,   56,   60,   62,   64,   92,   112,  143,  156,
                                   157,  158,  160,  167,  173,  284,  540,  880,  895,  968,  1023,
                                   1024, 1026, 1040, 1047, 1168, 1172, 1279, 1280, 1360, 1369, 1376,
                                   1383, 1384, 1387, 1400, 1406, 1408, 1424, 1431, 1474, 1475, 1486,
                                   1487, 1768, 1784, 1788, 1972, 1988, 2031, 2032, 2047, 2048};

// Only Rev 42 restricts addresses. A record is refused if any one of its size bytes is forbidden,
// so a two-byte record whose second byte is forbidden is dropped.
bool AllowedFor(BoxKind kind, int address, int size) {
    if (!IsRev42(kind))
        return true;
    for (int i = 0; i < size; ++i)
        if (Rev42Forbidden(address + i))
            return false;
    return true;
}

// A roll of 0..99 picks how the address is chosen. 45 rolls in 100 pick anywhere in the image. 40
// pick within three of a boundary, clamped so that 0 - 3 gives 0. 10 pick 960..1030. 5 pick
// 2046..2200, reaching past the image.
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

// With fewValues only 0x00, 0x41, 0x7F and 0xFF occur. Otherwise any byte occurs.
std::uint8_t PickValue(Dice& dice, bool fewValues) {
    static const std::vector<std::uint8_t> kFew{0x00, 0x41, 0x7F, 0xFF};
    return fewValues ? dice.oneOf(kFew) : dice.byte();
}

// count is checked only before each step, so a run of up to 12 records can carry the total past
// it. A refused single record adds nothing, and the loop draws again.
std::vector<Record> SmallRecords(BoxKind kind, Dice& dice, bool fewValues) {
    std::vector<Record> records;
    const int count = dice.pick(1, 40);
    while (static_cast<int>(records.size()) < count) {
        if (dice.chance(0.15)) {
            // A run of two-byte records, as parameter tools write them.
            int address = PickAddress(dice);
            // The run climbs two bytes at a time, so 3 to 12 records span 6 to 24 bytes. On Rev
            // 42, pieces on forbidden addresses are left out, leaving gaps in the run.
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
    // The addresses run from 10 to 2046, so the last record ends on the image's final byte. With
    // nothing forbidden this gives 1019 records.
    for (int address = 10; address + 1 < kEepromEnd; address += 2)
        if (AllowedFor(kind, address, 2))
            records.push_back({address, {PickValue(dice, fewValues), PickValue(dice, fewValues)}});
    return records;
}

// Every record byte in the kHistorySize bytes from HistoryFirst becomes 0xFF, whatever it held.
// That area is 1988..2047 for the kinds other than Rev 42, and 1972..2031 for Rev 42.
void BlankHistory(BoxKind kind, std::vector<Record>& records) {
    const int first = HistoryFirst(kind);
    for (Record& record : records)
        for (std::size_t i = 0; i < record.data.size(); ++i) {
            const int address = record.address + static_cast<int>(i);
            if (address >= first && address < first + kHistorySize)
                record.data[i] = 0xFF;
        }
}

// Every record covering the address is changed, but only where it holds from. When no record
// covers the address, nothing is added.
void SetByte(std::vector<Record>& records, int address, std::uint8_t from, std::uint8_t to) {
    for (Record& record : records)
        for (std::size_t i = 0; i < record.data.size(); ++i)
            if (record.address + static_cast<int>(i) == address && record.data[i] == from)
                record.data[i] = to;
}

// Each record becomes its size, then the address high and low, then its data. For example, {1406,
// {0x00}} is encoded as 01 05 7E 00.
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
constexpr std::uint8_t kNotAMarker = 0x5A;

FileBytes Trailer(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return {0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, b0, b1, b2};
}

// Ends the file; returns what kind of end it got.
std::string AppendEnding(BoxKind kind, Dice& dice, FileBytes& bytes) {
    const sim::FirmwareVersion version = FactsOf(kind).controller;
    const auto append = [&bytes](const FileBytes& tail) {
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    };
    // Rev 42 takes its own trailer on rolls 0..59. Its later rolls fall through to the thresholds
    // below, so a Rev 42 file never gets the plain end record. The other kinds split the rolls as
    // follows: 0..37 end record, 38..74 trailer, 75..84 nothing, 85..93 a cut record, and 94..99 a
    // cut end record.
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
        // The record declares size data bytes at an address whose high byte is 0x01. Keeping 1 to
        // size + 2 of its size + 3 bytes always stops the file inside it.
        FileBytes record{static_cast<std::uint8_t>(size), 0x01,
                         static_cast<std::uint8_t>(dice.pick(0, 255))};
        for (int i = 0; i < size; ++i)
            record.push_back(dice.byte());
        record.resize(static_cast<std::size_t>(dice.pick(1, 2 + size)));
        append(record);
        return "record cut off";
    }
    FileBytes end = kEndRecord;
    // Keeps 2 to 4 of the end record's five bytes.
    end.resize(static_cast<std::size_t>(dice.pick(2, 4)));
    append(end);
    return "end record cut off";
}

// The file's own records set the markers only when the plan says so.
void PlanMarkers(BoxKind kind, Dice& dice, std::vector<Record>& records, bool arm) {
    // When disarmed, a 0x00 that a random record put at the first marker becomes 0x5A, so the file
    // cannot arm it by chance. When armed, the marker records go in at random positions, the end
    // of the list included.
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
    // TMS-TMB always gets the second marker as well; the Fenra kinds get it half the time.
    if (!IsFenra(kind) || dice.chance(0.5))
        at(markers.second, 0xFF);
}

// Pairs of two-byte records: one that is read back but not compared, then
// one that is compared, both with the same data.
std::vector<int> WeakSpotAddresses(BoxKind kind, Dice& dice) {
    // Outside Rev 42, one low byte is drawn for each file and repeated in six 256-byte pages. For
    // example, 26 gives 26, 282, 538, 1306, 1562 and 1818.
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

// Each address gets its pair with chance 0.6, and the pair goes in side by side at one random
// position. The data avoid 0xFF. Only the compared record's address, before + 2, is listed in
// weakSpots.
void AddWeakSpots(BoxKind kind, Dice& dice, std::vector<Record>& records, MadeFile& made) {
    static const std::vector<std::uint8_t> kNotErased{0x00, 0x41, 0x7F};
    for (const int before : WeakSpotAddresses(kind, dice)) {
        if (!dice.chance(0.6))
            continue;
        const std::uint8_t d1 = dice.oneOf(kNotErased);
        const std::uint8_t d2 = dice.oneOf(kNotErased);
        const auto at = records.begin() + dice.pick(0, static_cast<int>(records.size()));
        records.insert(at, {Record{before, {d1, d2}}, Record{before + 2, {d1, d2}}});
        made.weakSpots.push_back(before + 2);
    }
}

} // namespace

MadeFile MakeParameterFile(BoxKind kind, bool blankHistory, Dice& dice) {
    MadeFile made;
    const bool fewValues = dice.chance(0.6);
    const bool fullSize = dice.chance(0.04);
    std::vector<Record> records =
        fullSize ? FullSizeRecords(kind, dice, fewValues) : SmallRecords(kind, dice, fewValues);
    if (blankHistory && dice.chance(0.9))
        BlankHistory(kind, records);
    if (dice.chance(0.05))
        AddWeakSpots(kind, dice, records, made);
    // arm is only drawn here; PlanMarkers acts on it, and the description reports it.
    const bool arm = dice.chance(0.08);
    PlanMarkers(kind, dice, records, arm);
    // This record is pushed last, after the marker planning, and without the AllowedFor check the
    // other records pass.
    if (IsRev42(kind) && dice.chance(0.04))
        records.push_back({dice.pick(1024, 1119), {dice.byte()}}); // not for Rev 42
    made.bytes = Encode(kind, records);
    const std::string ending = AppendEnding(kind, dice, made.bytes);
    // A file might read "14 records, trailer, few values". The count includes the marker,
    // weak-spot and extra records added above.
    made.description = std::to_string(records.size()) + " records, " + ending +
                       (arm ? ", sets the reset markers" : "") +
                       (made.weakSpots.empty() ? "" : ", weak spots") +
                       (fewValues ? ", few values" : ", any values");
    return made;
}

FileBytes MakeOtherFile(BoxKind kind, Dice& dice) {
    std::vector<Record> records = SmallRecords(kind, dice, true);
    // A file that sets the markers cannot come from here, since PlanMarkers always runs disarmed.
    PlanMarkers(kind, dice, records, false);
    FileBytes bytes = Encode(kind, records);
    bytes.insert(bytes.end(), kEndRecord.begin(), kEndRecord.end());
    return bytes;
}

} // namespace tavrinel::testing::safety
