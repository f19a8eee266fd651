/*
 * Tests the Rev 42 rules: the address check, run against the edges of each forbidden range, and
 * the decision whether a built parameter file was converted, made from its magic, its records and
 * its trailer.
 */
#include "programming/rev42_files.h"
#include "tests/support/parameter_file_builder.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::ParameterFileBuilder;
using testing::PlowmerFile;

TEST(IsRev42AddressAllowed, RefusesExactlyTheForbiddenRanges) {
    struct Case {
        std::int32_t address;
        bool allowed;
    };
    // Each forbidden range appears with both of its edges and the allowed address next to each
    // edge. The ranges are 0..31, 48..79, 160..191, 896..911, 1024..1119, 1328..1343 and
    // 2032..2047; -1 and 0x8000 lie outside 0..2047 and are allowed.
    const Case cases[] = {
        {0, false},    {31, false},   {32, true},    {47, true},    {48, false},   {79, false},
        {80, true},    {159, true},   {160, false},  {191, false},  {192, true},   {895, true},
        {896, false},  {911, false},  {912, true},   {1023, true},  {1024, false}, {1030, false},
        {1119, false}, {1120, true},  {1327, true},  {1328, false}, {1343, false}, {1344, true},
        {2031, true},  {2032, false}, {2047, false}, {2048, true},  {-1, true},    {0x8000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRev42AddressAllowed(c.address), c.allowed) << c.address;
}

struct ConvertedCase {
    const char* name;
    ParameterFileBuilder file;
    bool converted;
};

std::vector<ConvertedCase> ConvertedCases() {
    // A file counts as converted only when it has a known magic, every byte of every data record
    // is allowed, and it ends exactly with a trailer whose B0 is 0 and B2 is 42. Records of
    // another type are not checked, and a file with no records but a good trailer still passes.
    return {
        {"allowed records and a Rev 42 trailer",
         PlowmerFile()
             .record(200, {1, 2})
             .record(1500, {3})
             .record(300, {4, 5, 6})
             .trailer(0, 1, 42),
         true},
        {"Kemtrax magic counts as well", testing::KemtraxFile().record(200, {1}).trailer(0, 9, 42),
         true},
        {"no records at all", PlowmerFile().trailer(0, 0, 42), true},
        {"one byte after the trailer", PlowmerFile().record(200, {1}).trailer(0, 1, 42).raw({0}),
         false},
        {"B2 is not 42", PlowmerFile().record(200, {1}).trailer(0, 1, 41), false},
        {"B0 is not 0", PlowmerFile().record(200, {1}).trailer(1, 1, 42), false},
        {"signature differs",
         PlowmerFile().record(200, {1}).raw({2, 0x80, 0, 0, 0x15, 0x0E, 0, 1, 42}), false},
        {"plain end record only", PlowmerFile().record(200, {1}).endRecord(), false},
        {"trailer cut short", PlowmerFile().record(200, {1}).raw({2, 0x80, 0, 0, 0x15, 0x0F, 0}),
         false},
        {"no end record", PlowmerFile().record(200, {1}).record(202, {2}), false},
        {"record in a forbidden range", PlowmerFile().record(1030, {1}).trailer(0, 1, 42), false},
        {"second byte of a pair forbidden", PlowmerFile().record(47, {1, 2}).trailer(0, 1, 42),
         false},
        {"third byte of a triple forbidden",
         PlowmerFile().record(1326, {1, 2, 3}).trailer(0, 1, 42), false},
        {"record of another type is skipped",
         PlowmerFile().rawRecord(7, 0x00, 0x05).record(200, {1}).trailer(0, 1, 42), true},
        {"wrong magic", ParameterFileBuilder("Plowmer-Filx").record(200, {1}).trailer(0, 1, 42),
         false},
        {"magic only", PlowmerFile(), false},
    };
}

TEST(IsRev42ConvertedFile, DecidesByRecordsAndTrailer) {
    // Each case is decided from the bytes alone, with no file on disk.
    for (const ConvertedCase& c : ConvertedCases())
        EXPECT_EQ(IsRev42ConvertedFileBytes(c.file.bytes()), c.converted) << c.name;
}

TEST(IsRev42ConvertedFile, AMissingFileIsNotConverted) {
    // A path that cannot be read counts as unconverted.
    EXPECT_FALSE(IsRev42ConvertedFile("/nonexistent/dir/file.rvd"));
}

} // namespace
} // namespace tavrinel
