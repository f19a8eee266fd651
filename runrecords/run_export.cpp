/*
 * Turns run records into CSV or JSON Lines text on a stream. Both writers walk RunColumns() for
 * every run, so the header, the field order and the JSON keys all follow the column table. Each
 * column's get yields a ColumnValue, which CsvField or JsonValue turns into text, and every text
 * passes through ValidUtf8 first. WriteRuns picks the writer: any format other than Csv goes to
 * JSON Lines.
 */
#include "runrecords/run_export.h"

#include "records/record_text.h"
#include "runrecords/run_columns.h"

#include <cstdio>
#include <string_view>

namespace tavrinel::runrecords {

namespace {

// A spreadsheet takes a cell that begins with one of these for a formula and
// runs it ("=cmd|' -C calc'!A0" in a file name).
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// The apostrophe is added before the check for quoting, so a text that starts with a carriage
// return is both prefixed and quoted.
std::string CsvText(const std::string& raw) {
    std::string text = ValidUtf8(raw);
    // The usual neutralisation: a leading apostrophe makes the cell plain
    // text.
    if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos)
        text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // For the text a"b,c the field is "a""b,c": each quote is doubled and the whole field is
    // wrapped in quotes.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvField(const ColumnValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number); // a number stays one, its sign too
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    const auto* text = std::get_if<std::string>(&value);
    // An empty value (NULL) gives an empty field, the same as an empty text.
    return text ? CsvText(*text) : std::string();
}

std::string JsonString(const std::string& raw) {
    std::string json = "\"";
    for (const char c : ValidUtf8(raw)) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                json += escaped;
            } else {
                json += c;
            }
        }
    }
    return json + '"';
}

std::string JsonValue(const ColumnValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(&value))
        return JsonString(*text);
    // Only the empty value is left here.
    return "null";
}

} // namespace

std::optional<ExportFormat> ExportFormatNamed(const std::string& name) {
    if (name == "csv")
        return ExportFormat::Csv;
    if (name == "jsonl")
        return ExportFormat::JsonLines;
    return std::nullopt;
}

void WriteCsv(std::span<const RunRecord> runs, std::ostream& out) {
    std::string line;
    // The header holds the bare column names, comma-joined, without the quoting that fields get.
    for (const RunColumn& column : RunColumns())
        line += (line.empty() ? "" : ",") + std::string(column.name);
    out << line << "\r\n";
    for (const RunRecord& run : runs) {
        line.clear();
        bool first = true;
        for (const RunColumn& column : RunColumns()) {
            if (!first)
                line += ',';
            first = false;
            line += CsvField(column.get(run));
        }
        out << line << "\r\n";
    }
}

void WriteJsonLines(std::span<const RunRecord> runs, std::ostream& out) {
    std::string line;
    for (const RunRecord& run : runs) {
        line = "{";
        bool first = true;
        for (const RunColumn& column : RunColumns()) {
            if (!first)
                line += ',';
            first = false;
            // Each key is the column name, run through the same string escaping as the text
            // values.
            line += JsonString(column.name) + ':' + JsonValue(column.get(run));
        }
        out << line << "}\n";
    }
}

void WriteRuns(std::span<const RunRecord> runs, ExportFormat format, std::ostream& out) {
    if (format == ExportFormat::Csv)
        WriteCsv(runs, out);
    else
        WriteJsonLines(runs, out);
}

} // namespace tavrinel::runrecords
