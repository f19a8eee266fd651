/*
 * Tests whether a parameter file's bytes suit firmware Rev 42 by walking its records after the
 * magic. ByteReader turns a short file into one flag tested after each group of reads, and
 * AllAllowed checks the address of each data byte against the forbidden ranges. After the end
 * record, a six-byte trailer must close the file exactly.
 */
#include "programming/rev42_files.h"

#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"

#include <algorithm>
#include <optional>

namespace tavrinel {

namespace {

struct AddressRange {
    std::int32_t first;
    std::int32_t last;
};

constexpr AddressRange kRev42Forbidden[] = {
    {0, 31}, {48, 79}, {160, 191}, {896, 911}, {1024, 1119}, {1328, 1343}, {2032, 2047},
};

// Reads a file front to back; a read past the end is remembered and every
// later read gives 0, so the caller tests once where it matters.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> file)
        : m_bytes(file) {}

    std::uint8_t next() {
        std::uint8_t byte = 0;
        if (!m_bytes.take(byte))
            m_pastEnd = true;
        return byte;
    }
    bool pastEnd() const { return m_pastEnd; }

private:
    RecordBytes m_bytes;
    bool m_pastEnd = false;
};

bool AllAllowed(std::int32_t address, int count) {
    for (int i = 0; i < count; ++i)
        if (!IsRev42AddressAllowed(address + i))
            return false;
    return true;
}

} // namespace

bool IsRev42AddressAllowed(std::int32_t address) {
    return std::ranges::none_of(kRev42Forbidden, [address](const AddressRange& range) {
        return address >= range.first && address <= range.last;
    });
}

bool IsRev42ConvertedFileBytes(std::span<const std::uint8_t> file) {
    if (!HasMagic(file, kKemtraxMagic) && !HasMagic(file, kPlowmerMagic))
        return false;

    const auto length = static_cast<std::int64_t>(file.size());
    ByteReader reader(file);
    std::int64_t n = 0; // bytes read after the magic
    bool endRecordMet = false;
    while (n < length) {
        // Each record starts with a type byte and a two-byte big-endian address; types 1 to 3
        // carry that many data bytes, and other types consist of those three bytes only.
        const std::uint8_t type = reader.next();
        const std::uint8_t high = reader.next();
        const std::uint8_t low = reader.next();
        n += 3;
        if (reader.pastEnd())
            return false;
        const std::int32_t address = high * 256 + low;
        if (type == 2 && address == 0x8000) {
            endRecordMet = true;
            break;
        }
        // Example: type 3 with address bytes 0 and 30 covers 30 to 32 and fails, since 30 and 31
        // lie in a forbidden range.
        if (type >= 1 && type <= 3) {
            for (int i = 0; i < type; ++i)
                reader.next();
            n += type;
            if (reader.pastEnd() || !AllAllowed(address, type))
                return false;
        }
    }
    // Running out of bytes before a type 2 record at 0x8000 makes the file unconverted.
    if (!endRecordMet)
        return false;

    const std::uint8_t s0 = reader.next();
    const std::uint8_t s1 = reader.next();
    const std::uint8_t s2 = reader.next();
    const std::uint8_t b0 = reader.next();
    reader.next(); // B1, the lowest main version, is not part of the test
    const std::uint8_t b2 = reader.next();
    n += 6;
    if (reader.pastEnd())
        return false;
    // Because n must equal the length minus the magic, a file with any byte after the trailer is
    // refused.
    return s0 == 0x00 && s1 == 0x15 && s2 == 0x0F && b0 == 0 && b2 == 42 &&
           n == length - static_cast<std::int64_t>(kMagicLength);
}

bool IsRev42ConvertedFile(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadParameterFileBytes(path);
    return bytes && IsRev42ConvertedFileBytes(*bytes);
}

} // namespace tavrinel
