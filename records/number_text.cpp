#include "records/number_text.h"

#include <cstddef>

namespace tavrinel {

std::int64_t RoundHalfAwayFromZero(std::int64_t numerator, std::int64_t denominator) {
    const bool negative = numerator < 0;
    const std::int64_t magnitude = negative ? -numerator : numerator;
    // With an odd denominator there is no exact half, and (m + d/2) / d still
    // rounds to the nearer whole.
    const std::int64_t rounded = (magnitude + denominator / 2) / denominator;
    return negative ? -rounded : rounded;
}

namespace {

std::string Padded(std::uint64_t value, int minDigits) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return digits;
}

std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

} // namespace

std::string FormatHundredths(std::int64_t hundredths, int minIntegerDigits) {
    const std::uint64_t magnitude = Magnitude(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    text += Padded(magnitude / 100, minIntegerDigits);
    text += '.';
    text += Padded(magnitude % 100, 2);
    return text;
}

std::string PlainDecimalText(std::int64_t hundredths) {
    const std::uint64_t magnitude = Magnitude(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    const std::uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += Padded(fraction, 2);
        if (text.back() == '0')
            text.pop_back();
    }
    return text;
}

std::string FormatRunningNumber(std::int32_t number) {
    const std::uint64_t magnitude = Magnitude(number);
    return (number < 0 ? "-" : "") + Padded(magnitude, 4);
}

std::int64_t DisplayedHundredths(const std::string& text) {
    // Far more than any voltage or temperature, and far from overflowing.
    constexpr std::size_t kMaxIntegerDigits = 12;

    std::size_t at = 0;
    const std::size_t end = text.find_last_not_of(' ') + 1; // npos + 1 == 0 for all blanks
    while (at < end && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < end && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }

    std::int64_t whole = 0;
    std::size_t integerDigits = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
        if (++integerDigits > kMaxIntegerDigits)
            return 0;
        whole = whole * 10 + (text[at] - '0');
        ++at;
    }

    std::int64_t fraction = 0; // in thousandths: the third decimal decides the rounding
    std::size_t fractionDigits = 0;
    if (at < end && text[at] == '.') {
        ++at;
        while (at < end && text[at] >= '0' && text[at] <= '9') {
            if (fractionDigits < 3)
                fraction = fraction * 10 + (text[at] - '0');
            ++fractionDigits;
            ++at;
        }
    }
    if (at != end || integerDigits + fractionDigits == 0)
        return 0;

    for (std::size_t digits = fractionDigits; digits < 3; ++digits)
        fraction *= 10;
    const std::int64_t thousandths = whole * 1000 + fraction;
    // Digits beyond the third only matter below a half, which the third
    // decimal already decides for rounding half away from zero.
    const std::int64_t hundredths = (thousandths + 5) / 10;
    return negative ? -hundredths : hundredths;
}

} // namespace tavrinel
