#pragma once

#include "records/run_record.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace tavrinel::runrecords {

enum class ExportFormat { Csv, JsonLines };

// "csv" or "jsonl"; nothing for anything else.
std::optional<ExportFormat> ExportFormatNamed(const std::string& name);

// Both write valid UTF-8: a byte of an older record that is not UTF-8 shows
// as "\xFC" (see ValidUtf8).
//
// The runs with one header line of the column names, comma-separated, fields
// quoted where they hold a comma, a quote or a line break (RFC 4180, CR LF).
// A text that a spreadsheet would evaluate (it begins with "=", "+", "-",
// "@", a tab or a carriage return) gets a leading apostrophe; numbers stay
// numbers.
void WriteCsv(std::span<const RunRecord> runs, std::ostream& out);
// One JSON object per run and line, keyed by the column names; numbers and
// flags as JSON numbers and booleans, an empty optional number as null;
// texts exactly as recorded.
void WriteJsonLines(std::span<const RunRecord> runs, std::ostream& out);

void WriteRuns(std::span<const RunRecord> runs, ExportFormat format, std::ostream& out);

} // namespace tavrinel::runrecords
