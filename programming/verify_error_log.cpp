/*
 * Formats the entry of a failed verification as CR LF lines and writes them as the whole content
 * of the log file.
 */
#include "programming/verify_error_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tavrinel {

std::string HexText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string VerifyErrorLogText(const VerifyErrorEntry& entry) {
    const auto answerByte = [&](std::size_t position) { return entry.answer[position - 1]; };
    const auto has = [&](std::size_t position) { return entry.answer.size() >= position; };
    const auto dataLine = [&](int index) {
        return "Data-Byte " + std::to_string(index) + " should be &H" +
               HexText(entry.expected[index - 1]) + " but was &H" + HexText(answerByte(3 + index)) +
               "\r\n";
    };

    std::string text = "Verify Error at address &H" + HexText(entry.address) + ":\r\n";
    if (has(4))
        text += dataLine(1);
    if (entry.type >= 2 && has(5))
        text += dataLine(2);
    if (entry.type == 3 && has(6))
        text += dataLine(3);
    text += std::string(39, '-') + "\r\n";
    return text;
}

void WriteVerifyErrorLog(const std::string& path, const VerifyErrorEntry& entry) {
    std::error_code ignored;
    // Removing the file first and then opening it with trunc both leave only this entry. A failed
    // removal is ignored and the open decides the outcome.
    std::filesystem::remove(path, ignored);
    std::ofstream log(path, std::ios::binary | std::ios::trunc);
    if (!log)
        return;
    const std::string text = VerifyErrorLogText(entry);
    log.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace tavrinel
