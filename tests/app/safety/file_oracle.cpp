/*
 * Reads the bytes of a parameter file into data records and works out, from those records alone,
 * three things: what the box must hold, which bytes a verification compares, and whether the file
 * arms the reset markers. ReadFileContents comes first. WrittenBytes flattens its records into one
 * byte per address. ImageOf turns those bytes into a 2049-byte image in which bit 6 at addresses
 * 28, 56 and 1400 switches conditional exclusions on. Compared passes that image to the table for
 * the box kind. ArmsResetMarkers reuses WrittenBytes with the records at 1024 included.
 */
#include "tests/app/safety/file_oracle.h"

#include <optional>

namespace tavrinel::testing::safety {

namespace {

// Records start right after a header of this many bytes, and the header's content is never
// checked.
constexpr std::size_t kMagicSize = 12;
constexpr int kEndHigh = 0x80;
constexpr int kImageSize = 2049;
constexpr int kNeverWritten = 1024;
constexpr std::uint8_t kBit6 = 0x40;

bool In(int value, int first, int last) {
    return value >= first && value <= last;
}

// Tables by the address low byte L and high byte H.
bool ComparedOnTmsTmb(int address, const std::vector<std::uint8_t>& image) {
    // Only the low byte picks an exclusion, so the same offsets are skipped on every 256-byte
    // page. The four conditional offsets are skipped only on page 0, and only while bit 6 of image
    // byte 28 is set. For example, 0x011C has low byte 28 and is never compared, while 0x011D is
    // compared.
    const int high = address >> 8;
    const int low = address & 0xFF;
    if (low == 12 || low == 13 || low == 156 || low == 157)
        return !(high == 0 && (image[28] & kBit6));
    return !(In(low, 19, 22) || low == 28 || In(low, 44, 47) || In(low, 158, 173));
}

bool ComparedOnFenra(int address, const std::vector<std::uint8_t>& image) {
    const int high = address >> 8;
    const int low = address & 0xFF;
    // This check runs before the page-4 rule, so 0x0410 (low byte 16, page 4) is compared, while
    // 0x0420 on the same page is not.
    if (In(low, 16, 23))
        return !(high == 0 && (image[56] & kBit6));
    if (In(low, 24, 27) || low == 56 || In(low, 112, 143) || In(low, 160, 167))
        return false;
    return !(In(address, 968, 1023) || high == 4);
}

// Table by the whole address.
bool ComparedOnRev42(int address, const std::vector<std::uint8_t>& image) {
    // The forbidden ranges are tested first, so address 1024 is never compared even though no
    // range below names it.
    if (Rev42Forbidden(address))
        return false; // such a file is refused
    // Whether this range is compared depends on bit 6 of image byte 1400, and byte 1400 itself is
    // never compared.
    if (In(address, 1376, 1383))
        return !(image[1400] & kBit6);
    return !(In(address, 1360, 1369) || In(address, 1384, 1387) || address == 1400 ||
             In(address, 112, 143) || In(address, 1424, 1431) || In(address, 880, 895) ||
             In(address, 1474, 1475) || In(address, 1486, 1487) || In(address, 968, 1023));
}

} // namespace

FileContents ReadFileContents(const std::vector<std::uint8_t>& bytes) {
    FileContents file;
    std::size_t at = kMagicSize;
    while (true) {
        // The type and high bytes must be present before the record's length is known. Running out
        // here means the bytes ended before any end record.
        if (at + 2 > bytes.size()) {
            file.damaged = true; // no end record
            return file;
        }
        const int type = bytes[at];
        const int high = bytes[at + 1];
        const std::size_t size = 3 + static_cast<std::size_t>(type);
        // The whole record must fit, end record included. An end record of type 2 needs five
        // bytes, so one cut after four leaves the file damaged.
        if (at + size > bytes.size()) {
            file.damaged = true; // a record, maybe the end record, cut off
            return file;
        }
        // An end record is recognized by its high byte alone, whatever its type, and any bytes
        // after it are ignored.
        if (high == kEndHigh)
            return file;
        // Only types 1 to 3 carry data, so a type 0 record is accepted only as an end record.
        if (type < 1 || type > 3) {
            file.damaged = true; // not a record this format knows
            return file;
        }
        FileContents::Record record{high * 256 + bytes[at + 2], {}};
        record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        file.records.push_back(std::move(record));
        at += size;
    }
}

std::map<int, std::uint8_t> WrittenBytes(const FileContents& file, bool withNeverWritten) {
    std::map<int, std::uint8_t> written;
    for (const FileContents::Record& record : file.records) {
        // Only a record that starts exactly at 1024 is skipped. A record that starts lower and
        // runs into 1024 is kept whole.
        if (record.address == kNeverWritten && !withNeverWritten)
            continue;
        for (std::size_t i = 0; i < record.data.size(); ++i)
            written[record.address + static_cast<int>(i)] = record.data[i];
    }
    return written;
}

std::vector<std::uint8_t> ImageOf(const FileContents& file) {
    std::vector<std::uint8_t> image(kImageSize, 0);
    // Bytes written past address 2048 are dropped from the image, but they stay in WrittenBytes.
    for (const auto& [address, value] : WrittenBytes(file, true))
        if (address < kImageSize)
            image[static_cast<std::size_t>(address)] = value;
    return image;
}

bool Compared(BoxKind kind, int address, const std::vector<std::uint8_t>& image) {
    // Addresses 0 to 9 are excluded for every kind before any table is consulted.
    if (address <= 9)
        return false;
    if (kind == BoxKind::TmsTmb)
        return ComparedOnTmsTmb(address, image);
    if (IsRev42(kind))
        return ComparedOnRev42(address, image);
    return ComparedOnFenra(address, image);
}

bool Rev42Forbidden(int address) {
    return In(address, 0, 31) || In(address, 48, 79) || In(address, 160, 191) ||
           In(address, 896, 911) || In(address, 1024, 1119) || In(address, 1328, 1343) ||
           In(address, 2032, 2047);
}

bool ArmsResetMarkers(BoxKind kind, const FileContents& file) {
    const std::map<int, std::uint8_t> written = WrittenBytes(file, true);
    // On kinds other than Fenra, a marker the file does not write yields nullopt. Nullopt equals
    // neither 0x00 nor 0xFF, so the file must write both markers itself.
    const auto value = [&](int address) -> std::optional<std::uint8_t> {
        const auto found = written.find(address);
        if (found != written.end())
            return found->second;
        if (IsFenra(kind))
            return 0xFF; // erased by Program before the transfer
        return std::nullopt;
    };
    const ResetMarkers markers = MarkersOf(kind);
    return value(markers.first) == 0x00 && value(markers.second) == 0xFF;
}

} // namespace tavrinel::testing::safety
