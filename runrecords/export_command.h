#pragma once

#include "runrecords/run_export.h"

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tavrinel::runrecords {

// tavrinel-ostra --export-runs [--since DATE] [--format csv|jsonl]
struct ExportRequest {
    std::string sinceUtc; // "2026-12-01" or "2026-12-01T06:00[:00]"; "" for every run
    ExportFormat format = ExportFormat::Csv;
};

// Nothing when the command line is no export; the request, or why it is
// not one ("--format: csv or jsonl, not xml"). The command is there when
// "--export-runs" stands anywhere among the arguments; its options may come
// in any order, and anything else beside them is a mistake.
std::optional<std::variant<ExportRequest, std::string>>
ReadExportRequest(const std::vector<std::string>& arguments);

// Writes the runs of the program directory's archive to `out`, oldest
// first; 0, or 1 with a line on `errors` when the archive cannot be read
// to its end (nothing is written then; a damaged one stays where it is) or
// `out` did not take every byte. A
// program directory without an archive has no runs.
int ExportRuns(const ExportRequest& request, const std::string& programDirectory, std::ostream& out,
               std::ostream& errors);

} // namespace tavrinel::runrecords
