// The test's own reading of the file format and the exclusion tables, held
// against the examples the tables come with.
#include "tests/app/safety/file_oracle.h"

#include <gtest/gtest.h>

namespace tavrinel::testing::safety {
namespace {

// Prepends the 12-character header that the reader skips, so the listed bytes start at the first
// record.
std::vector<std::uint8_t> File(std::initializer_list<std::uint8_t> records) {
    const std::string magic = "Plowmer-File";
    std::vector<std::uint8_t> bytes(records);
    bytes.insert(bytes.begin(), magic.begin(), magic.end());
    return bytes;
}

struct ComparedCase {
    BoxKind kind;
    int address;
    bool compared;
};

TEST(SafetyOracle, ComparesByTheExclusionTables) {
    // An all-zero image keeps every bit-6 exclusion off, so only the fixed tables decide.
    const std::vector<std::uint8_t> blank(2049, 0);
    const ComparedCase cases[] = {
        {BoxKind::TmsTmb, 5, false},
        {BoxKind::FenraSFenraB, 9, false},
        {BoxKind::FenraK, 10, true},
        {BoxKind::TmsTmb, 0x011C, false},
        {BoxKind::TmsTmb, 0x011D, true},
        {BoxKind::TmsTmb, 968, true},
        {BoxKind::TmsTmb, 1024, true},
        {BoxKind::FenraSFenraB, 0x0410, true},
        {BoxKind::FenraSFenraB, 0x0420, false},
        {BoxKind::FenraSPOlvin, 968, false},
        {BoxKind::FenraSFenraB, 1023, false},
        {BoxKind::FenraSFenraB, 1280, true},
        {BoxKind::FenraK, 167, false},
        {BoxKind::FenraK, 168, true},
        {BoxKind::FenraSRev42, 884, false},
        {BoxKind::FenraSRev42, 1400, false},
        {BoxKind::FenraSRev42, 1401, true},
        {BoxKind::FenraSRev42, 1376, true},
        {BoxKind::FenraSRev42, 2048, true},
        {BoxKind::FenraSRev42, 1024, false},
    };
    // The failure output names the kind and the address, so a mismatch points straight at its row.
    for (const ComparedCase& c : cases)
        EXPECT_EQ(Compared(c.kind, c.address, blank), c.compared)
            << FactsOf(c.kind).name << " at " << c.address;
}

TEST(SafetyOracle, BitSixOfTheImageSwitchesTheirExclusionsOn) {
    std::vector<std::uint8_t> image(2049, 0);
    // Sets bit 6 in each of the three switch bytes at once, since each kind reads only its own
    // switch byte.
    image[28] = image[56] = image[1400] = 0x40;
    EXPECT_FALSE(Compared(BoxKind::TmsTmb, 12, image));
    // Low byte 12 on page 1 is still compared, because the switch only reaches page 0.
    EXPECT_TRUE(Compared(BoxKind::TmsTmb, 256 + 12, image));
    EXPECT_FALSE(Compared(BoxKind::FenraSFenraB, 16, image));
    EXPECT_TRUE(Compared(BoxKind::FenraSFenraB, 256 + 16, image));
    // 1380 lies in the range 1376..1383, which byte 1400 switches off on Rev 42.
    EXPECT_FALSE(Compared(BoxKind::FenraSRev42, 1380, image));
}

TEST(SafetyOracle, ReadsRecordsUpToACompleteEndRecord) {
    // The input is a three-byte record at 9, a one-byte record at 10, and then a type-2 end record
    // marked by high byte 0x80.
    const FileContents whole = ReadFileContents(
        File({0x03, 0x00, 0x09, 1, 2, 3, 0x01, 0x00, 0x0A, 9, 0x02, 0x80, 0x00, 0x15, 0x0F}));
    EXPECT_FALSE(whole.damaged);
    ASSERT_EQ(whole.records.size(), 2u);
    const auto written = WrittenBytes(whole, true);
    EXPECT_EQ(written.at(9), 1);
    EXPECT_EQ(written.at(10), 9); // the last write wins
    EXPECT_EQ(written.at(11), 3);

    // There is no end record, so the bytes simply run out.
    EXPECT_TRUE(ReadFileContents(File({0x01, 0x00, 0x0A, 9})).damaged);
    // A type-2 record needs five bytes, but only four remain.
    EXPECT_TRUE(ReadFileContents(File({0x02, 0x00, 0x0A, 9})).damaged);
    // The end record itself is cut off one byte short.
    EXPECT_TRUE(ReadFileContents(File({0x01, 0x00, 0x0A, 9, 0x02, 0x80, 0x00, 0x15})).damaged);
    // Bytes after a complete end record are ignored, leaving no records and no damage.
    EXPECT_FALSE(
        ReadFileContents(File({0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, 0x00, 0x03, 0x2A})).damaged);
}

TEST(SafetyOracle, TheFileArmsTheMarkersOnlyWithItsOwnRecords) {
    // Only the first marker, at 62, is written, so the result depends on how each kind treats the
    // marker at 64.
    const FileContents zeroAt62 =
        ReadFileContents(File({0x01, 0x00, 62, 0x00, 0x02, 0x80, 0x00, 0x15, 0x0F}));
    EXPECT_TRUE(ArmsResetMarkers(BoxKind::FenraK, zeroAt62)); // 64 erased to 0xFF first
    // TMS-TMB gives the unwritten marker at 64 no default, so the markers are not armed.
    EXPECT_FALSE(ArmsResetMarkers(BoxKind::TmsTmb, zeroAt62));
    EXPECT_FALSE(ArmsResetMarkers(BoxKind::FenraSRev42, zeroAt62));
    // Writes 0x00 at 62 and 0xFF at 64 explicitly, which is what TMS-TMB needs.
    const FileContents both = ReadFileContents(
        File({0x01, 0x00, 62, 0x00, 0x01, 0x00, 64, 0xFF, 0x02, 0x80, 0x00, 0x15, 0x0F}));
    EXPECT_TRUE(ArmsResetMarkers(BoxKind::TmsTmb, both));
}

} // namespace
} // namespace tavrinel::testing::safety
