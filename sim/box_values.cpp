/*
 * Turns the text an engineer types for box type, firmware version, whole numbers, rates, EEPROM
 * address lists, millisecond ranges and test values into typed values. Each parser returns nullopt
 * on malformed or out-of-range input rather than a partial result. The list and range parsers rely
 * on ParseNumber for bounds, so decimal and 0x hexadecimal are accepted wherever they take a whole
 * number. Split cuts text at commas or dots for them.
 */
#include "sim/box_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavrinel::sim {

namespace {

// Longer lists of addresses are surely a typing mistake (0-0x7FFF).
constexpr std::size_t kMaxStuckAddresses = 4096;

// Characters go through unsigned char because std::tolower is undefined for negative values other
// than EOF, which bytes above 0x7F in a plain char would be.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Empty parts are kept: "" gives one empty part and "1,,2" gives three, so a stray separator
// reaches ParseNumber as an empty part and is rejected there. When end is npos, substr takes the
// rest of the text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

// Full names from kKnownBoxes are matched first, with both sides lowered, so "FENRAK" matches
// "FenraK". Only then are the short names tried, each mapped to one fixed type.
std::optional<BoxType> ParseBoxType(std::string_view text) {
    const std::string name = Lower(text);
    for (const KnownBox& known : kKnownBoxes)
        if (name == Lower(known.name))
            return known.type;
    if (name == "tms" || name == "tmb")
        return BoxType::TmsTmb;
    if (name == "fenras" || name == "fenrab")
        return BoxType::FenraSFenraB;
    if (name == "fenrak")
        return BoxType::FenraK;
    if (name == "fenrasp" || name == "olvin")
        return BoxType::FenraSPOlvin;
    return std::nullopt;
}

std::string BoxTypeChoices() {
    std::string text;
    for (const KnownBox& known : kKnownBoxes) {
        if (!text.empty())
            text += ", ";
        text += known.name;
    }
    return text + " (or tms, fenras, fenrak, fenrasp)";
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t maximum) {
    int base = 10;
    // The test needs more than the two prefix characters: "0x" alone stays base 10 and then fails
    // because from_chars stops at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    // Parsing into 64 bits lets a value just above a 32-bit maximum be compared rather than
    // overflow. A sign, trailing characters or more than 64 bits all fail. Example: "0x3C8" with
    // maximum 32767 gives 968.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<FirmwareVersion> ParseFirmware(std::string_view text) {
    const auto parts = Split(text, '.');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    std::array<std::uint8_t, 3> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = ParseNumber(parts[i], 255);
        if (!number)
            return std::nullopt;
        numbers[i] = static_cast<std::uint8_t>(*number);
    }
    return FirmwareVersion{numbers[0], numbers[1], numbers[2]};
}

std::string FirmwareText(const FirmwareVersion& version) {
    return std::to_string(version.main) + "." + std::to_string(version.sub) + "." +
           std::to_string(version.third);
}

// Only digits and at most one point are accepted, with no sign, exponent or spaces. Example:
// "0.25" collects digits 25 and divisor 100, giving 0.25, and ".5" gives 0.5. "1.5" and "2." fail
// the upper bound, and a sixteenth digit falls to the rejecting branch.
std::optional<double> ParseRate(std::string_view text) {
    // Read by hand: strtod follows the locale's decimal separator. Digits and
    // one division, so "0.3" is the same double as the literal 0.3.
    constexpr std::size_t kMostDigits = 15;
    std::uint64_t digits = 0;
    std::size_t digitCount = 0;
    double divisor = 1.0;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && digitCount < kMostDigits) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++digitCount;
            if (point)
                divisor *= 10.0;
        } else {
            return std::nullopt;
        }
    }
    if (digitCount == 0)
        return std::nullopt;
    const double value = static_cast<double>(digits) / divisor;
    if (value > 1.0)
        return std::nullopt;
    return value;
}

// Each comma part is one address or an inclusive FIRST-LAST range. The whole text fails if any
// part fails, if a range runs backward, or if the running total would pass kMaxStuckAddresses.
// Example: "0-4095" adds 4096 addresses and passes, while "0-4096" fails. Repeated addresses are
// kept.
std::optional<std::vector<int>> ParseAddressList(std::string_view text) {
    std::vector<int> addresses;
    for (const std::string_view part : Split(text, ',')) {
        const std::size_t dash = part.find('-');
        const auto first = ParseNumber(part.substr(0, dash), eepromlayout::kSize - 1);
        auto last = first;
        if (dash != std::string_view::npos)
            last = ParseNumber(part.substr(dash + 1), eepromlayout::kSize - 1);
        if (!first || !last || *last < *first ||
            addresses.size() + (*last - *first) >= kMaxStuckAddresses)
            return std::nullopt;
        for (std::uint32_t address = *first; address <= *last; ++address)
            addresses.push_back(static_cast<int>(address));
    }
    return addresses;
}

// "60" sets both ends to 60, and equal ends are allowed. A second dash, as in "1-2-3", leaves
// "2-3" for ParseNumber, which fails it.
std::optional<std::pair<int, int>> ParseMsRange(std::string_view text) {
    constexpr std::uint32_t kLongestMs = 60000;
    const std::size_t dash = text.find('-');
    const auto low = ParseNumber(text.substr(0, dash), kLongestMs);
    auto high = low;
    if (dash != std::string_view::npos)
        high = ParseNumber(text.substr(dash + 1), kLongestMs);
    if (!low || !high || *high < *low)
        return std::nullopt;
    return std::pair{static_cast<int>(*low), static_cast<int>(*high)};
}

std::optional<std::array<std::uint8_t, 5>> ParseTestValues(std::string_view text) {
    const auto parts = Split(text, ',');
    // Exactly five parts: four or six values fail rather than being padded or cut.
    if (parts.size() != 5)
        return std::nullopt;
    std::array<std::uint8_t, 5> values{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto value = ParseNumber(parts[i], 255);
        if (!value)
            return std::nullopt;
        values[i] = static_cast<std::uint8_t>(*value);
    }
    return values;
}

} // namespace tavrinel::sim
