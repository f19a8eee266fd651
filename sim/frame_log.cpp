/*
 * Turns raw frames into the text of the simulator's frame log: hex bytes and, for request frames,
 * a plain reading of the command byte and the big-endian two-byte address. FormatLogLine picks a
 * direction marker from the entry's kind and appends the hex bytes. It then adds the entry's own
 * note or, for a request without one, the description from DescribeRequest, lined up in a fixed
 * column.
 */
#include "sim/frame_log.h"

#include "sim/box_protocol.h"

#include <cstdio>

namespace tavrinel::sim {

namespace {

std::string Number(int value) {
    return std::to_string(value);
}

// Only addresses at or above kFunctionFirst reach here, and only exact command and address pairs
// are named. For example, kRead2 at kMeasurementFirst + 2 gives "measurement block 3".
std::string DescribeFunction(std::uint8_t command, int address) {
    const bool read2 = command == protocol::kRead2;
    if (read2 && address == protocol::kIdentification)
        return "identification";
    if (read2 && address == protocol::kSubVersion)
        return "sub-version";
    if (read2 && address >= protocol::kMeasurementFirst &&
        address <= protocol::kMeasurementFirst + 3)
        return "measurement block " + Number(address - protocol::kMeasurementFirst + 1);
    if (command == protocol::kWrite2 && address == protocol::kIdentification)
        return "restart";
    if (command == protocol::kWrite2 && address == protocol::kMeasurementFirst)
        return "prepare history clearing";
    return "unknown box function";
}

} // namespace

// Two upper-case hex digits per byte, separated by single spaces; an empty span gives an empty
// string, and three characters per byte cover digits plus separators.
std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    char digits[4];
    for (const std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// Frames under four bytes are not parsed, because the command and both address bytes are needed;
// bytes 03 C8 give address 3 * 256 + 200 = 968.
std::string DescribeRequest(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4)
        return "short frame";
    const std::uint8_t command = frame[0];
    const int address = frame[1] * 256 + frame[2];
    switch (command) {
    case protocol::kUnlock:
        return "unlock without password";
    // With a password, the two address bytes carry the password checksum and are shown as four hex
    // digits.
    case protocol::kUnlockWithPassword: {
        char text[64];
        std::snprintf(text, sizeof text, "unlock with password checksum %04X", address);
        return text;
    }
    default:
        break;
    }
    if (address >= protocol::kFunctionFirst)
        return DescribeFunction(command, address);
    // The read commands are taken as consecutive codes, so the count is the offset from kRead1
    // plus one: kRead3 reads 3 bytes.
    if (command >= protocol::kRead1 && command <= protocol::kRead3) {
        const int count = command - protocol::kRead1 + 1;
        std::string text =
            "read " + Number(count) + (count == 1 ? " byte" : " bytes") + " at " + Number(address);
        if (command == protocol::kRead2 && address == 0)
            text += " (lock or flush probe)";
        return text;
    }
    if (command >= protocol::kWrite1 && command <= protocol::kWrite3) {
        const int count = command - protocol::kWrite1 + 1;
        // The data is taken from byte 3 on and capped at what the frame holds, so a kWrite3 frame
        // of only four bytes shows a single data byte.
        const auto data = frame.subspan(3, std::min<std::size_t>(count, frame.size() - 3));
        return "write " + Number(count) + (count == 1 ? " byte" : " bytes") + " at " +
               Number(address) + ": " + HexText(data);
    }
    return "unknown command";
}

std::string FormatLogLine(const LogEntry& entry) {
    std::string line;
    switch (entry.kind) {
    case LogKind::Request:
        line = "-> ";
        break;
    case LogKind::Reply:
        line = "<- ";
        break;
    case LogKind::Discarded:
        line = "xx ";
        break;
    case LogKind::Event:
        line = "** ";
        break;
    }
    const std::string hex = HexText(entry.bytes);
    line += hex;
    std::string note(entry.note);
    // The note is a view and is copied so that a generated description can take its place.
    if (note.empty() && entry.kind == LogKind::Request)
        note = DescribeRequest(entry.bytes);
    if (!note.empty()) {
        if (!hex.empty()) {
            // Bytes line up in a column wide enough for the longest frame.
            constexpr std::size_t kColumn = 3 + 7 * 3;
            line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
        }
        line += note;
    }
    return line;
}

} // namespace tavrinel::sim
