/*
 * Builds request frames and judges replies. Every frame ends with the XOR of its bytes. Requests
 * carry a command byte and the address high byte first. ExpectedReply pairs a reply length with a
 * predicate that the link's exchange applies.
 */
#include "link/frame.h"

#include "domain/known_boxes.h"

namespace tavrinel {

std::uint8_t XorOf(const Bytes& bytes, std::size_t count) {
    std::uint8_t check = 0;
    // The count is clipped to the size, so a count past the end XORs only the bytes present.
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
        check ^= bytes[i];
    return check;
}

std::uint8_t XorOf(const Bytes& bytes) {
    return XorOf(bytes, bytes.size());
}

Bytes MakeFrame(Bytes body) {
    // {0x22, 0x80, 0x00} gets 0x22 ^ 0x80 ^ 0x00 = 0xA2, as in frames::kIdentification.
    body.push_back(XorOf(body));
    return body;
}

Bytes MakeFrame(std::initializer_list<std::uint8_t> body) {
    return MakeFrame(Bytes(body));
}

Bytes ReadRequest(std::uint8_t readCommand, int address) {
    return MakeFrame({readCommand, HighByte(address), LowByte(address)});
}

Bytes WriteRequest(int address, std::initializer_list<std::uint8_t> data) {
    return WriteRequest(address, std::span<const std::uint8_t>(data.begin(), data.size()));
}

Bytes WriteRequest(int address, std::span<const std::uint8_t> data) {
    // The command follows the data length: 1 byte gives 0x14, 2 give 0x15, 3 give 0x16.
    Bytes body{static_cast<std::uint8_t>(command::kWrite1 + data.size() - 1), HighByte(address),
               LowByte(address)};
    body.insert(body.end(), data.begin(), data.end());
    return MakeFrame(std::move(body));
}

bool IsReadReplyTo(const Reply& reply, int address, int dataBytes) {
    const std::size_t length = replylength::OfRead(dataBytes);
    // The length test comes first, so at(2) and at(3) only run on a full reply.
    return reply.size() == length && reply.checkByteMatches(length) &&
           reply.at(2) == HighByte(address) && reply.at(3) == LowByte(address);
}

bool IsAcknowledgementOf(const Reply& reply, int address, std::uint8_t code) {
    return reply.size() == replylength::kWrite && reply.checkByteMatches(replylength::kWrite) &&
           reply.at(1) == code && reply.at(2) == LowByte(address);
}

bool IsBoxOrLockCode(std::uint8_t code) {
    return code == answer::kLocked || FindKnownBox(code) != nullptr;
}

ExpectedReply ReadReplyFrom(std::uint8_t code, int address, int dataBytes) {
    // Captured by value, so the predicate outlives this call; the answer code is checked here, not
    // in IsReadReplyTo.
    return {replylength::OfRead(dataBytes), [=](const Reply& reply) {
                return IsReadReplyTo(reply, address, dataBytes) && reply.at(1) == code;
            }};
}

ExpectedReply AcknowledgementFrom(std::uint8_t code, int address) {
    return {replylength::kWrite,
            [=](const Reply& reply) { return IsAcknowledgementOf(reply, address, code); }};
}

} // namespace tavrinel
