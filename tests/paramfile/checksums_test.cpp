/*
 * Tests the rule that decides which image addresses enter the XOR and additive checksums. That
 * rule differs between Fenra boxes and the rest. The tests also check that the checksums of a
 * loaded file follow the current box rather than the file.
 */
#include "paramfile/image_checksums.h"
#include "tests/paramfile/parameter_files_fixture.h"

namespace tavrinel {
namespace {

using testing::PlowmerFile;

TEST(ChecksumAddresses, BordersOfTheExcludedRanges) {
    struct Case {
        int address;
        bool fenra;
        bool other;
    };
    // Rows sit on both sides of each border: Fenra, for one, counts 15, skips 16 to 22, counts 23
    // alone, then skips 24 to 31; addresses -1 and 2049 count for neither family, 2048 only for
    // Tms.
    const Case cases[] = {
        {0, true, true},     {11, true, true},     {12, true, false},  {13, true, false},
        {14, true, true},    {15, true, true},     {16, false, true},  {18, false, true},
        {19, false, false},  {22, false, false},   {23, true, false},  {24, false, true},
        {31, false, true},   {32, true, true},     {43, true, true},   {44, true, false},
        {47, true, false},   {48, true, true},     {55, true, true},   {56, false, true},
        {57, true, true},    {63, true, true},     {64, false, true},  {68, false, true},
        {69, true, true},    {111, true, true},    {112, false, true}, {143, false, true},
        {144, true, true},   {147, true, true},    {148, true, false}, {159, true, false},
        {160, false, false}, {167, false, false},  {168, true, false}, {175, true, false},
        {176, true, true},   {983, true, true},    {984, false, true}, {1023, false, true},
        {2048, false, true}, {2049, false, false}, {-1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountsTowardChecksum(c.address, BoxFamily::Fenra), c.fenra)
            << "Fenra, address " << c.address;
        EXPECT_EQ(CountsTowardChecksum(c.address, BoxFamily::Tms), c.other)
            << "other, address " << c.address;
    }
}

// One file, three boxes: the rule follows the box, not the file. The values
// are single bits where they can be, so each figure shows which bytes counted.
class ImageChecksumsOfTheFile : public testing::ParameterFilesTest {
protected:
    void SetUp() override {
        // The record at 56 holds 0xC8, which shares bits with 0xF0, so for non-Fenra boxes the XOR
        // and the sum part ways.
        const std::string path = PlowmerFile()
                                     .record(0, {0xF0})    // both
                                     .record(5, {0x01})    // both
                                     .record(12, {0x02})   // Fenra only
                                     .record(20, {0x04})   // neither
                                     .record(23, {0x08})   // Fenra only
                                     .record(56, {0xC8})   // others only
                                     .record(100, {0x10})  // both
                                     .record(150, {0x20})  // Fenra only
                                     .record(1000, {0x40}) // others only
                                     .record(2048, {0x80}) // others only
                                     .endRecord()
                                     .writeTo(dir.file("sums.rvd"));
        ASSERT_EQ(files.LoadParameterFile(path), LoadResult::Loaded);
    }

    void expect(std::uint8_t xorSum, std::uint32_t sum) {
        EXPECT_EQ(files.checksums(), (ImageChecksums{xorSum, sum}));
    }
};

TEST_F(ImageChecksumsOfTheFile, FenraBox) {
    box = fenraSBox();
    // 0xF0 ^ 0x3B; 0xF0 + 0x3B
    expect(203, 299);
}

TEST_F(ImageChecksumsOfTheFile, TmsTmbBox) {
    box.typeCode = BoxType::TmsTmb;
    box.family = BoxFamily::Tms;
    // 0xF0 ^ 0x01 ^ 0xC8 ^ 0x10 ^ 0x40 ^ 0x80, and their sum
    expect(233, 649);
}

// The fixture's box, left untouched, gets the same figures as TMS-TMB, so it falls under the
// non-Fenra rule.
TEST_F(ImageChecksumsOfTheFile, NoBox) {
    expect(233, 649);
}

TEST(ChecksumSum, KeepsCountingPastOneByte) {
    ParameterImage image;
    image.fill(0xFF);
    const ImageChecksums sums = ComputeChecksums(image, BoxFamily::Tms);
    // Of the whole image 39 addresses are excluded for Tms; every other byte is 0xFF.
    const std::uint32_t counted = kImageSize - (2 + 5 + 4 + 28);
    // The sum is 32 bits wide, so many 0xFF bytes add up without wrapping at 255.
    EXPECT_EQ(sums.sum, counted * 0xFF);
    // Pairs of 0xFF cancel in the XOR, so only an odd count leaves 0xFF.
    EXPECT_EQ(sums.xorSum, counted % 2 ? 0xFF : 0x00);
}

} // namespace
} // namespace tavrinel
