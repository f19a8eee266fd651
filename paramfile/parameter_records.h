#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel {

// One record of a parameter file as it stands in the file.
struct ParameterRecord {
    std::uint8_t type = 0; // 1..3: that many data bytes follow; any other type carries none
    int address = 0;       // high byte * 256 + low byte
    std::array<std::uint8_t, 3> data{};

    // The data bytes the record carries: its type for 1..3, otherwise none.
    int dataCount() const { return type >= 1 && type <= 3 ? type : 0; }
    std::uint8_t high() const { return static_cast<std::uint8_t>(address >> 8); }
    std::uint8_t low() const { return static_cast<std::uint8_t>(address & 0xFF); }
};

// The records of a file, front to back, up to its end record (the first
// record whose address high byte is 0x80; the compatibility trailer starts
// with one). This one list is what a run writes, reads back and checks, so
// the transfer and the verification can never walk different records.
struct ParameterRecordList {
    std::vector<ParameterRecord> records; // every record before the end record
    ParameterRecord endRecord;            // valid only when complete
    // The records end with a complete end record. Without one the file was
    // cut short (a truncated copy): its last records may be missing, or
    // stand cut off in the middle, and nothing tells which.
    bool complete = false;
};

// Walks the records of a whole file (magic included). Never reads outside
// the span, whatever the bytes.
ParameterRecordList ReadRecordList(std::span<const std::uint8_t> file);

} // namespace tavrinel
