#pragma once

#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

namespace tavrinel {

// The box protocol: every frame, request or reply, ends with a check byte,
// the XOR of all bytes before it. A request is command, address high byte,
// address low byte, 0 to 3 data bytes, check byte.

namespace command {
inline constexpr std::uint8_t kWrite1 = 0x14;
inline constexpr std::uint8_t kWrite2 = 0x15;
inline constexpr std::uint8_t kWrite3 = 0x16;
inline constexpr std::uint8_t kRead1 = 0x21;
inline constexpr std::uint8_t kRead2 = 0x22;
inline constexpr std::uint8_t kRead3 = 0x23;
inline constexpr std::uint8_t kUnlock = 0x90;
inline constexpr std::uint8_t kUnlockWithPassword = 0x91;
} // namespace command

// First byte of every reply: the answer code of the box's type (the table of
// known boxes holds them), or this one.
namespace answer {
inline constexpr std::uint8_t kLocked = 0xC4; // reply of a locked box to the lock probe
} // namespace answer

// The fixed pauses between writing a request and reading its reply. They are
// the protocol's timing: the box is given exactly this long to answer. The
// fast link takes a reply that checks out earlier, but never waits longer.
namespace pause {
inline constexpr int kExchangeMs = 40;     // ordinary reads, block writes, verification
inline constexpr int kSingleByteMs = 50;   // single-byte reads and writes, the flush
inline constexpr int kHistoryModeMs = 500; // after preparing history clearing
inline constexpr int kRestartMs = 2000;    // after the restart frame
} // namespace pause

// The length of a complete reply, by request; 0 stands for a reply whose
// length is not relied on.
namespace replylength {
inline constexpr std::size_t kWrite = 3;  // code, low address byte, check byte
inline constexpr std::size_t kUnlock = 4; // code, the two bytes sent, check byte
inline constexpr std::size_t kNotJudged = 0;
// code, address high and low byte, the data, check byte
constexpr std::size_t OfRead(int dataBytes) {
    return 4 + static_cast<std::size_t>(dataBytes);
}
} // namespace replylength

// Box-function addresses (high byte 0x80); below 0x8000 is EEPROM.
namespace address {
inline constexpr int kIdentification = 0x8000;
inline constexpr int kMeasurementFirst = 0x8001;
inline constexpr int kSubVersion = 0x8008;
} // namespace address

// XOR of the first `count` bytes.
std::uint8_t XorOf(const Bytes& bytes, std::size_t count);
// XOR of all bytes.
std::uint8_t XorOf(const Bytes& bytes);

// The frame with its check byte appended.
Bytes MakeFrame(std::initializer_list<std::uint8_t> body);
Bytes MakeFrame(Bytes body);

constexpr std::uint8_t HighByte(int address) {
    return static_cast<std::uint8_t>((address >> 8) & 0xFF);
}
constexpr std::uint8_t LowByte(int address) {
    return static_cast<std::uint8_t>(address & 0xFF);
}

// Request frames.
Bytes ReadRequest(std::uint8_t readCommand, int address);
Bytes WriteRequest(int address, std::initializer_list<std::uint8_t> data); // 1..3 bytes
Bytes WriteRequest(int address, std::span<const std::uint8_t> data);

namespace frames {
inline const Bytes kFlushProbe{0x22, 0x00, 0x00, 0x22}; // also the lock probe
inline const Bytes kIdentification{0x22, 0x80, 0x00, 0xA2};
inline const Bytes kSubVersion{0x22, 0x80, 0x08, 0xAA};
inline const Bytes kPrepareHistoryClear{0x15, 0x80, 0x01, 0x15, 0x0F, 0x8E};
inline const Bytes kRestart{0x15, 0x80, 0x00, 0x15, 0x0F, 0x8F};
inline const Bytes kUnlockWithoutPassword{0x90, 0x00, 0x00, 0x90};
} // namespace frames

// A reply and whether the port reported an error while it was exchanged.
// Bytes are addressed 1-based, as the protocol counts them.
struct Reply {
    Bytes bytes;
    bool portError = false; // also set when the request did not leave
    bool sent = true;       // false: the request did not leave (a write error)

    std::size_t size() const { return bytes.size(); }
    bool has(std::size_t position) const { return position >= 1 && position <= bytes.size(); }
    std::uint8_t at(std::size_t position) const { return bytes[position - 1]; }
    // Byte `last` equals the XOR of the bytes before it (false when missing).
    bool checkByteMatches(std::size_t last) const {
        return last >= 1 && has(last) && XorOf(bytes, last - 1) == at(last);
    }
};

// The reply an exchange waits for: its length and the exchange's own checks
// of it (check byte, answer code, echoed address). The fast link takes a
// reply as soon as exactly that many bytes have come after the request and
// pass them. A reply that is not judged (length 0) gets its whole pause.
struct ExpectedReply {
    std::size_t length = replylength::kNotJudged;
    std::function<bool(const Reply&)> passes;

    bool judged() const { return length > 0 && passes; }
};

// The checks of the layouts above. A read reply of `dataBytes` at `address`:
// exactly 4 + dataBytes bytes, the address echoed, a right check byte.
bool IsReadReplyTo(const Reply& reply, int address, int dataBytes);
// The acknowledgement of a write at `address`: exactly 3 bytes, the answer
// code `code`, the low address byte, a right check byte.
bool IsAcknowledgementOf(const Reply& reply, int address, std::uint8_t code);
// The first byte of a reply from a known box, or of a locked one.
bool IsBoxOrLockCode(std::uint8_t code);

// A read reply of `dataBytes` at `address` from the box answering `code`.
ExpectedReply ReadReplyFrom(std::uint8_t code, int address, int dataBytes);
// The acknowledgement of a write at `address` from the box answering `code`.
ExpectedReply AcknowledgementFrom(std::uint8_t code, int address);

} // namespace tavrinel
