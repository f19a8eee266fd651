#include "runrecords/export_command.h"

#include "config/version.h"
#include "runrecords/run_archive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>

namespace tavrinel::runrecords {

namespace {
constexpr const char* kExportSwitch = "--export-runs";

// A date, or a date and time, in UTC, that the calendar has: no month 13, no
// 30 February, no hour 25.
std::optional<std::string> UtcText(std::string text) {
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form))
        return std::nullopt;
    const auto number = [&parts](int part) {
        return static_cast<unsigned>(std::stoi(parts[part].str()));
    };
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(number(1))),
                                          std::chrono::month(number(2)),
                                          std::chrono::day(number(3))};
    if (!day.ok())
        return std::nullopt;
    if (parts[4].matched &&
        (number(4) > 23 || number(5) > 59 || (parts[6].matched && number(6) > 59)))
        return std::nullopt;
    std::replace(text.begin(), text.end(), ' ', 'T');
    return text;
}
} // namespace

std::optional<std::variant<ExportRequest, std::string>>
ReadExportRequest(const std::vector<std::string>& arguments) {
    // The command wherever the switch stands: the arguments beside it are its
    // options or mistakes, never an unattended run.
    if (std::find(arguments.begin(), arguments.end(), kExportSwitch) == arguments.end())
        return std::nullopt;
    ExportRequest request;
    bool sinceGiven = false;
    bool formatGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == kExportSwitch)
            continue;
        if (option != "--since" && option != "--format")
            return "unknown argument " + option +
                   "; usage: --export-runs [--since DATE] [--format csv|jsonl]";
        bool& given = option == "--since" ? sinceGiven : formatGiven;
        if (given)
            return option + " given twice";
        given = true;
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
    errno = 0;
    WriteRuns(read.runs, request.format, out);
    out.flush();
    if (!out) {
        // A full disk, a closed pipe or /dev/full: the runs did not arrive.
        const int error = errno;
        errors << kProgramName << ": --export-runs: cannot write the runs"
               << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
               << std::endl;
        return 1;
    }
    return 0;
}

} // namespace tavrinel::runrecords
