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
// continue the number.
class NumberReader {
public:
    explicit NumberReader(const std::string& text)
        : m_text(text) {}

    // The number at the start of the text; `consumedAll` tells whether
    // nothing but the number (and blanks) was there.
    double read(bool& consumedAll) {
        skipBlanks();
        if (const int radix = radixPrefix(); radix != 0) {
            m_pos += 2;
            return finish(readRadixNumber(radix), consumedAll);
        }
        std::string number;
        if (peek() == '+' || peek() == '-')
            number += m_text[m_pos++];
        const bool sawDigit = readDecimals(number);
        if (!sawDigit) {
            consumedAll = false;
            return 0;
        }
        readExponent(number);
        return finish(std::strtod(number.c_str(), nullptr), consumedAll);
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void skipBlanks() {
        while (m_pos < m_text.size() && IsSkippedBlank(m_text[m_pos]))
            ++m_pos;
    }
    double finish(double value, bool& consumedAll) {
        skipBlanks();
        consumedAll = m_pos == m_text.size();
        return value;
    }

    // 16 after "&H", 8 after "&O", 0 for any other text.
    int radixPrefix() const {
        if (peek() != '&' || m_pos + 1 >= m_text.size())
            return 0;
        const char letter = static_cast<char>(m_text[m_pos + 1] | 0x20);
        return letter == 'h' ? 16 : letter == 'o' ? 8 : 0;
    }

    static int digitValue(char character, int radix) {
        const char c = static_cast<char>(character | 0x20);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        return digit < radix ? digit : -1;
    }

    // A hexadecimal or octal number; short ones are 16-bit or 32-bit signed
    // values.
    double readRadixNumber(int radix) {
        std::uint64_t value = 0;
        for (skipBlanks(); m_pos < m_text.size(); ++m_pos, skipBlanks()) {
            const int digit = digitValue(m_text[m_pos], radix);
            if (digit < 0)
                break;
            if (value < (std::uint64_t{1} << 40))
                value =
                    value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        }
        if (value <= 0xFFFF)
            return static_cast<std::int16_t>(value);
        if (value <= 0xFFFFFFFF)
            return static_cast<std::int32_t>(value);
        return static_cast<double>(value);
    }

    // Digits and one decimal point; whether a digit was there.
    bool readDecimals(std::string& number) {
        bool sawDigit = false;
        bool sawPoint = false;
        for (skipBlanks(); m_pos < m_text.size(); skipBlanks()) {
            const char c = m_text[m_pos];
            if (c >= '0' && c <= '9')
                sawDigit = true;
            else if (c == '.' && !sawPoint)
                sawPoint = true;
            else
                break;
            number += c;
            ++m_pos;
        }
        return sawDigit;
    }

    // "E" or "D", a sign and digits: taken only when digits follow.
    void readExponent(std::string& number) {
        const char marker = static_cast<char>(peek() | 0x20);
        if (marker != 'e' && marker != 'd')
            return;
        std::size_t probe = m_pos + 1;
        std::string exponent = "e";
        if (probe < m_text.size() && (m_text[probe] == '+' || m_text[probe] == '-'))
            exponent += m_text[probe++];
        bool digits = false;
        for (; probe < m_text.size(); ++probe) {
            const char c = m_text[probe];
            if (IsSkippedBlank(c))
                continue;
            if (c < '0' || c > '9')
                break;
            exponent += c;
            digits = true;
        }
        if (digits) {
            number += exponent;
            m_pos = probe;
        }
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

double ParseNumber(const std::string& text, bool& consumedAll) {
    return NumberReader(text).read(consumedAll);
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
