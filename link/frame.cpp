#include "link/frame.h"

namespace tavrinel {

std::uint8_t XorOf(const Bytes& bytes, std::size_t count) {
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
        check ^= bytes[i];
    return check;
}

std::uint8_t XorOf(const Bytes& bytes) {
    return XorOf(bytes, bytes.size());
}

Bytes MakeFrame(Bytes body) {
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
    Bytes body{static_cast<std::uint8_t>(command::kWrite1 + data.size() - 1), HighByte(address),
               LowByte(address)};
    body.insert(body.end(), data.begin(), data.end());
    return MakeFrame(std::move(body));
}

} // namespace tavrinel
