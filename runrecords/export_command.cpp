#include "runrecords/export_command.h"

#include "config/version.h"
#include "runrecords/run_archive.h"

#include <algorithm>
#include <regex>

namespace tavrinel::runrecords {

namespace {
constexpr const char* kExportSwitch = "--export-runs";

// A date, or a date and time, in UTC.
std::optional<std::string> UtcText(std::string text) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2})?)?)");
    if (!std::regex_match(text, form))
        return std::nullopt;
    std::replace(text.begin(), text.end(), ' ', 'T');
    return text;
}
} // namespace

std::optional<std::variant<ExportRequest, std::string>>
ReadExportRequest(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != kExportSwitch)
        return std::nullopt;
    ExportRequest request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option != "--since" && option != "--format")
            return std::string("unknown option ") + option +
                   "; usage: --export-runs [--since DATE] [--format csv|jsonl]";
        if (i + 1 == arguments.size())
            return option + " needs a value";
        const std::string& value = arguments[++i];
        if (option == "--format") {
            const auto format = ExportFormatNamed(value);
            if (!format)
                return "--format: csv or jsonl, not " + value;
            request.format = *format;
        } else {
            const auto since = UtcText(value);
            if (!since)
                return "--since: a date in UTC, 2026-12-01 or 2026-12-01T06:00, not " + value;
            request.sinceUtc = *since;
        }
    }
    return request;
}

int ExportRuns(const ExportRequest& request, const std::string& programDirectory, std::ostream& out,
               std::ostream& errors) {
    // Read-only: the export writes nothing into the archive, works for a
    // user who may only read it, and leaves a damaged one to the station.
    RunArchive archive(ArchivePath(programDirectory), RunArchive::ReadOnly{});
    RunFilter filter;
    filter.sinceUtc = request.sinceUtc;
    RunArchive::RunsRead read = archive.runs(filter);
    if (!read.complete()) {
        errors << kProgramName << ": " << read.error << std::endl;
        return 1;
    }
    std::reverse(read.runs.begin(), read.runs.end());
    WriteRuns(read.runs, request.format, out);
    out.flush();
    return 0;
}

} // namespace tavrinel::runrecords
