#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tavrinel::sim {

// What a simulated box tells its log about the line.
enum class LogKind {
    Request,   // a whole frame taken from the line
    Reply,     // bytes the box sends (after any fault)
    Discarded, // input thrown away: bad check byte, unknown command, busy, stale
    Event,     // restart, EEPROM reset, unlock, unplug, ...
};

struct LogEntry {
    std::int64_t atMs = 0; // on the clock of the front that drives the box
    LogKind kind = LogKind::Event;
    std::span<const std::uint8_t> bytes;
    std::string_view note;
};

using FrameLog = std::function<void(const LogEntry&)>;

// "22 80 00 A2"
std::string HexText(std::span<const std::uint8_t> bytes);

// What a request frame asks of the box, in words: "identification",
// "read 2 bytes at 968", "write 1 byte at 16: 5A", "restart", ...
std::string DescribeRequest(std::span<const std::uint8_t> frame);

// One log line without the time: direction, bytes and note or description.
std::string FormatLogLine(const LogEntry& entry);

} // namespace tavrinel::sim
