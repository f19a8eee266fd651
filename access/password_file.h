#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrinel {

// The operator password file "Settings.ini" beside the program. Despite its
// name it is no INI file: the password's characters sit between random filler
// characters so the file never shows it in one piece. Past the header every
// position is a 16-bit little-endian slot: the character code in the low byte,
// 0 in the high byte.
//
//   offset 0         34 bytes  "Tavrinel-Ostra Production version " (no terminator)
//   offset 34        50 filler slots
//   offset 134       marker slot "*"
//   offset 136       length slot
//   offset 138+10k   character k of the password, then 4 filler slots
//   offset 138+10n   50 filler slots
//
// The length slot's low byte is the first decimal digit of n. Up to nine
// characters that is the whole length and the high byte is 0, so those files
// are the same bytes as every station has always written. For 10 to 19
// characters the low byte stays "1" (an older reader takes one character and
// still stays inside the file) and the high byte carries the second digit.
// Twenty characters and more cannot be stored.
//
// Only the first 33 header bytes are compared on reading: the trailing blank
// is not checked.

inline constexpr const char* kPasswordFileName = "Settings.ini";
inline constexpr std::string_view kPasswordFileHeader = "Tavrinel-Ostra Production version ";
inline constexpr std::size_t kPasswordHeaderCheckedBytes = 33;
inline constexpr std::size_t kPasswordFillerBlockSlots = 50;
inline constexpr std::size_t kPasswordMarkerOffset = 134;
inline constexpr std::size_t kPasswordLengthOffset = 136;
inline constexpr std::size_t kPasswordFirstCharacterOffset = 138;
inline constexpr std::size_t kPasswordCharacterStride = 10;
inline constexpr std::size_t kPasswordFillerAfterCharacter = 4;
inline constexpr std::size_t kMaxStorablePasswordLength = 19;
inline constexpr char kPasswordMarker = '*';

// The 54 filler characters; the paragraph sign is the single byte 0xA7.
inline constexpr std::string_view kPasswordFillerAlphabet =
    "abcdefghijklmnopqrstuvwxyz0123456789*#.,_-<>!"
    "\xA7"
    "$%&/()=?";

// Returns a position below `count`, uniformly chosen. Filler is never read
// back, so any source serves; tests pass a seeded or a fixed one.
using FillerPicker = std::function<std::size_t(std::size_t count)>;

// A pseudo-random picker seeded from the system's random device.
FillerPicker RandomFillerPicker();
// The same, seeded for repeatable files.
FillerPicker RandomFillerPicker(std::uint32_t seed);

// The file bytes for `password`; nothing when it is longer than the layout can
// announce (more than kMaxStorablePasswordLength characters).
std::optional<std::string> EncodePasswordFile(std::string_view password,
                                              const FillerPicker& filler);

// What the bytes of a password file say about the stored password:
// - nothing when fewer than 33 bytes are there or the header differs (the
//   stored password is to stay as it is);
// - empty when the marker is missing or the length slot holds no digit;
// - empty as well when the file ends before the last announced character: a
//   cut-off file must not define a shorter password than the one saved;
// - otherwise the announced characters.
std::optional<std::string> DecodePasswordFile(std::string_view bytes);

// Writes `password` to the file at `path`, replacing it whole. False when the
// password cannot be stored or the file cannot be written; a failed write
// leaves an existing file as it was.
bool WritePasswordFile(const std::string& path, std::string_view password,
                       const FillerPicker& filler);

// Sets `storedPassword` from the file at `path` as DecodePasswordFile says. A
// file that cannot be read counts as one too short for its header.
void ReadPasswordFile(const std::string& path, std::string& storedPassword);

} // namespace tavrinel
