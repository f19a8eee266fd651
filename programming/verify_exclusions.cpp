/*
 * Sorts each address into compared, read back only or refused, using one of three tables chosen by
 * family and firmware. Only the revision 42 table refuses an address; the other two test the high
 * and low byte separately. Bit 6 of one image byte can take a range out of the comparison.
 */
#include "programming/verify_exclusions.h"

#include "programming/rev42_files.h"

namespace tavrinel {

namespace {

constexpr std::uint8_t kBit6 = 0x40;
constexpr int kLastUncomparedAddress = 9;

bool In(int value, int first, int last) {
    return value >= first && value <= last;
}

// TMS-TMB boxes (family 0), by the low byte alone.
bool ComparedOnTmsTmb(int high, int low, const ParameterImage& image) {
    // Only in page 0 does bit 6 of image byte 28 take these out. Address 12 with that bit set is
    // not compared, but 268 (high 1, low 12) still is.
    if (low == 12 || low == 13 || low == 156 || low == 157)
        return !(high == 0 && (image[28] & kBit6));
    // These exclusions hold for every high byte, so address 276 (low 20) is not compared.
    return !(In(low, 19, 22) || low == 28 || In(low, 44, 47) || In(low, 158, 173));
}

// Fenra boxes on firmware other than revision 42, by the low byte first.
bool ComparedOnFenra(int high, int low, const ParameterImage& image) {
    if (In(low, 16, 23))
        return !(high == 0 && (image[56] & kBit6));
    if (In(low, 24, 27) || low == 56 || In(low, 112, 143) || In(low, 160, 167))
        return false;
    // Addresses 968..1023 (high 3, low 200 and up) and all of 1024..1279 are not compared.
    const bool infoBlock = high == 3 && low >= 200;
    return !(infoBlock || high == 4);
}

// Fenra boxes on revision 42 firmware, by the whole address.
RecordCheck CheckOnRev42(int address, const ParameterImage& image) {
    if (!IsRev42AddressAllowed(address))
        return RecordCheck::Refused;
    if (In(address, 1376, 1383))
        return (image[1400] & kBit6) ? RecordCheck::NotCompared : RecordCheck::Compared;
    const bool excluded = In(address, 1360, 1369) || In(address, 1384, 1387) || address == 1400 ||
                          In(address, 112, 143) || In(address, 1424, 1431) ||
                          In(address, 880, 895) || In(address, 1474, 1475) ||
                          In(address, 1486, 1487) || In(address, 968, 1023);
    return excluded ? RecordCheck::NotCompared : RecordCheck::Compared;
}

} // namespace

RecordCheck CheckOfAddress(int address, BoxFamily family, bool firmwareRev42,
                           const ParameterImage& image) {
    const int high = (address >> 8) & 0xFF;
    const int low = address & 0xFF;
    RecordCheck check;
    if (family == BoxFamily::Fenra && firmwareRev42)
        check = CheckOnRev42(address, image);
    else if (family == BoxFamily::Fenra)
        check =
            ComparedOnFenra(high, low, image) ? RecordCheck::Compared : RecordCheck::NotCompared;
    else
        check =
            ComparedOnTmsTmb(high, low, image) ? RecordCheck::Compared : RecordCheck::NotCompared;
    // This applies after every table, so a revision 42 address 5 that its table compares still
    // becomes NotCompared. A Refused address stays Refused.
    if (check == RecordCheck::Compared && address <= kLastUncomparedAddress)
        return RecordCheck::NotCompared;
    return check;
}

} // namespace tavrinel
