/*
 * Encodes the operator password into the fixed-offset slot layout and decodes it back, and wraps
 * both in file reading and whole-file replacement. The encoder writes the header, a filler block,
 * the marker, the length, and the characters each followed by filler. The decoder looks only at
 * the header, the marker, the length and the character slots at a stride of 10. Filler comes from
 * a FillerPicker, by default one seeded from the random device.
 */
#include "access/password_file.h"

#include "platform/file_replace.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace tavrinel {
namespace {

// Everything the reader looks at lies in the first few hundred bytes; a
// runaway file is not read further than this.
constexpr std::size_t kPasswordReadLimit = 1024;

void AppendSlot(std::string& bytes, char code) {
    bytes += code;
    bytes += '\0';
}

void AppendFiller(std::string& bytes, std::size_t slots, const FillerPicker& filler) {
    for (std::size_t i = 0; i < slots; ++i) {
        const std::size_t position = filler(kPasswordFillerAlphabet.size());
        // The modulo keeps a picker that returns positions out of range inside the alphabet.
        AppendSlot(bytes, kPasswordFillerAlphabet[position % kPasswordFillerAlphabet.size()]);
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The byte at `offset`, or 0 past the end of the file.
char ByteAt(std::string_view bytes, std::size_t offset) {
    return offset < bytes.size() ? bytes[offset] : '\0';
}

} // namespace

FillerPicker RandomFillerPicker() {
    return RandomFillerPicker(std::random_device{}());
}

FillerPicker RandomFillerPicker(std::uint32_t seed) {
    // The engine sits in a shared_ptr, so copies of the returned function advance one sequence
    // instead of each repeating it.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](std::size_t count) -> std::size_t {
        // A zero count would make count - 1 wrap around as an unsigned value, so 0 is returned
        // instead.
        if (count == 0)
            return 0;
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(*engine);
    };
}

std::optional<std::string> EncodePasswordFile(std::string_view password,
                                              const FillerPicker& filler) {
    const std::size_t length = password.size();
    if (length > kMaxStorablePasswordLength)
        return std::nullopt;

    std::string bytes(kPasswordFileHeader);
    AppendFiller(bytes, kPasswordFillerBlockSlots, filler);
    AppendSlot(bytes, kPasswordMarker);
    const std::string digits = std::to_string(length);
    // Length 12 gives the digits "12", so the low byte is '1' and the high byte is '2'. Length 7
    // gives '7' and 0, which is the plain one-digit slot.
    bytes += digits[0];
    bytes += digits.size() > 1 ? digits[1] : '\0';
    // Each character takes one slot plus 4 filler slots, 10 bytes in all, which matches the stride
    // the decoder uses from offset 138.
    for (char character : password) {
        AppendSlot(bytes, character);
        AppendFiller(bytes, kPasswordFillerAfterCharacter, filler);
    }
    AppendFiller(bytes, kPasswordFillerBlockSlots, filler);
    return bytes;
}

std::optional<std::string> DecodePasswordFile(std::string_view bytes) {
    if (bytes.size() < kPasswordHeaderCheckedBytes ||
        bytes.substr(0, kPasswordHeaderCheckedBytes) !=
            kPasswordFileHeader.substr(0, kPasswordHeaderCheckedBytes))
        return std::nullopt;
    // The 34 header bytes plus 50 two-byte filler slots put the marker at offset 134 and the
    // length slot at 136.
    if (ByteAt(bytes, kPasswordMarkerOffset) != kPasswordMarker)
        return std::string();

    const char first = ByteAt(bytes, kPasswordLengthOffset);
    const char second = ByteAt(bytes, kPasswordLengthOffset + 1);
    std::size_t length = IsDigit(first) ? static_cast<std::size_t>(first - '0') : 0;
    // A '1' followed by a digit in the high byte reads as 10 to 19. A '1' followed by a zero byte
    // stays 1.
    if (length == 1 && IsDigit(second))
        length = 10 + static_cast<std::size_t>(second - '0');
    if (length == 0)
        return std::string();

    // For 12 characters the last one sits at 138 + 11 * 10 = 248, so a file shorter than 249 bytes
    // counts as cut off.
    const std::size_t last =
        kPasswordFirstCharacterOffset + (length - 1) * kPasswordCharacterStride;
    if (last >= bytes.size())
        return std::string(); // cut off before its last character

    std::string password;
    for (std::size_t k = 0; k < length; ++k)
        password += bytes[kPasswordFirstCharacterOffset + k * kPasswordCharacterStride];
    return password;
}

bool WritePasswordFile(const std::string& path, std::string_view password,
                       const FillerPicker& filler) {
    const auto bytes = EncodePasswordFile(password, filler);
    if (!bytes)
        return false;

    // Replaced whole, so a failed write never leaves a half file that would
    // lock the operator out at the next start.
    return ReplaceFileContent(path, *bytes);
}

void ReadPasswordFile(const std::string& path, std::string& storedPassword) {
    std::string bytes;
    std::error_code error;
    // A missing or unreadable path leaves the bytes empty. The decoder rejects empty bytes as too
    // short, so the stored password stays as it is.
    if (std::filesystem::is_regular_file(path, error)) {
        std::ifstream in(path, std::ios::binary);
        bytes.resize(kPasswordReadLimit);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // gcount trims the buffer to the bytes actually read, at most the 1024-byte limit.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (auto password = DecodePasswordFile(bytes))
        storedPassword = std::move(*password);
}

} // namespace tavrinel
