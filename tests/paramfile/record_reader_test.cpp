/*
 * Tests parsing parameter records into the image and loading a file as File > Open does. A record
 * is a type byte, a two-byte address high byte first, and data bytes. Types 1 and 3 carry that
 * many bytes, and types 0 and 4 carry none. ParseParameterRecords clears the whole image, then
 * applies records in file order until an end record, a trailer or a length bound. It returns the
 * count of data bytes applied. LoadParameterFile adds opening, magic and size checks, the failure
 * flag and making the file current, while ReadParameterRecords replaces the image but reports only
 * success.
 */
#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"
#include "tests/paramfile/parameter_files_fixture.h"

#include <filesystem>
#include <map>

namespace tavrinel {
namespace {

using testing::KemtraxFile;
using testing::ParameterFileBuilder;
using testing::PlowmerFile;

struct RecordCase {
    const char* name;
    ParameterFileBuilder::Bytes file;
    std::map<int, std::uint8_t> written; // every other address stays 0
    // The count of data bytes applied, including those a later record overwrites.
    std::int32_t loaded;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

// gtest case names allow only letters, digits and underscores, so spaces and hyphens become
// underscores.
std::string CaseName(const ::testing::TestParamInfo<RecordCase>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ' || c == '-')
            c = '_';
    return name;
}

class RecordReader : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReader, AppliesExactlyTheRecordsItReaches) {
    ParameterImage image;
    image.fill(0xEE); // a previous file's bytes must all be cleared
    const std::int32_t loaded = ParseParameterRecords(GetParam().file, image);

    // Zero-initialized: every address a case does not list must read 0 after parsing.
    ParameterImage expected{};
    for (const auto& [address, value] : GetParam().written)
        expected[static_cast<std::size_t>(address)] = value;
    // Every address is compared, so a stray write anywhere in the image fails the case.
    for (std::size_t a = 0; a < kImageSize; ++a)
        EXPECT_EQ(image[a], expected[a]) << "address " << a;
    EXPECT_EQ(loaded, GetParam().loaded);
}

// The end record is the one with address bytes 0x80 0x00, whatever its type. A record applies only
// if its last byte lands at or below 2048, so a 2-byte record at 2048 or a 3-byte one at 2047 is
// skipped whole. A write at 2048 followed by one over 2046 to 2048 counts 4 bytes loaded. The type
// 0 records ahead of each cut lengthen the file without counting toward the bound, so the cut
// record is still reached. Even an empty file leaves the image all zero.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordReader,
    ::testing::Values(
        RecordCase{"end record stops reading",
                   PlowmerFile()
                       .record(0x0010, {1, 2})
                       .record(0x0100, {0x0A, 0x0B, 0x0C})
                       .endRecord()
                       .record(0x0030, {9})
                       .record(0x0031, {9})
                       .bytes(),
                   {{0x10, 1}, {0x11, 2}, {0x100, 0x0A}, {0x101, 0x0B}, {0x102, 0x0C}},
                   5},
        RecordCase{"trailer stops reading",
                   KemtraxFile().record(5, {0x55}).record(2047, {1, 2}).trailer(0, 3, 42).bytes(),
                   {{5, 0x55}, {2047, 1}, {2048, 2}},
                   3},
        // Records are read only while the bytes counted stay below L - 17.
        RecordCase{"no end record record in the last five bytes is not applied",
                   PlowmerFile().record(0x20, {1}).record(0x30, {4, 5}).bytes(),
                   {{0x20, 1}},
                   1},
        RecordCase{"no end record record just before the last five bytes is applied whole",
                   PlowmerFile().record(0x20, {1, 2}).record(0x30, {4, 5, 6}).bytes(),
                   {{0x20, 1}, {0x21, 2}, {0x30, 4}, {0x31, 5}, {0x32, 6}},
                   5},
        RecordCase{"later records overwrite earlier ones in file order",
                   PlowmerFile().record(7, {1}).record(7, {2}).endRecord().bytes(),
                   {{7, 2}},
                   2},
        // Type 0 applies nothing and leaves the bound where it was: the
        // record after it, inside the last five bytes, is still read.
        RecordCase{
            "type 0 does not count toward the bound",
            PlowmerFile().rawRecord(0, 0x00, 0x05).record(0x10, {1}).record(0x11, {2}).bytes(),
            {{0x10, 1}, {0x11, 2}},
            2},
        RecordCase{"without the type 0 record the same last record is not read",
                   PlowmerFile().record(0x10, {1}).record(0x11, {2}).bytes(),
                   {{0x10, 1}},
                   1},
        // Type 4 carries no data: the bytes after its address are the next record.
        RecordCase{"type 4 reads no data bytes",
                   PlowmerFile()
                       .rawRecord(4, 0x00, 0x05)
                       .record(0x40, {0x44})
                       .record(0x41, {0x45})
                       .endRecord()
                       .bytes(),
                   {{0x40, 0x44}, {0x41, 0x45}},
                   2},
        RecordCase{"the end record stops whatever its type",
                   PlowmerFile()
                       .record(3, {3})
                       .rawRecord(0, 0x80, 0x00)
                       .record(4, {4})
                       .endRecord()
                       .bytes(),
                   {{3, 3}},
                   1},
        RecordCase{"address 2048 is the last address of the image",
                   PlowmerFile().record(2048, {0x48}).record(2046, {1, 2, 3}).endRecord().bytes(),
                   {{2048, 3}, {2046, 1}, {2047, 2}},
                   4},
        // Records reaching beyond 2048 are ignored whole; the records after
        // them are still read.
        RecordCase{"records beyond 2048 are ignored whole",
                   PlowmerFile()
                       .record(2049, {0xAA})
                       .record(2048, {0xAA, 0xAB})
                       .record(2047, {0xAA, 0xAB, 0xAC})
                       .record(0x0900, {0xAA})
                       .rawRecord(1, 0x81, 0x00, {0xAA})
                       .rawRecord(3, 0xFF, 0xFF, {0xAA, 0xAB, 0xAC})
                       .record(0x0123, {0x23})
                       .endRecord()
                       .bytes(),
                   {{0x123, 0x23}},
                   1},
        RecordCase{"an ignored record counts toward the bound like any record of its type",
                   PlowmerFile().record(0x0900, {1, 2, 3}).record(0x10, {4}).bytes(),
                   {},
                   0},
        RecordCase{"a record cut after its type byte",
                   PlowmerFile().rawRecord(0, 0, 0).rawRecord(0, 0, 0).raw({0x01}).bytes(),
                   {},
                   0},
        RecordCase{"a record cut after its high byte",
                   PlowmerFile().rawRecord(0, 0, 0).rawRecord(0, 0, 0).raw({0x01, 0x00}).bytes(),
                   {},
                   0},
        RecordCase{"a record cut inside its data is not applied in part",
                   PlowmerFile()
                       .record(0x50, {0x50})
                       .rawRecord(0, 0, 0)
                       .rawRecord(0, 0, 0)
                       .rawRecord(0, 0, 0)
                       .raw({0x03, 0x00, 0x60, 0x61, 0x62})
                       .bytes(),
                   {{0x50, 0x50}},
                   1},
        RecordCase{"only the magic", PlowmerFile().bytes(), {}, 0},
        RecordCase{"shorter than the magic", ParameterFileBuilder("Plowmer").bytes(), {}, 0},
        RecordCase{"empty", ParameterFileBuilder("").bytes(), {}, 0}),
    CaseName);

// Loading a file as File > Open does.
class LoadParameterFile : public testing::ParameterFilesTest {
protected:
    // Marks the image, byte count and current file as a previous file's, so each test can tell
    // what a load replaced or kept.
    void SetUp() override {
        state.image.fill(0x5A);
        state.loadedByteCount = 99;
        currentFile = "previous.rvd";
    }

    // Unknown magic, short or empty files, a directory and an oversized file all end here:
    // NotParameterFile with the failure flag set.
    void expectRefusedAsNoParameterFile(const std::string& path) {
        EXPECT_EQ(files.LoadParameterFile(path), LoadResult::NotParameterFile);
        EXPECT_TRUE(state.loadFailed);
        expectPreviousFileKept();
    }

    // A refused load keeps the previous image at both ends and the current file, yet resets the
    // loaded byte count to 0.
    void expectPreviousFileKept() {
        EXPECT_EQ(state.loadedByteCount, 0);
        EXPECT_EQ(state.image[0], 0x5A);
        EXPECT_EQ(state.image[2048], 0x5A);
        EXPECT_EQ(currentFile, "previous.rvd");
    }
};

TEST_F(LoadParameterFile, LoadsEitherMagicAndMakesTheFileCurrent) {
    // Each builder is copied into file, so records go to the copy. Both rounds write unit.rvd, the
    // second overwriting the first.
    for (ParameterFileBuilder file : {PlowmerFile(), KemtraxFile()}) {
        const std::string path =
            file.record(0x0102, {7, 8}).endRecord().writeTo(dir.file("unit.rvd"));
        // Cleared each round so the check below sees this load's flag, not a leftover from the
        // first round.
        state.loadFailed = false;
        EXPECT_EQ(files.LoadParameterFile(path), LoadResult::Loaded);
        EXPECT_EQ(state.image[0x102], 7);
        EXPECT_EQ(state.image[0x103], 8);
        // Address 0 held the 0x5A fill, so the load cleared the image before applying records.
        EXPECT_EQ(state.image[0], 0);
        EXPECT_EQ(state.loadedByteCount, 2);
        EXPECT_EQ(currentFile, path);
        EXPECT_FALSE(state.loadFailed);
    }
}

// A missing file returns Missing rather than NotParameterFile, but otherwise fails the same way.
TEST_F(LoadParameterFile, MissingFileIsSaidApart) {
    EXPECT_EQ(files.LoadParameterFile(dir.file("gone.rvd")), LoadResult::Missing);
    EXPECT_TRUE(state.loadFailed);
    expectPreviousFileKept();
}

TEST_F(LoadParameterFile, UnknownMagicIsRefusedSilently) {
    expectRefusedAsNoParameterFile(
        ParameterFileBuilder("Plowmer-Fil_").record(1, {1}).endRecord().writeTo(dir.file("a.rvd")));
}

TEST_F(LoadParameterFile, FileShorterThanTheMagicIsRefusedSilently) {
    expectRefusedAsNoParameterFile(ParameterFileBuilder("Kemtrax").writeTo(dir.file("a.hxq")));
}

TEST_F(LoadParameterFile, EmptyFileIsRefusedSilently) {
    expectRefusedAsNoParameterFile(ParameterFileBuilder("").writeTo(dir.file("a.hxq")));
}

TEST_F(LoadParameterFile, DirectoryIsRefusedLikeAnUnknownMagic) {
    std::filesystem::create_directory(dir.file("folder.rvd"));
    expectRefusedAsNoParameterFile(dir.file("folder.rvd"));
}

TEST_F(LoadParameterFile, FileBeyondTheSizeCapIsRefusedLikeAnUnknownMagic) {
    const std::string path = PlowmerFile().record(1, {1}).writeTo(dir.file("huge.rvd"));
    std::filesystem::resize_file(path, kMaxParameterFileBytes + 1); // sparse, no disk used
    expectRefusedAsNoParameterFile(path);
}

TEST_F(LoadParameterFile, TempFileDoesNotBecomeCurrent) {
    // Loads by the bare relative name from inside the temporary directory. The working directory
    // is restored right after the call, before any expectation, so later tests run where they
    // started.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    KemtraxFile().record(9, {9}).endRecord().writeTo("temp.hxq");
    const LoadResult loaded = files.LoadParameterFile("temp.hxq");
    std::filesystem::current_path(previous);

    EXPECT_EQ(loaded, LoadResult::Loaded);
    EXPECT_EQ(state.image[9], 9);
    // The file is loaded into the image, yet the current file stays the previous one.
    EXPECT_EQ(currentFile, "previous.rvd");

    // Only the exact path is exempt.
    const std::string elsewhere = KemtraxFile().endRecord().writeTo(dir.file("temp.hxq"));
    EXPECT_EQ(files.LoadParameterFile(elsewhere), LoadResult::Loaded);
    EXPECT_EQ(currentFile, elsewhere);
}

TEST_F(LoadParameterFile, ReadParameterRecordsReplacesTheImage) {
    const std::string path =
        PlowmerFile().record(4, {1, 2, 3}).endRecord().writeTo(dir.file("b.kpt"));
    // Returns true and replaces the image as the loader does, clearing the rest and setting the
    // byte count to 3.
    EXPECT_TRUE(files.ReadParameterRecords(path));
    EXPECT_EQ(state.image[4], 1);
    EXPECT_EQ(state.image[6], 3);
    EXPECT_EQ(state.image[0], 0);
    EXPECT_EQ(state.loadedByteCount, 3);

    state.image[0] = 0x77;
    // On failure it leaves the image and the count alone, unlike LoadParameterFile, which resets
    // the count to 0 on a refusal.
    EXPECT_FALSE(files.ReadParameterRecords(dir.file("gone.kpt")));
    EXPECT_EQ(state.image[0], 0x77) << "an unreadable file changes nothing";
    EXPECT_EQ(state.loadedByteCount, 3);
}

} // namespace
} // namespace tavrinel
