#pragma once

#include "domain/box_identity.h"
#include "paramfile/parameter_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrinel {

// A parameter file: a 12-byte magic, then records of type (1..3 data bytes),
// address high byte, address low byte and the data; a record with the high
// byte 0x80 ends the list.
inline constexpr std::size_t kMagicLength = 12;
inline constexpr std::string_view kKemtraxMagic = "Kemtrax-File"; // .hxq, TMS-TMB
inline constexpr std::string_view kPlowmerMagic = "Plowmer-File"; // .rvd .kpt .wzo, Fenra
inline constexpr std::uint8_t kEndRecordHighByte = 0x80;
// The magic plus one five-byte end record: records are read only while the
// bytes counted so far stay below the file length minus this.
inline constexpr std::int64_t kRecordBoundReserve = 17;

// The bytes after the magic, taken front to back: take() is false once the
// file has ended, and the byte is then left as it was.
class RecordBytes {
public:
    explicit RecordBytes(std::span<const std::uint8_t> file)
        : m_file(file) {}

    bool take(std::uint8_t& byte) {
        if (m_position >= m_file.size())
            return false;
        byte = m_file[m_position++];
        return true;
    }

private:
    std::span<const std::uint8_t> m_file;
    std::size_t m_position = kMagicLength;
};

inline constexpr const char* kTempFileName = "temp.hxq"; // never becomes the current file

// A file whose records do not end with a complete end record: the result
// text of an unattended run, and the message of File > Open.
inline constexpr const char* kDamagedFileResult = "File is damaged (no end record)";
std::string DamagedFileMessage(const std::string& path);

// True when the file starts with exactly these 12 characters.
bool HasMagic(std::span<const std::uint8_t> file, std::string_view magic);

// Clears the image and applies the records of a whole file (magic included)
// to it; returns the number of data bytes placed. Never writes outside the
// image, whatever the bytes.
std::int32_t ParseParameterRecords(std::span<const std::uint8_t> file, ParameterImage& image);

// The last four characters of the path ("" text is its own ending).
std::string FileEnding(const std::string& path);

// The magic the format check expects for a path, and the message left when
// the file does not carry it.
struct ExpectedFormat {
    std::string_view magic;
    const char* message;
};
ExpectedFormat ExpectedFormatOf(const std::string& path);

// Why the file's ending does not suit the identified box; nothing when it does.
std::optional<std::string> BoxTypeMismatch(const std::string& path, const BoxIdentity& box);

} // namespace tavrinel
