#pragma once

#include <cstdint>
#include <string>

namespace tavrinel {

// The displays and record lines carry decimal numbers with two decimals. They
// are held as whole hundredths so that 25.2 stays 25.20 and never becomes
// 25.19 through binary fractions, and they are written with '.' whatever the
// locale says.

// Rounds numerator / denominator to whole units, halves away from zero.
// `denominator` must be positive.
std::int64_t RoundHalfAwayFromZero(std::int64_t numerator, std::int64_t denominator);

// "##0.00" (minIntegerDigits 1) and "##00.00" (minIntegerDigits 2): at least
// that many integer digits, exactly two decimals.
std::string FormatHundredths(std::int64_t hundredths, int minIntegerDigits);

// The number without leading zeros and without trailing zero decimals:
// 4500 -> "45", 4550 -> "45.5", 4505 -> "45.05".
std::string PlainDecimalText(std::int64_t hundredths);

// "0000": at least four digits with leading zeros.
std::string FormatRunningNumber(std::int32_t number);

// The number a display shows, rounded to hundredths (halves away from zero).
// The displays hold numbers written by this program; anything else (empty,
// not a plain decimal number, too many digits to be a measurement) reads as
// 0 so that a record line is still written with a clear "nothing measured".
std::int64_t DisplayedHundredths(const std::string& text);

} // namespace tavrinel
