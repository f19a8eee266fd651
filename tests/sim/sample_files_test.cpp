/*
 * Checks the generated sample files: one for each box kind, each with its extension and a 12-byte
 * magic at the start, and each ending in one of two closing byte sequences. WriteSampleFiles must
 * write exactly the bytes that SampleFiles holds, and the copies committed in TAVRINEL_SAMPLES_DIR
 * must match them, with no extra files beside them.
 */
#include "sim/sample_files.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

TEST(SampleFiles, OneForEachBoxKindWithItsExtensionAndMagic) {
    const struct {
        BoxType type;
        const char* extension;
        const char* magic;
    } kinds[] = {
        {BoxType::FenraSFenraB, ".rvd", "Plowmer-File"},
        {BoxType::FenraK, ".kpt", "Plowmer-File"},
        {BoxType::FenraSPOlvin, ".wzo", "Plowmer-File"},
        {BoxType::TmsTmb, ".hxq", "Kemtrax-File"},
    };
    ASSERT_EQ(SampleFiles().size(), 4u);
    for (const auto& kind : kinds) {
        const SampleFile sample = SampleFileFor(kind.type);
        SCOPED_TRACE(sample.fileName);
        EXPECT_EQ(sample.type, kind.type);
        EXPECT_EQ(std::filesystem::path(sample.fileName).extension(), kind.extension);
        ASSERT_GT(sample.bytes.size(), 12u);
        // Both magics are exactly 12 characters, so the first 12 bytes hold the whole magic and
        // nothing more.
        EXPECT_EQ(std::string(sample.bytes.begin(), sample.bytes.begin() + 12), kind.magic);
    }
}

TEST(SampleFiles, EndWithTheEndRecordOrATrailerWithoutRequirement) {
    const std::vector<std::uint8_t> endRecord{0x02, 0x80, 0x00, 0x15, 0x0F};
    const std::vector<std::uint8_t> trailer{0x02, 0x80, 0x00, 0x00, 0x15, 0x0F, 0x00, 0x00, 0x00};
    for (const SampleFile& sample : SampleFiles()) {
        SCOPED_TRACE(sample.fileName);
        const auto& bytes = sample.bytes;
        const bool endsWithTrailer =
            bytes.size() >= 9 && std::equal(trailer.begin(), trailer.end(), bytes.end() - 9);
        const bool endsWithEndRecord =
            bytes.size() >= 5 && std::equal(endRecord.begin(), endRecord.end(), bytes.end() - 5);
        EXPECT_TRUE(endsWithTrailer || endsWithEndRecord);
    }
}

// The run script and the tests use the committed copies; they must not drift
// from what the generator writes.
TEST(SampleFiles, TheCommittedSamplesAreWhatTheGeneratorWrites) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleFiles(dir.path().string(), error)) << error;
    std::set<std::string> generated;
    for (const SampleFile& sample : SampleFiles()) {
        SCOPED_TRACE(sample.fileName);
        generated.insert(sample.fileName);
        const std::string written = ReadFileBytes(dir.file(sample.fileName));
        EXPECT_EQ(written, std::string(sample.bytes.begin(), sample.bytes.end()));
        EXPECT_EQ(ReadFileBytes(std::string(TAVRINEL_SAMPLES_DIR) + "/" + sample.fileName), written)
            << "run tavrinel-samples samples/ and commit the result";
    }
    for (const auto& entry : std::filesystem::directory_iterator(TAVRINEL_SAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        // Markdown files in the samples directory are left out of the check.
        if (entry.path().extension() == ".md")
            continue;
        // Any other file there must be one the generator writes, so a renamed or removed sample
        // cannot linger.
        EXPECT_TRUE(generated.count(name)) << name << " is not made by the generator";
    }
}

TEST(SampleFiles, AMissingDirectoryIsReported) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteSampleFiles(dir.file("missing"), error));
    // The error names the path of the first sample file, the one that could not be written into
    // the missing directory.
    EXPECT_EQ(error, dir.file("missing") + "/" + SampleFiles().front().fileName);
}

} // namespace
} // namespace tavrinel::sim
