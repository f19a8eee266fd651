#pragma once

#include "tests/app/safety/box_kind.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tavrinel::testing::safety {

// What a parameter file asks of a box, read from its bytes by the test's own
// reading of the format: the data records up to the end record, and whether
// the file is whole.
struct FileContents {
    struct Record {
        int address;
        std::vector<std::uint8_t> data;
    };
    std::vector<Record> records; // every complete data record before the end record
    bool damaged = false;        // no complete end record: cut off, or it never comes
};

FileContents ReadFileContents(const std::vector<std::uint8_t>& bytes);

// Address -> byte the box must hold after the file was written; when records
// overlap the last write wins. Records that start at 1024 are left out when
// `withNeverWritten` is false: the transfer never sends them.
std::map<int, std::uint8_t> WrittenBytes(const FileContents& file, bool withNeverWritten);

// The file's own bytes over 0..2048, 0 where it writes nothing: the image
// whose bits switch exclusions on.
std::vector<std::uint8_t> ImageOf(const FileContents& file);

// Whether the verification compares the byte at `address` on this kind of
// box, by the exclusion tables; addresses 0..9 are never compared.
bool Compared(BoxKind kind, int address, const std::vector<std::uint8_t>& image);

// Whether the addresses that Rev 42 firmware does not allow include this one.
bool Rev42Forbidden(int address);

// The file's own records set the box's reset markers. On a Fenra box a
// marker the file does not write counts as 0xFF, since Program erases the
// box first; on a TMS-TMB box the file must write both.
bool ArmsResetMarkers(BoxKind kind, const FileContents& file);

} // namespace tavrinel::testing::safety
