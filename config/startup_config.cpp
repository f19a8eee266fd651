#include "config/startup_config.h"

#include "platform/private_profile.h"
#include "platform/program_directory.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tavrinel {

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue, const std::string& file) {
    std::string value = ReadProfileString(section, key, "", file, kProfileBufferSize);
    if (!value.empty())
        return value;
    if (!defaultValue.empty())
        WriteIniValue(section, key, defaultValue, file);
    return defaultValue;
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file) {
    return WriteProfileString(section, key, value, file);
}

namespace {

bool IsSkippedBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads a number the way the station's INI values have always been read:
// blanks may stand anywhere, reading stops at the first character that cannot
// continue the number. `consumedAll` tells whether nothing but the number (and
// blanks) was there.
double ParseNumber(const std::string& text, bool& consumedAll) {
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && IsSkippedBlank(text[pos]))
            ++pos;
    };
    auto peek = [&]() -> char { return pos < text.size() ? text[pos] : '\0'; };
    auto finish = [&](double value) {
        skipBlanks();
        consumedAll = pos == text.size();
        return value;
    };

    skipBlanks();
    if (peek() == '&' && pos + 1 < text.size()) {
        const char radixLetter = static_cast<char>(text[pos + 1] | 0x20);
        const int radix = radixLetter == 'h' ? 16 : radixLetter == 'o' ? 8 : 0;
        if (radix != 0) {
            pos += 2;
            std::uint64_t value = 0;
            int digits = 0;
            for (skipBlanks(); pos < text.size(); ++pos, skipBlanks()) {
                const char c = static_cast<char>(text[pos] | 0x20);
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (radix == 16 && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                if (digit < 0 || digit >= radix)
                    break;
                if (value < (std::uint64_t{1} << 40))
                    value = value * static_cast<std::uint64_t>(radix) +
                            static_cast<std::uint64_t>(digit);
                ++digits;
            }
            // Short hexadecimal and octal texts are 16-bit or 32-bit signed values.
            if (value <= 0xFFFF)
                return finish(static_cast<std::int16_t>(value));
            if (value <= 0xFFFFFFFF)
                return finish(static_cast<std::int32_t>(value));
            return finish(static_cast<double>(value));
        }
    }

    std::string number;
    if (peek() == '+' || peek() == '-') {
        number += peek();
        ++pos;
    }
    bool sawDigit = false;
    bool sawPoint = false;
    for (skipBlanks(); pos < text.size(); skipBlanks()) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            number += c;
            sawDigit = true;
        } else if (c == '.' && !sawPoint) {
            number += c;
            sawPoint = true;
        } else {
            break;
        }
        ++pos;
    }
    if (sawDigit && pos < text.size() &&
        (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
        std::size_t probe = pos + 1;
        std::string exponent = "e";
        if (probe < text.size() && (text[probe] == '+' || text[probe] == '-'))
            exponent += text[probe++];
        bool exponentDigits = false;
        while (probe < text.size() &&
               ((text[probe] >= '0' && text[probe] <= '9') || IsSkippedBlank(text[probe]))) {
            if (!IsSkippedBlank(text[probe])) {
                exponent += text[probe];
                exponentDigits = true;
            }
            ++probe;
        }
        if (exponentDigits) {
            number += exponent;
            pos = probe;
        }
    }
    if (!sawDigit) {
        consumedAll = false;
        return 0;
    }
    return finish(std::strtod(number.c_str(), nullptr));
}

} // namespace

double NumericPrefix(const std::string& text) {
    bool consumedAll = false;
    return ParseNumber(text, consumedAll);
}

std::optional<std::uint8_t> ConvertIniByte(const std::string& text) {
    const double rounded = std::nearbyint(NumericPrefix(text)); // ties to even
    if (!(rounded >= 0 && rounded <= 255))
        return std::nullopt;
    return static_cast<std::uint8_t>(rounded);
}

std::optional<bool> ConvertIniBoolean(const std::string& text) {
    std::string word;
    for (char c : text)
        if (!IsSkippedBlank(c))
            word += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (word == "true")
        return true;
    if (word == "false")
        return false;
    bool consumedAll = false;
    const double number = ParseNumber(text, consumedAll);
    if (!consumedAll)
        return std::nullopt;
    return number != 0;
}

namespace {
// The keys of section SETTINGS, as the version files on the line spell them.
constexpr const char* kVersionKey = "Version";
constexpr const char* kMeasureBoxValuesKey = "Tempmessen";
constexpr const char* kKeepLotRecordsKey = "Messdatenauswertung";
constexpr const char* kSubVersionKey = "SubVersion";
constexpr const char* kNoAcknowledgeKey = "NoAcknowledge";
constexpr const char* kNoVerifyKey = "NoVerify";
constexpr const char* kAppTypeKey = "AppType";
constexpr const char* kLinkTimingKey = "LinkTiming";
constexpr const char* kRunDatabaseKey = "RunDatabase";
} // namespace

LinkTiming ConvertLinkTiming(const std::string& text) {
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "fast" ? LinkTiming::Fast : LinkTiming::Spec;
}

StartupConfig LoadVersionSettings(const std::string& programDirectory) {
    const std::string file = InDirectory(programDirectory, kVersionFileName);
    // A value that does not convert counts as 0 (false).
    auto readByte = [&](const char* key, const char* defaultText) {
        return ConvertIniByte(ReadIniValue(kVersionSection, key, defaultText, file)).value_or(0);
    };
    auto readBoolean = [&](const char* key, const char* defaultText) {
        return ConvertIniBoolean(ReadIniValue(kVersionSection, key, defaultText, file))
            .value_or(false);
    };
    // Read in the file's order: a missing key is written back in this order.
    const std::uint8_t version = readByte(kVersionKey, "1");
    const std::uint8_t measureBoxValues = readByte(kMeasureBoxValuesKey, "1");
    const std::uint8_t keepLotRecords = readByte(kKeepLotRecordsKey, "0");
    StartupConfig config;
    config.productionMode = version == 0;
    config.measureBoxValues = measureBoxValues == 1;
    config.keepLotRecords = keepLotRecords == 1;
    config.subVersion = readBoolean(kSubVersionKey, "False");
    config.parallelProgramming = readBoolean(kNoAcknowledgeKey, "False");
    config.noVerify = readBoolean(kNoVerifyKey, "False");
    switch (static_cast<AppType>(readByte(kAppTypeKey, "0"))) {
    case AppType::NoUnlockDialog:
        config.appType = AppType::NoUnlockDialog;
        break;
    case AppType::Automatic:
        config.appType = AppType::Automatic;
        break;
    default:
        config.appType = AppType::Standard;
    }
    // Read without a default: a station that never chose keeps its file as it is.
    config.linkTiming = ConvertLinkTiming(
        ReadProfileString(kVersionSection, kLinkTimingKey, "", file, kProfileBufferSize));
    // Optional, and never written as a default: most stations have no plant database.
    config.runDatabase = ReadIniValue(kVersionSection, kRunDatabaseKey, "", file);
    return config;
}

} // namespace tavrinel
