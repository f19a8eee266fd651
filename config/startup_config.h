#pragma once

#include "config/version.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel {

// The variant of the tool (AppType). Any number 0..255 may stand in the
// version file; only these three mean something, every other number is the
// standard tool.
enum class AppType : std::uint8_t {
    Standard = 0,
    NoUnlockDialog = 1, // a locked box is unlocked without asking for its password
    Automatic = 2,      // the variant a line controller starts, with its own title
};

// How the link waits for a box's reply. Spec sleeps each exchange's whole
// fixed pause before it reads; Fast reads a reply as soon as it is complete
// and the line has gone quiet, the pause staying the longest wait.
enum class LinkTiming : std::uint8_t { Spec, Fast };

// The variant of the tool, read once from Version.ini before any window opens
// and read-only afterwards (only NoVerify may still be set by the command
// line). The file's numbers are turned into what they mean when it is read.
struct StartupConfig {
    bool productionMode = true;       // Version = 0: the operator password guards opening
    bool measureBoxValues = false;    // Tempmessen = 1: voltage and temperature shown
    bool keepLotRecords = false;      // Messdatenauswertung = 1: lot dialog and lot records
    bool subVersion = false;          // three-number controller version
    bool parallelProgramming = false; // NoAcknowledge: one line to several boxes, no replies
    bool noVerify = false;            // program without verification
    AppType appType = AppType::Standard;
    LinkTiming linkTiming = LinkTiming::Spec; // a station setting, never written back
    // The plant's PostgreSQL database that the run records go to, as a libpq
    // connection string; "" keeps them on the station only.
    std::string runDatabase;

    bool automaticVariant() const { return appType == AppType::Automatic; }
    // "Tavrinel-Automatic" in the automatic variant, "Tavrinel-Ostra" otherwise.
    const char* applicationTitle() const {
        return automaticVariant() ? kAutomaticApplicationTitle : kApplicationTitle;
    }
};

inline constexpr const char* kVersionFileName = "Version.ini";
inline constexpr const char* kVersionSection = "SETTINGS";

// Reads one value of an INI file; when nothing arrives (file, section or key
// missing, or an empty value) and `defaultValue` is not empty, writes the
// default into the file and returns it.
std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue, const std::string& file);

// Writes key=value into the section of the file; true on success.
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file);

// Fills the start-up configuration from <programDirectory>/Version.ini,
// writing the defaults of missing keys back. A value that does not convert
// counts as 0 (false): a Version that does not convert is production mode.
// The other keys are still read. LinkTiming is the one key read without a
// default written back: absent, it is Spec.
StartupConfig LoadVersionSettings(const std::string& programDirectory);

// The conversions of the version file's values; nothing when they fail.
// Numbers: the numeric prefix of the text (blanks skipped, "&H" and "&O"
// prefixes, decimals and exponents), rounded half to even, within 0..255.
std::optional<std::uint8_t> ConvertIniByte(const std::string& text);
// "True"/"False" in any letter case, or a number (0 = false, else true).
std::optional<bool> ConvertIniBoolean(const std::string& text);
// "Spec" or "Fast" in any letter case; anything else is Spec, the timing
// every box is built for.
LinkTiming ConvertLinkTiming(const std::string& text);
// The numeric prefix of a text as described above; 0 when there is none.
double NumericPrefix(const std::string& text);

} // namespace tavrinel
