#pragma once

#include "sim/box_model.h"

#include <cstdint>
#include <deque>
#include <span>

namespace tavrinel::sim {

// How a real serial line and a real box take their time.
struct LineTiming {
    int baud = 9600; // 8N1: ten bits a character
    // What the box spends per EEPROM byte a write frame makes it write,
    // before it answers.
    int eepromWriteUs = 2000;
    // What the box spends before any answer, besides.
    int extraLatencyUs = 0;
};

// One byte of a reply and when its last bit has arrived at the tool.
struct TimedByte {
    std::int64_t dueUs;
    std::uint8_t byte;
};

// The wire between the tool and the box, byte by byte: a request reaches the
// box only once all its characters have crossed the line; the box answers
// after its processing time; the reply's characters follow each other one
// character time apart, late and split pieces as the fault plan shaped them.
// Each direction carries one character at a time.
class LineModel {
public:
    explicit LineModel(LineTiming timing = {});

    const LineTiming& timing() const { return m_timing; }
    // Microseconds for one character (start bit, 8 data bits, stop bit).
    std::int64_t characterUs() const { return m_characterUs; }

    // When a request written at `writtenUs` has wholly reached the box.
    std::int64_t requestArrives(std::int64_t writtenUs, std::size_t bytes);
    // Puts the replies to a request that reached the box at `arrivedUs`,
    // which made it write `eepromBytes` EEPROM bytes, on the line in `out`.
    void sendReplies(std::span<const BoxReply> replies, std::int64_t arrivedUs,
                     std::uint64_t eepromBytes, std::deque<TimedByte>& out);
    // Forgets what was on the line (a port closed, a box unplugged).
    void clear();

private:
    LineTiming m_timing;
    std::int64_t m_characterUs;
    std::int64_t m_toolSendsUntilUs = 0; // the tool's transmit line is busy until
    std::int64_t m_boxSendsUntilUs = 0;  // the box's transmit line is busy until
};

} // namespace tavrinel::sim
