/*
 * Checks the number-text helpers. FormatHundredths and PlainDecimalText turn hundredths into
 * display text, FormatRunningNumber pads record numbers, and RoundHalfAwayFromZero divides with
 * outward rounding. DisplayedHundredths reads displayed text back into hundredths and gives 0 for
 * anything that is not a plain decimal number.
 */
#include "records/number_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

struct FormatCase {
    std::int64_t hundredths;
    int minIntegerDigits;
    const char* expected;
};

TEST(FormatHundredths, PadsTheIntegerPartAndKeepsTwoDecimals) {
    // The minimum digit count pads only the integer part, after the sign: -504 with 2 digits is
    // -05.04, and 100000 with 1 is 1000.00.
    const FormatCase cases[] = {
        {504, 2, "05.04"},   {2419, 2, "24.19"}, {12340, 2, "123.40"}, {0, 2, "00.00"},
        {2520, 1, "25.20"},  {5, 1, "0.05"},     {0, 1, "0.00"},       {100000, 1, "1000.00"},
        {-504, 2, "-05.04"}, {-5, 1, "-0.05"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatHundredths(c.hundredths, c.minIntegerDigits), c.expected)
            << c.hundredths << " with " << c.minIntegerDigits << " integer digits";
}

TEST(PlainDecimalText, DropsLeadingAndTrailingZeros) {
    // 4550 is 45.50 with its trailing zero dropped, so 45.5; 13000 keeps the zeros of its integer
    // part and gives 130.
    const std::pair<std::int64_t, const char*> cases[] = {
        {4500, "45"}, {0, "0"}, {4550, "45.5"}, {4505, "45.05"}, {13000, "130"}, {-500, "-5"},
    };
    for (const auto& [hundredths, expected] : cases)
        EXPECT_EQ(PlainDecimalText(hundredths), expected) << hundredths;
}

TEST(FormatRunningNumber, HasAtLeastFourDigits) {
    EXPECT_EQ(FormatRunningNumber(1), "0001");
    EXPECT_EQ(FormatRunningNumber(3), "0003");
    EXPECT_EQ(FormatRunningNumber(9999), "9999");
    EXPECT_EQ(FormatRunningNumber(12345), "12345");
}

// 225 / 10 is 22.5 and rounds to 23, and -22.5 rounds to -23; 2 / 3 is about 0.67 and rounds to 1.
TEST(RoundHalfAwayFromZero, RoundsExactHalvesOutward) {
    EXPECT_EQ(RoundHalfAwayFromZero(2520, 10), 252);
    EXPECT_EQ(RoundHalfAwayFromZero(225, 10), 23);
    EXPECT_EQ(RoundHalfAwayFromZero(224, 10), 22);
    EXPECT_EQ(RoundHalfAwayFromZero(-225, 10), -23);
    EXPECT_EQ(RoundHalfAwayFromZero(2, 3), 1);
    EXPECT_EQ(RoundHalfAwayFromZero(1, 3), 0);
}

struct DisplayCase {
    const char* text;
    std::int64_t hundredths;
};

// The text spelled out, so that every row has a name of its own:
// " 24.19 " is "blank24point19blank", "" is "empty".
std::string SpelledOut(const DisplayCase& c) {
    const std::string text = c.text;
    if (text.empty())
        return "empty";
    std::string name;
    for (const char ch : text) {
        switch (ch) {
        case '.':
            name += "point";
            break;
        case '-':
            name += "minus";
            break;
        case '+':
            name += "plus";
            break;
        case ',':
            name += "comma";
            break;
        case ' ':
            name += "blank";
            break;
        // Digits and any other character pass through unchanged, so 1e3 stays 1e3 and 24.19V
        // becomes 24point19V.
        default:
            name += ch;
        }
    }
    return name;
}

class DisplayedNumber : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayedNumber, ReadsHundredths) {
    EXPECT_EQ(DisplayedHundredths(GetParam().text), GetParam().hundredths);
}

// Worked cases: 24.195 is an exact half at the third decimal and rounds to 2420, 24.194999 stays
// 2419, and -1.005 goes outward to -101. The two longest digit strings read as 0, just as
// non-numbers do.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayedNumber,
    ::testing::Values(
        // What the displays hold.
        DisplayCase{"25.20", 2520}, DisplayCase{"5.04", 504}, DisplayCase{"0.00", 0},
        DisplayCase{"45", 4500}, DisplayCase{"130", 13000},
        // Rounding to two decimals, halves away from zero, on the decimal text.
        DisplayCase{"24.195", 2420}, DisplayCase{"24.194999", 2419}, DisplayCase{"0.005", 1},
        DisplayCase{"-1.005", -101}, DisplayCase{"2.675", 268},
        // Other spellings of a number.
        DisplayCase{" 24.19 ", 2419}, DisplayCase{"+3", 300}, DisplayCase{"1.", 100},
        DisplayCase{".5", 50},
        // Nothing measured or not a number: 0.
        DisplayCase{"", 0}, DisplayCase{"   ", 0}, DisplayCase{"abc", 0}, DisplayCase{".", 0},
        DisplayCase{"-", 0}, DisplayCase{"12,5", 0}, DisplayCase{"1e3", 0},
        DisplayCase{"24.19V", 0}, DisplayCase{"2 4", 0}, DisplayCase{"9999999999999", 0},
        DisplayCase{"99999999999999999999999", 0}),
    testing::CaseNamedBy(SpelledOut));

} // namespace
} // namespace tavrinel
