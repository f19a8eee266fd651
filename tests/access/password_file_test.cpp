/*
 * Checks the password file encoder and decoder against a fixed layout. The layout is a 34-byte
 * header, then 50 filler slots, a '*' marker slot and a length slot. Each password character
 * follows, trailed by four filler slots, and 50 filler slots close the file. Every slot is two
 * bytes, a character and a high byte that is zero except for a second length digit. Encoding takes
 * a FillerPicker, so tests can pin the filler with Fixed or use a seeded RandomFillerPicker.
 * Reading is tested on damaged, truncated and older files and through the on-disk write and read
 * functions.
 */
#include "access/password_file.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A picker that ignores the alphabet size it is asked about and returns the same position every
// time, which makes the filler bytes of an encoded file predictable.
FillerPicker Fixed(std::size_t position) {
    return [position](std::size_t) { return position; };
}

// The name of a row that is a password length: "Length6".
std::string LengthName(std::size_t length) {
    return "Length" + std::to_string(length);
}

// Takes the first `length` characters of a 20-character pool, so lengths 0 to 20 give passwords
// that differ at each position.
std::string Password(std::size_t length) {
    const std::string characters = "Kx7#pQ9z-Lm2Rt5Vw8Ys";
    return characters.substr(0, length);
}

// Records a failed encoding as a test failure but still returns a string (empty), so the calling
// test goes on and reports its own mismatches.
std::string Encode(std::string_view password, const FillerPicker& filler) {
    const auto bytes = EncodePasswordFile(password, filler);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

// The file as stations have always written it (one length digit), built slot
// by slot with one filler character throughout.
std::string PlainLayout(std::string_view password, char filler) {
    // A slot is a character followed by a zero high byte, two bytes in all.
    auto slot = [](char c) { return std::string{c, '\0'}; };
    // The 34-byte header; its last byte is the trailing blank that the reader does not check.
    std::string bytes = "Tavrinel-Ostra Production version ";
    // 50 leading filler slots fill offsets 34 to 133, which puts the marker at 134 and the length
    // digit at 136.
    for (int i = 0; i < 50; ++i)
        bytes += slot(filler);
    bytes += slot('*');
    // '0' plus the size is a single digit only for lengths 0 to 9, so this layout matches the
    // encoder only for passwords shorter than ten.
    bytes += slot(static_cast<char>('0' + password.size()));
    for (char c : password) {
        bytes += slot(c);
        // Four filler slots after each character make each character take 10 bytes, so character k
        // starts at 138 + 10 * k.
        for (int i = 0; i < 4; ++i)
            bytes += slot(filler);
    }
    // With 50 trailing filler slots the size is 34 + 100 + 4 + 10 * n + 100 = 238 + 10 * n; for
    // "secret" that is 298.
    for (int i = 0; i < 50; ++i)
        bytes += slot(filler);
    return bytes;
}

// Offsets whose bytes do not depend on the filler.
std::set<std::size_t> FixedOffsets(std::size_t length, std::size_t fileSize) {
    // Marks the bytes that must not change with the filler: header, marker, length digit, password
    // characters and every high byte.
    std::set<std::size_t> offsets;
    for (std::size_t i = 0; i < 34; ++i)
        offsets.insert(i);
    // Starts at 35 because offset 33 is the last header byte, so every odd offset after the header
    // is a high byte.
    for (std::size_t i = 35; i < fileSize; i += 2)
        offsets.insert(i); // every high byte
    offsets.insert(134);
    offsets.insert(136);
    // Password character k sits at 138 + 10 * k; for k = 7 that is 208.
    for (std::size_t k = 0; k < length; ++k)
        offsets.insert(138 + 10 * k);
    return offsets;
}

// Uses a random picker, so every non-fixed low byte is checked only for membership in the filler
// alphabet, not for a particular value.
TEST(PasswordFileLayout, EightCharactersMakeTheDocumentedFile) {
    const std::string bytes = Encode("Ab3$xY9!", RandomFillerPicker(7));
    // 238 + 10 * 8 = 318 bytes for an eight-character password.
    ASSERT_EQ(bytes.size(), 318u);
    EXPECT_EQ(bytes.substr(0, 34), "Tavrinel-Ostra Production version ");
    EXPECT_EQ(bytes.substr(134, 2), std::string("*\0", 2));
    EXPECT_EQ(bytes.substr(136, 2), std::string("8\0", 2));
    const std::string password = "Ab3$xY9!";
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(bytes.substr(138 + 10 * k, 2), std::string({password[k], '\0'})) << "k=" << k;

    // Only the even offsets from 34 on are scanned; those not in the fixed set are filler low
    // bytes.
    const std::set<std::size_t> fixed = FixedOffsets(8, bytes.size());
    for (std::size_t offset = 34; offset < bytes.size(); offset += 2) {
        if (fixed.contains(offset))
            continue;
        EXPECT_NE(kPasswordFillerAlphabet.find(bytes[offset]), std::string_view::npos)
            << "filler at " << offset;
    }
    for (std::size_t offset = 35; offset < bytes.size(); offset += 2)
        EXPECT_EQ(bytes[offset], '\0') << "high byte at " << offset;
}

// Position 45 is chosen so the single-byte value above 0x7F is seen in the file, not only in the
// alphabet.
TEST(PasswordFileLayout, FillerAlphabetHasFiftyFourSingleByteCharacters) {
    EXPECT_EQ(kPasswordFillerAlphabet.size(), 54u);
    EXPECT_EQ(kPasswordFillerAlphabet[45], '\xA7') << "the paragraph sign";
    EXPECT_EQ(kPasswordFillerAlphabet.front(), 'a');
    EXPECT_EQ(kPasswordFillerAlphabet.back(), '?');
    // With Fixed(45) the first filler slot, at offset 34, must hold that byte with a zero high
    // byte.
    const std::string bytes = Encode("secret", Fixed(45));
    EXPECT_EQ(bytes.substr(34, 2), std::string("\xA7\0", 2));
}

// Two different seeds must change some bytes, and every byte that changes must be a filler byte.
TEST(PasswordFileLayout, TwoWritesDifferOnlyInFiller) {
    const std::string first = Encode("secret12", RandomFillerPicker(1));
    const std::string second = Encode("secret12", RandomFillerPicker(2));
    ASSERT_EQ(first.size(), second.size());
    const std::set<std::size_t> fixed = FixedOffsets(8, first.size());
    int differences = 0;
    for (std::size_t offset = 0; offset < first.size(); ++offset) {
        if (first[offset] == second[offset])
            continue;
        ++differences;
        EXPECT_FALSE(fixed.count(offset)) << "offset " << offset << " is no filler";
    }
    // Guards against a picker whose seed is ignored, in which case both files would be identical
    // and the loop above would prove nothing.
    EXPECT_GT(differences, 0);
}

// Parameterised by password length; only lengths below ten are used, since PlainLayout writes one
// length digit.
class ShortPasswordFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ShortPasswordFile, IsByteIdenticalToThePlainLayout) {
    const std::string password = Password(GetParam());
    // Positions 0, 45 and 53 cover the first, the single-byte high and the last filler character
    // of the 54-character alphabet.
    for (std::size_t position : {0u, 45u, 53u})
        EXPECT_EQ(Encode(password, Fixed(position)),
                  PlainLayout(password, kPasswordFillerAlphabet[position]));
}

// Lengths 0 to 9, named "Length0" to "Length9" by LengthName.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortPasswordFile, ::testing::Range<std::size_t>(0, 10),
                         testing::CaseNamedBy(LengthName));

class PasswordRoundTrip : public ::testing::TestWithParam<std::size_t> {};

// Covers lengths 0 to 19, so both the one-digit and the two-digit length forms are read back.
TEST_P(PasswordRoundTrip, ReadsBackWhatWasWritten) {
    const std::size_t length = GetParam();
    const std::string password = Password(length);
    const std::string bytes =
        Encode(password, RandomFillerPicker(static_cast<std::uint32_t>(length)));
    // For length 12 the file is 238 + 120 = 358 bytes.
    EXPECT_EQ(bytes.size(), 238 + 10 * length);
    EXPECT_EQ(DecodePasswordFile(bytes), password);

    const std::string digits = std::to_string(length);
    EXPECT_EQ(bytes[136], digits[0]);
    // The length 12 gives '1' at offset 136 and '2' at 137; a length below ten leaves 137 zero
    // like every other high byte.
    EXPECT_EQ(bytes[137], length >= 10 ? digits[1] : '\0') << "second digit in the high byte";
}

INSTANTIATE_TEST_SUITE_P(Lengths, PasswordRoundTrip, ::testing::Range<std::size_t>(0, 20),
                         testing::CaseNamedBy(LengthName));

// Nineteen is the largest length the two digit slots can express, so twenty makes the encoder
// return no value.
TEST(PasswordFileLayout, TwentyCharactersCannotBeStored) {
    EXPECT_FALSE(EncodePasswordFile(std::string(20, 'x'), Fixed(0)));
}

TEST(PasswordFileReading, OlderFilesOfTenOrMoreCharactersReadOneCharacter) {
    // A length slot without the second digit, as older stations wrote it.
    std::string bytes = Encode("abcdefghijkl", Fixed(0));
    // Clearing the second digit makes the length read as '1', so only the first character "a"
    // comes back.
    bytes[137] = '\0';
    EXPECT_EQ(DecodePasswordFile(bytes), "a");
}

TEST(PasswordFileReading, TheTrailingBlankOfTheHeaderIsNotChecked) {
    std::string bytes = Encode("secret12", Fixed(3));
    // Offset 33 is the header's trailing blank; changing it must not stop the password being read.
    bytes[33] = 'X';
    EXPECT_EQ(DecodePasswordFile(bytes), "secret12");
}

TEST(PasswordFileReading, AnyOtherHeaderByteLeavesThePasswordAsItWas) {
    const std::string valid = Encode("secret12", Fixed(3));
    // Offsets 0 to 32 are the checked header bytes; flipping bit 0x20 of any one of them must make
    // the reader return no value at all.
    for (std::size_t offset = 0; offset < 33; ++offset) {
        std::string bytes = valid;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
        EXPECT_EQ(DecodePasswordFile(bytes), std::nullopt) << "offset " << offset;
    }
}

struct DamageCase {
    const char* name;
    std::size_t offset;
    std::string replacement;
    std::string expected;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedPasswordFile : public ::testing::TestWithParam<DamageCase> {};

// Each row overwrites bytes of the six-character file at an offset and gives the password the
// reader should return.
TEST_P(DamagedPasswordFile, GivesTheExpectedPassword) {
    std::string bytes = Encode("secret", Fixed(0)); // 298 bytes
    bytes.replace(GetParam().offset, GetParam().replacement.size(), GetParam().replacement);
    EXPECT_EQ(DecodePasswordFile(bytes), GetParam().expected);
}

// As the rows show, a missing marker, a non-digit or zero length, or a length longer than the file
// holds gives an empty password. A second digit counts only in the high byte after '1': a '4'
// after '6' is ignored, and "1x" reads as length 1, giving "s". "19" announces more characters
// than the 298 bytes hold.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPasswordFile,
                         ::testing::Values(DamageCase{"marker_missing", 134, "#", ""},
                                           DamageCase{"length_no_digit", 136, "x", ""},
                                           DamageCase{"length_zero", 136, "0", ""},
                                           DamageCase{"fewer_announced", 136, "3", "sec"},
                                           DamageCase{"more_announced_than_held", 136, "19", ""},
                                           DamageCase{"high_byte_ignored_after_other_digit", 137,
                                                      "4", "secret"},
                                           DamageCase{"high_byte_no_digit", 136, "1x", "s"}),
                         testing::kCaseNameOfRow);

class TruncatedPasswordFile : public ::testing::TestWithParam<std::size_t> {};

// Reads every prefix of an encoded file and expects no value, an empty password or the full
// password depending on how much of the file survived.
TEST_P(TruncatedPasswordFile, EveryPrefixReadsSafely) {
    const std::size_t length = GetParam();
    const std::string password = Password(length);
    const std::string bytes = Encode(password, RandomFillerPicker(3));
    // A prefix is complete once it holds the last password byte at 138 + 10 * (length - 1); for
    // length 8 that is 209 bytes. The trailing filler is not needed.
    const std::size_t complete = length == 0 ? 0 : 139 + 10 * (length - 1);
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        // A copy of exactly `size` bytes, so the sanitizers see any read past it.
        const std::string prefix = bytes.substr(0, size);
        const auto read = DecodePasswordFile(prefix);
        // Below 33 bytes the checked part of the header is incomplete, which the reader treats as
        // no file.
        if (size < 33)
            EXPECT_EQ(read, std::nullopt) << "size " << size;
        else if (size < complete)
            EXPECT_EQ(read, "") << "size " << size;
        else
            EXPECT_EQ(read, password) << "size " << size;
    }
}

// Lengths chosen around the one-digit and two-digit boundary and the 19-character limit.
INSTANTIATE_TEST_SUITE_P(Lengths, TruncatedPasswordFile,
                         ::testing::Values<std::size_t>(0, 1, 6, 8, 9, 10, 12, 14, 19),
                         testing::CaseNamedBy(LengthName));

// A ten-character password gives 238 + 100 = 338 bytes on disk.
TEST(PasswordFileOnDisk, WritesAndReadsBack) {
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    ASSERT_TRUE(WritePasswordFile(path, "secret1234", RandomFillerPicker(5)));
    EXPECT_EQ(ReadFileBytes(path).size(), 338u);
    std::string stored = "before";
    ReadPasswordFile(path, stored);
    EXPECT_EQ(stored, "secret1234");
}

// The new file must not keep any of the 2000 old bytes beyond its own 298.
TEST(PasswordFileOnDisk, AShorterPasswordReplacesTheWholeFile) {
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    WriteFileBytes(path, std::string(2000, 'z'));
    ASSERT_TRUE(WritePasswordFile(path, "secret", Fixed(1)));
    // Fixed(1) picks alphabet position 1, and the expected layout gives that filler as 'b'.
    EXPECT_EQ(ReadFileBytes(path), PlainLayout("secret", 'b'));
}

TEST(PasswordFileOnDisk, AFailedWriteSaysSoAndKeepsTheOldFile) {
    TempDir dir;
    // The directory "missing" does not exist, so the write reports failure.
    EXPECT_FALSE(WritePasswordFile(dir.file("missing/Settings.ini"), "secret", Fixed(0)));

    const std::string path = dir.file("Settings.ini");
    const std::string old = Encode("oldpass", Fixed(0));
    WriteFileBytes(path, old);
    // A 20-character password cannot be encoded, so the write fails before the existing file
    // changes.
    EXPECT_FALSE(WritePasswordFile(path, std::string(20, 'x'), Fixed(0)));
    EXPECT_EQ(ReadFileBytes(path), old);
    // No temporary file next to the target may be left behind after a failed write.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Rows for ReadPasswordFile, which leaves the stored password untouched when it finds no file, an
// empty file or a header mismatch, and sets it to "" when the header matches but the rest is
// unreadable.
struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nothing: no file
    std::string expected;               // the stored password was "before"
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class PasswordFileRead : public ::testing::TestWithParam<ReadCase> {};

// The stored password starts as "before", so the rows can tell "not touched" from "set to empty".
TEST_P(PasswordFileRead, SetsTheStoredPassword) {
    TempDir dir;
    const std::string path = dir.file("Settings.ini");
    if (GetParam().content)
        WriteFileBytes(path, *GetParam().content);
    std::string stored = "before";
    ReadPasswordFile(path, stored);
    EXPECT_EQ(stored, GetParam().expected);
}

// Takes the bytes by value and returns the changed copy, so one valid layout can seed several
// rows.
std::string WithByte(std::string bytes, std::size_t offset, char value) {
    bytes[offset] = value;
    return bytes;
}

// The header_only row is just the 34 header bytes: the header is accepted, but no marker follows,
// so the password becomes "". The long_tail_ignored row shows that bytes after the layout are not
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordFileRead,
    ::testing::Values(
        ReadCase{"valid", PlainLayout("secret12", 'q'), "secret12"},
        ReadCase{"no_file", std::nullopt, "before"}, ReadCase{"empty_file", "", "before"},
        ReadCase{"header_only", "Tavrinel-Ostra Production version ", ""},
        ReadCase{"header_mismatch", WithByte(PlainLayout("secret12", 'q'), 0, 't'), "before"},
        ReadCase{"marker_missing", WithByte(PlainLayout("secret12", 'q'), 134, 'q'), ""},
        ReadCase{"long_tail_ignored", PlainLayout("secret12", 'q') + std::string(5000, 'x'),
                 "secret12"}),
    testing::kCaseNameOfRow);

// Two pickers from seed 42 must give the same 5000 positions, each below the bound 54, and between
// them reach all 54 positions.
TEST(FillerPicker, SeededPickersRepeatAndCoverTheAlphabet) {
    const FillerPicker first = RandomFillerPicker(42);
    const FillerPicker second = RandomFillerPicker(42);
    std::set<std::size_t> seen;
    for (int i = 0; i < 5000; ++i) {
        const std::size_t position = first(54);
        ASSERT_LT(position, 54u);
        EXPECT_EQ(second(54), position);
        seen.insert(position);
    }
    EXPECT_EQ(seen.size(), 54u);
}

} // namespace
} // namespace tavrinel
