/*
 * Reads and writes single keys of INI text by scanning physical lines, without building a parsed
 * model, so a write can splice one line into the untouched original bytes. SplitLines gives
 * offsets into the text, and SectionName and ParseKeyLine classify each line. Both cores work only
 * inside the first section whose name matches and stop at the next header. The file functions wrap
 * the text cores with a size-capped whole-file read, and a write hands the new text to
 * ReplaceFileContent.
 */
#include "platform/private_profile.h"

#include "platform/file_replace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tavrinel {
namespace {

// Newline is not a blank because SplitLines has already removed it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only ASCII letters are folded, so bytes of other encodings must match exactly.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// One physical line of the file: [begin, end) excludes the line break, which
// runs up to `next`.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

// A final "\n" produces no empty last line. For "a\r\nb" the lines are [0,1) with next 3 and [3,4)
// with next 4. A "\r" just before the break is left out of the line but stays in the text that a
// write keeps.
std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string::npos) {
            lines.push_back({pos, text.size(), text.size()});
            break;
        }
        std::size_t end = newline;
        if (end > pos && text[end - 1] == '\r')
            --end;
        lines.push_back({pos, end, newline + 1});
        pos = newline + 1;
    }
    return lines;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    // Text after the first ']' is ignored, so "[Ports] ; note" names Ports; "[" alone, or a '['
    // without a ']', is no header.
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Blank lines and lines starting with ';' are skipped. The key is everything before the first '=',
// so a value may itself contain '='. A line without '=' holds no key.
std::optional<KeyValue> ParseKeyLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';')
        return std::nullopt;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return KeyValue{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// Only a matching pair is removed; a value that starts with one kind of quote and ends with the
// other stays as it is.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string_view LineText(const std::string& text, const Line& line) {
    return std::string_view(text).substr(line.begin, line.end - line.begin);
}

// Behaves like a fixed buffer: at most capacity - 1 characters, cut further at an embedded NUL.
// Capacity 4 turns "COM10" into "COM", and capacity 0 or 1 gives "".
std::string Deliver(std::string_view value, std::size_t capacity) {
    if (capacity == 0)
        return {};
    value = value.substr(0, std::min(value.size(), capacity - 1));
    return std::string(value.substr(0, value.find('\0')));
}

// Reads one byte beyond the limit so a caller can tell an oversized file by its size; a missing
// path or a directory gives nothing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content(kMaxProfileFileSize + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

} // namespace

std::string ReadProfileStringFromText(const std::string& text, const std::string& section,
                                      const std::string& key, const std::string& defaultValue,
                                      std::size_t capacity) {
    bool inSection = false;
    for (const Line& line : SplitLines(text)) {
        const std::string_view lineText = LineText(text, line);
        if (const auto name = SectionName(lineText)) {
            if (inSection)
                break; // only the first section of that name is read
            inSection = EqualNoCase(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        // The first matching key wins; key lines before any header are never read.
        if (const auto entry = ParseKeyLine(lineText); entry && EqualNoCase(entry->key, key))
            return Deliver(Unquote(entry->value), capacity);
    }
    // The default is trimmed and cut exactly like a found value.
    return Deliver(Trim(defaultValue), capacity);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path,
                              std::size_t capacity) {
    const auto content = ReadWholeFile(path);
    // An unreadable or oversized file behaves as if the key were missing, so the default is
    // returned.
    if (!content || content->size() > kMaxProfileFileSize)
        return Deliver(Trim(defaultValue), capacity);
    return ReadProfileStringFromText(*content, section, key, defaultValue, capacity);
}

std::string WriteProfileStringToText(const std::string& text, const std::string& section,
                                     const std::string& key, const std::string& value) {
    // The value is written as given, without quotes, so blanks at its ends would be trimmed by the
    // next read.
    const std::string newLine = key + "=" + value;
    const std::vector<Line> lines = SplitLines(text);

    bool inSection = false;
    std::optional<std::size_t> insertAt; // after the section's last non-blank line
    for (const Line& line : lines) {
        const std::string_view lineText = LineText(text, line);
        if (const auto name = SectionName(lineText)) {
            if (inSection)
                break;
            inSection = EqualNoCase(*name, section);
            // insertAt starts just after the header, so a section without keys gets the new line
            // right under it.
            if (inSection)
                insertAt = line.next;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = ParseKeyLine(lineText); entry && EqualNoCase(entry->key, key))
            return text.substr(0, line.begin) + newLine + text.substr(line.end);
        // Blank lines at the end of the section are passed over, so the new key lands after the
        // last key and not after those blank lines.
        if (!Trim(lineText).empty())
            insertAt = line.next;
    }

    // A file whose last line has no line break gets one before new lines.
    const bool endsOpen = !text.empty() && text.back() != '\n';
    if (insertAt) {
        std::string before = text.substr(0, *insertAt);
        // Inserting at the very end of a file without a final break needs one first, or the new
        // line would be joined to the last one.
        if (*insertAt == text.size() && endsOpen)
            before += "\r\n";
        return before + newLine + "\r\n" + text.substr(*insertAt);
    }
    std::string result = text;
    if (endsOpen)
        result += "\r\n";
    // With no matching section, a new one is appended with CRLF breaks; text "x" becomes
    // "x\r\n[S]\r\nk=v\r\n".
    return result + "[" + section + "]\r\n" + newLine + "\r\n";
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    std::error_code error;
    // A link planted in a shared program directory could point at a file
    // only this user may read; rewritten, its content would land in a file
    // everybody reads. A linked file is read, never rewritten.
    if (std::filesystem::is_symlink(path, error))
        return false;
    std::string content;
    // A missing file starts from empty text, so the write creates it holding one section; an error
    // while checking counts as missing.
    if (std::filesystem::exists(path, error)) {
        const auto existing = ReadWholeFile(path);
        if (!existing || existing->size() > kMaxProfileFileSize)
            return false; // never rewrite what could not be read whole
        content = *existing;
    }
    const std::string updated = WriteProfileStringToText(content, section, key, value);

    // ReplaceFileContent decides whether the new content reaches the disk, and its result is
    // passed on.
    return ReplaceFileContent(path, updated);
}

} // namespace tavrinel
