#include "paramfile/parameter_info.h"

#include "paramfile/file_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavrinel {
namespace {

void FillField(InfoBlock block, std::size_t offset, std::size_t size, const std::string& text) {
    const auto field = block.subspan(offset, size);
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    const std::size_t count = std::min(text.size(), size);
    for (std::size_t i = 0; i < count; ++i)
        field[i] = static_cast<std::uint8_t>(text[i]);
}

std::string FieldText(ConstInfoBlock block, std::size_t offset, std::size_t size) {
    const auto field = block.subspan(offset, size);
    std::string text(field.begin(), field.end());
    text = text.substr(0, text.find('\0'));
    return text.substr(0, text.find('\xFF'));
}

} // namespace

void StampInfoBlock(InfoBlock block, const DateTime& date, const std::string& filePath,
                    const std::string& loginName) {
    // Only the last two digits of the year fit, and of those only the low
    // nibble: 2025 is stored as 9, as are 2009 and 2041.
    const int twoDigitYear = std::abs(date.year) % 100;
    block[infoblock::kDay] = static_cast<std::uint8_t>(date.day);
    block[infoblock::kMonthYear] =
        static_cast<std::uint8_t>((date.month * 16) | (twoDigitYear & 0x0F));
    FillField(block, infoblock::kFileName, infoblock::kFileNameSize, FileNameOf(filePath));
    FillField(block, infoblock::kOperator, infoblock::kOperatorSize, loginName);
}

int StampedYear(int yearBits, int currentYear) {
    // Sixteen years back hold every value of the bits, but where a century
    // ends the two digits start again at 00: look back further there.
    for (int year = currentYear; year > currentYear - 100; --year)
        if ((std::abs(year) % 100 & 0x0F) == yearBits)
            return year;
    return 2000 + yearBits;
}

ParameterInfoTexts DecodeInfoBlock(ConstInfoBlock block, int currentYear) {
    ParameterInfoTexts texts;
    texts.name = FieldText(block, infoblock::kFileName, infoblock::kFileNameSize);
    texts.operatorName = FieldText(block, infoblock::kOperator, infoblock::kOperatorSize);

    const int day = block[infoblock::kDay];
    const int month = block[infoblock::kMonthYear] >> 4;
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month,
                      StampedYear(block[infoblock::kMonthYear] & 0x0F, currentYear));
        texts.date = text;
    }
    return texts;
}

} // namespace tavrinel
