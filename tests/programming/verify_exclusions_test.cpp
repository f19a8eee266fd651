/*
 * Table-driven tests of CheckOfAddress, which takes an EEPROM address, box family, Rev 42 flag and
 * parameter image and returns Compared, NotCompared or Refused. Each row builds a zeroed image,
 * may set bit 6 in one image byte and compares the result with the row's expectation. CaseNameOf
 * turns each row into a test name. Three instantiations cover TMS-TMB boxes, Fenra boxes and Fenra
 * boxes on Rev 42.
 */
#include "programming/verify_exclusions.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// One-letter aliases keep many rows on few lines.
constexpr BoxFamily Tms = BoxFamily::Tms;
constexpr BoxFamily Fenra = BoxFamily::Fenra;
constexpr RecordCheck C = RecordCheck::Compared;
constexpr RecordCheck N = RecordCheck::NotCompared;
constexpr RecordCheck R = RecordCheck::Refused;

struct Case {
    BoxFamily family;
    bool rev42;
    int address;
    int bitImageAddress; // -1: no image bit set
    RecordCheck expected;
};

// "Address12_bit6_of_28": the address, and the image byte whose bit 6 is set.
std::string CaseNameOf(const Case& c) {
    std::string name = "Address" + std::to_string(c.address);
    if (c.bitImageAddress >= 0)
        name += "_bit6_of_" + std::to_string(c.bitImageAddress);
    return name;
}

class ExclusionTable : public ::testing::TestWithParam<Case> {};

TEST_P(ExclusionTable, DecidesEachAddress) {
    const Case c = GetParam();
    // Zeroed, so the only bit set is the one the row chooses.
    ParameterImage image{};
    if (c.bitImageAddress >= 0)
        image[c.bitImageAddress] = 0x40;
    // The streamed fields name the failing row, because the expected and actual values alone do
    // not identify it.
    EXPECT_EQ(CheckOfAddress(c.address, c.family, c.rev42, image), c.expected)
        << "family " << int(c.family) << " rev42 " << c.rev42 << " address " << c.address
        << " bit at " << c.bitImageAddress;
}

// Address 12 is excluded by the image[28] bit, but 0x010C is not, because that rule needs high
// byte 0. 0x011C has low byte 28 and is not compared whatever its high byte. 0x0130 has low byte
// 48 and is compared, and so is 1024.
INSTANTIATE_TEST_SUITE_P(
    TmsTmb, ExclusionTable,
    ::testing::Values(
        // Addresses 0..9 are never compared.
        Case{Tms, false, 5, -1, N}, Case{Tms, false, 9, -1, N}, Case{Tms, false, 10, -1, C},
        // 12, 13, 156, 157 depend on bit 6 of image[28], only with high byte 0.
        Case{Tms, false, 12, -1, C}, Case{Tms, false, 12, 28, N}, Case{Tms, false, 13, 28, N},
        Case{Tms, false, 156, 28, N}, Case{Tms, false, 157, 28, N}, Case{Tms, false, 157, -1, C},
        Case{Tms, false, 0x010C, 28, C}, Case{Tms, false, 12, 27, C},
        // By the low byte whatever the high byte.
        Case{Tms, false, 19, -1, N}, Case{Tms, false, 22, -1, N}, Case{Tms, false, 23, -1, C},
        Case{Tms, false, 0x011C, -1, N}, Case{Tms, false, 0x022C, -1, N},
        Case{Tms, false, 0x072F, -1, N}, Case{Tms, false, 0x0130, -1, C},
        Case{Tms, false, 158, -1, N}, Case{Tms, false, 173, -1, N}, Case{Tms, false, 174, -1, C},
        // The info block is compared on TMS-TMB boxes; so is 1024.
        Case{Tms, false, 968, -1, C}, Case{Tms, false, 1024, -1, C}),
    testing::CaseNamedBy(CaseNameOf));

// 0x0410 has low byte 16, and its rule is checked before the rule that excludes 1024..1279, so it
// is compared. 0x0420 (low byte 32) is not compared. Low bytes 0x70..0x8F and 0xA0..0xA7 are
// excluded at their ends; 0x0590 and 0x06A8, just past them, are compared.
INSTANTIATE_TEST_SUITE_P(
    Fenra, ExclusionTable,
    ::testing::Values(Case{Fenra, false, 5, -1, N}, Case{Fenra, false, 10, -1, C},
                      // 16..23 depend on bit 6 of image[56], only with high byte 0.
                      Case{Fenra, false, 16, -1, C}, Case{Fenra, false, 16, 56, N},
                      Case{Fenra, false, 23, 56, N}, Case{Fenra, false, 0x0110, 56, C},
                      // The low byte 16..23 decides before the high byte 4: 0x0410 is compared.
                      Case{Fenra, false, 0x0410, -1, C}, Case{Fenra, false, 0x0417, -1, C},
                      Case{Fenra, false, 0x0420, -1, N}, Case{Fenra, false, 1024, -1, N},
                      Case{Fenra, false, 1279, -1, N}, Case{Fenra, false, 1280, -1, C},
                      // By the low byte whatever the high byte.
                      Case{Fenra, false, 24, -1, N}, Case{Fenra, false, 0x031B, -1, N},
                      Case{Fenra, false, 56, -1, N}, Case{Fenra, false, 0x0238, -1, N},
                      Case{Fenra, false, 0x0570, -1, N}, Case{Fenra, false, 0x058F, -1, N},
                      Case{Fenra, false, 0x0590, -1, C}, Case{Fenra, false, 0x06A0, -1, N},
                      Case{Fenra, false, 0x06A7, -1, N}, Case{Fenra, false, 0x06A8, -1, C},
                      // The info block 968..1023.
                      Case{Fenra, false, 967, -1, C}, Case{Fenra, false, 968, -1, N},
                      Case{Fenra, false, 1022, -1, N}, Case{Fenra, false, 884, -1, N},
                      Case{Fenra, false, 0x0350, -1, C}, Case{Fenra, false, 1026, -1, N}),
    testing::CaseNamedBy(CaseNameOf));

// Addresses 0..31 and 1030..2047 are refused, with 32 and 2048 compared. 1376..1383 follow the bit
// in image[1400]. 0x0238 is compared here although its low byte 56 excludes it on Fenra boxes
// without Rev 42.
INSTANTIATE_TEST_SUITE_P(
    FenraRev42, ExclusionTable,
    ::testing::Values(Case{Fenra, true, 0, -1, R}, Case{Fenra, true, 5, -1, R},
                      Case{Fenra, true, 31, -1, R}, Case{Fenra, true, 32, -1, C},
                      Case{Fenra, true, 1030, -1, R}, Case{Fenra, true, 2047, -1, R},
                      Case{Fenra, true, 2048, -1, C},
                      // 1376..1383 depend on bit 6 of image[1400].
                      Case{Fenra, true, 1376, -1, C}, Case{Fenra, true, 1376, 1400, N},
                      Case{Fenra, true, 1383, 1400, N}, Case{Fenra, true, 1384, -1, N},
                      Case{Fenra, true, 1388, -1, C}, Case{Fenra, true, 1360, -1, N},
                      Case{Fenra, true, 1369, -1, N}, Case{Fenra, true, 1370, -1, C},
                      Case{Fenra, true, 1400, -1, N}, Case{Fenra, true, 1401, -1, C},
                      Case{Fenra, true, 112, -1, N}, Case{Fenra, true, 143, -1, N},
                      Case{Fenra, true, 1424, -1, N}, Case{Fenra, true, 1431, -1, N},
                      Case{Fenra, true, 880, -1, N}, Case{Fenra, true, 884, -1, N},
                      Case{Fenra, true, 895, -1, N}, Case{Fenra, true, 1474, -1, N},
                      Case{Fenra, true, 1475, -1, N}, Case{Fenra, true, 1486, -1, N},
                      Case{Fenra, true, 1487, -1, N}, Case{Fenra, true, 968, -1, N},
                      Case{Fenra, true, 1023, -1, N},
                      // No low-byte rules on this firmware.
                      Case{Fenra, true, 0x0218, -1, C}, Case{Fenra, true, 0x0238, -1, C}),
    testing::CaseNamedBy(CaseNameOf));

} // namespace
} // namespace tavrinel
