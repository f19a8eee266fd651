/*
 * Tests the information block that stamping writes into the parameter image and decoding reads
 * back. It holds the operator at 968 (16 bytes), the day at 984, the month and year at 985, and
 * the file name at 986 (38 bytes). Stamping takes the name after the last separator, the login and
 * the virtual clock's date. Decoding cuts texts at the first NUL or 0xFF and drops a date whose
 * day or month is out of range. The year keeps only four bits, so reading it back needs today's
 * year to choose among candidates.
 */
#include "tests/paramfile/parameter_files_fixture.h"
#include "tests/support/case_name.h"

#include <algorithm>

namespace tavrinel {
namespace {

// Copies size bytes from address on into a string, NULs included, so padding is compared too.
std::string FieldAt(const ParameterImage& image, int address, int size) {
    return {image.begin() + address, image.begin() + address + size};
}

struct StampCase {
    const char* path;
    const char* login;
    std::string name;      // the 38 bytes at 986
    std::string operator_; // the 16 bytes at 968
};

void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.path;
}

class StampParameterInfo : public testing::ParameterFilesTest,
                           public ::testing::WithParamInterface<StampCase> {};

TEST_P(StampParameterInfo, FillsTheBlockAndNothingElse) {
    // The 0xEE fill shows which bytes stamping wrote: the block runs from 968 to 1023, so 967 and
    // 1024 must keep the fill.
    state.image.fill(0xEE);
    currentFile = GetParam().path;
    loginName = GetParam().login;
    // 30 November 2026 gives day 30 and month 11 in the high nibble; 26 is 0x1A, so 0xA is kept as
    // the low nibble.
    clock.setStart({2026, 11, 30, 8, 0, 0});
    files.StampParameterInfo();

    EXPECT_EQ(FieldAt(state.image, 986, 38), GetParam().name);
    EXPECT_EQ(FieldAt(state.image, 968, 16), GetParam().operator_);
    EXPECT_EQ(state.image[984], 30);
    EXPECT_EQ(state.image[985], 0xB0 | (26 & 0x0F));
    EXPECT_EQ(state.image[967], 0xEE);
    EXPECT_EQ(state.image[1024], 0xEE);
}

// Pads with NULs to the field size, as the stamp leaves unused bytes of a field 0.
std::string Padded(const std::string& text, std::size_t size) {
    std::string field = text;
    field.resize(size, '\0');
    return field;
}

const std::string kLongName = "unit-with-a-very-long-name-for-line-seven.rvd"; // 45

// Only the text after the last slash or backslash is stored, with or without an extension. A
// 45-character name is cut to 38 and the 22-character login to 16, both with no terminator.
INSTANTIATE_TEST_SUITE_P(
    Paths, StampParameterInfo,
    ::testing::Values(
        StampCase{"C:\\abc", "op", Padded("abc", 38), Padded("op", 16)},
        StampCase{"/data/abc", "op", Padded("abc", 38), Padded("op", 16)},
        StampCase{"abc.rvd", "", Padded("abc.rvd", 38), Padded("", 16)},
        StampCase{"C:\\files/line\\abc.rvd", "op", Padded("abc.rvd", 38), Padded("op", 16)},
        StampCase{"/files/line\\x/abc.rvd", "op", Padded("abc.rvd", 38), Padded("op", 16)},
        StampCase{"/data/unit-with-a-very-long-name-for-line-seven.rvd", "operator-of-line-seven",
                  kLongName.substr(0, 38), "operator-of-line"}),
    testing::CaseNamedBy([](const StampCase& c) { return c.path; }));

TEST(StampDate, YearKeepsOnlyTheLowNibbleOfItsLastTwoDigits) {
    struct Case {
        DateTime date;
        std::uint8_t day;
        std::uint8_t monthYear;
    };
    // The byte is month times 16 plus the last two year digits mod 16. 2031 gives 12 and 31 mod 16
    // = 15, so 0xCF, while 2016 keeps no year bits, as 16 mod 16 is 0.
    const Case cases[] = {
        {{2025, 3, 7}, 7, 0x39},
        {{2031, 12, 31}, 31, 0xCF},
        {{2016, 1, 1}, 1, 0x10},
        {{2009, 10, 15}, 15, 0xA9},
    };
    for (const Case& c : cases) {
        ParameterImage image{};
        // StampInfoBlock works on a bare image without the fixture, taking the date, file name and
        // operator directly.
        StampInfoBlock(InfoBlockOf(image), c.date, "x.rvd", "op");
        EXPECT_EQ(image[984], c.day);
        EXPECT_EQ(image[985], c.monthYear);
    }
}

// The year read back is the one with the stored bits nearest to today and
// not after it: exact for a box stamped within the last sixteen years.
TEST(StampDate, ReadsBackTheYearNearestToToday) {
    const struct {
        int stamped;
        int today;
        const char* readBack;
    } cases[] = {
        {2026, 2026, "13.12.2026"}, {2025, 2026, "13.12.2025"}, {2011, 2026, "13.12.2011"},
        {2010, 2026, "13.12.2026"}, // sixteen years back: the same bits as today's year
        {2031, 2031, "13.12.2031"}, {2099, 2100, "13.12.2099"}, {2100, 2100, "13.12.2100"},
    };
    // Read in 2100, the bits 3 stored for 2099 map back to 2099, the latest year not after 2100
    // with those bits.
    for (const auto& c : cases) {
        ParameterImage image{};
        StampInfoBlock(InfoBlockOf(image), {c.stamped, 12, 13}, "x.rvd", "op");
        EXPECT_EQ(DecodeInfoBlock(InfoBlockOf(image), c.today).date, c.readBack)
            << "stamped " << c.stamped << ", read in " << c.today;
    }
}

struct DecodeCase {
    const char* name;
    std::string operator_; // placed at 968, the rest of the field 0
    std::uint8_t day;
    std::uint8_t monthYear;
    std::string fileName; // placed at 986, the rest of the field 0
    ParameterInfoTexts expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeParameterInfo : public testing::ParameterFilesTest,
                            public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeParameterInfo, CutsTextsAndChecksTheDate) {
    const DecodeCase& c = GetParam();
    // The zero fill ends each text right after the bytes copied in, unless the case's own bytes
    // end it sooner.
    state.image.fill(0);
    std::copy(c.operator_.begin(), c.operator_.end(), state.image.begin() + 968);
    state.image[984] = c.day;
    state.image[985] = c.monthYear;
    std::copy(c.fileName.begin(), c.fileName.end(), state.image.begin() + 986);
    EXPECT_EQ(files.DecodeParameterInfo(), c.expected);
}

// Whichever of NUL and 0xFF comes first ends a text. Full fields have no terminator and are read
// exactly to their size, so the operator stops at 984 instead of running into the day byte. A day
// outside 1 to 31 or a month outside 1 to 12 empties the date. With the fixture's clock, 0x10
// reads as 2016 and 0xCF as 2015.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DecodeParameterInfo,
    ::testing::Values(
        DecodeCase{"plain", "op", 5, 0x69, "unit.rvd", {"unit.rvd", "05.06.2025", "op"}},
        DecodeCase{"cut at NUL",
                   std::string("op\0xy", 5),
                   5,
                   0x69,
                   std::string("unit.rvd\0old.rvd", 16),
                   {"unit.rvd", "05.06.2025", "op"}},
        DecodeCase{"cut at 0xFF",
                   "op\xFFxy",
                   5,
                   0x69,
                   "unit.rvd\xFF\xFF\xFFold",
                   {"unit.rvd", "05.06.2025", "op"}},
        DecodeCase{"0xFF before NUL",
                   std::string("o\xFFp\0", 4),
                   5,
                   0x69,
                   std::string("u\xFFnit\0", 6),
                   {"u", "05.06.2025", "o"}},
        DecodeCase{"full fields",
                   "0123456789abcdef",
                   5,
                   0x69,
                   std::string(38, 'n'),
                   {std::string(38, 'n'), "05.06.2025", "0123456789abcdef"}},
        DecodeCase{"erased box",
                   std::string(16, '\xFF'),
                   0xFF,
                   0xFF,
                   std::string(38, '\xFF'),
                   {"", "", ""}},
        DecodeCase{"day 0", "", 0, 0x69, "", {"", "", ""}},
        DecodeCase{"day 32", "", 32, 0x69, "", {"", "", ""}},
        DecodeCase{"month 0", "", 5, 0x09, "", {"", "", ""}},
        DecodeCase{"month 13", "", 5, 0xD9, "", {"", "", ""}},
        DecodeCase{"first day", "", 1, 0x10, "", {"", "01.01.2016", ""}},
        DecodeCase{"last day", "", 31, 0xCF, "", {"", "31.12.2015", ""}}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
