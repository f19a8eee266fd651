/*
 * Times the simulated serial line in microseconds, with each character taking a fixed time.
 * Requests queue behind the tool's earlier transmissions, and replies queue behind the box's own
 * earlier transmissions. Two busy-until marks carry this state from call to call until clear
 * resets them.
 */
#include "sim/line_model.h"

#include <algorithm>

namespace tavrinel::sim {

namespace {
constexpr std::int64_t kBitsPerCharacter = 10; // 8N1
}

// The character time is rounded up: 10 bits at 9600 baud is 10,000,000 / 9600 = 1041.67, so 1042
// us. A baud below 1 is taken as 1 so that the division cannot be by zero.
LineModel::LineModel(LineTiming timing)
    : m_timing(timing)
    , m_characterUs((kBitsPerCharacter * 1'000'000 + std::max(timing.baud, 1) - 1) /
                    std::max(timing.baud, 1)) {}

std::int64_t LineModel::requestArrives(std::int64_t writtenUs, std::size_t bytes) {
    // A request written while an earlier one is still crossing waits for it. Four bytes written at
    // 0 on an idle line arrive at 4 * 1042 = 4168.
    const std::int64_t start = std::max(writtenUs, m_toolSendsUntilUs);
    m_toolSendsUntilUs = start + static_cast<std::int64_t>(bytes) * m_characterUs;
    return m_toolSendsUntilUs;
}

void LineModel::sendReplies(std::span<const BoxReply> replies, std::int64_t arrivedUs,
                            std::uint64_t eepromBytes, std::deque<TimedByte>& out) {
    const std::int64_t answersAt = arrivedUs +
                                   static_cast<std::int64_t>(eepromBytes) * m_timing.eepromWriteUs +
                                   m_timing.extraLatencyUs;
    for (const BoxReply& reply : replies) {
        // A piece goes out once the box is ready and its line is free; the
        // rest of a split reply and stray bytes after a quiet gap.
        std::int64_t start = reply.follows ? m_boxSendsUntilUs + std::int64_t{reply.gapMs} * 1000
                                           : std::max(answersAt + std::int64_t{reply.lateMs} * 1000,
                                                      m_boxSendsUntilUs);
        for (const std::uint8_t byte : reply.bytes) {
            // Each due time is when the byte's last bit arrives, so even the first byte of a piece
            // lands one character time after the piece starts.
            start += m_characterUs;
            out.push_back({start, byte});
        }
        // Moves the box's busy mark to the end of the last byte put on the line; the next piece,
        // or the next request's replies, start from there.
        m_boxSendsUntilUs = std::max(m_boxSendsUntilUs, start);
    }
}

void LineModel::clear() {
    m_toolSendsUntilUs = 0;
    m_boxSendsUntilUs = 0;
}

} // namespace tavrinel::sim
