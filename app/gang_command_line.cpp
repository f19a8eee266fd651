/*
 * Turns an unattended gang's command line into one request shared by all lines plus the list of
 * lines, gives each line its own copy of that request, and folds the lines' exit codes into one.
 * ReadGangCommandLine parses once with the single run's parser and splits the /c: value into
 * lines. After that, lineRequest is called once per index of interfaces.
 */
#include "app/gang_command_line.h"

#include "app/presenter/run_presenter.h"

#include <algorithm>

namespace tavrinel {

namespace {

// "1,2,3" as its values; an empty piece names no line, a line named twice
// runs once.
std::vector<std::string> LinesOf(const std::string& cValue) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Using <= also reads the piece after the last comma. For "1,,2,1" the pieces are "1", "",
    // "2", "1" and the lines are {"1","2"}. For "" the one empty piece is skipped and the loop
    // ends with start at 1.
    while (start <= cValue.size()) {
        // find gives npos for the last piece, so clamping to size makes that piece end at the
        // string's end.
        const std::size_t comma = std::min(cValue.find(',', start), cValue.size());
        std::string piece = cValue.substr(start, comma - start);
        if (!piece.empty() && std::find(lines.begin(), lines.end(), piece) == lines.end())
            lines.push_back(std::move(piece));
        start = comma + 1;
    }
    // With no line named, the gang still has one line, and it runs like a single run without /c:.
    if (lines.empty())
        lines.emplace_back(); // "No interface selected"
    return lines;
}

} // namespace

CommandLineRequest GangRequest::lineRequest(std::size_t index) const {
    CommandLineRequest request = each;
    // An error request is copied unchanged; only an unattended run gets the line's interface. at()
    // throws for an index past the last line.
    if (auto* run = std::get_if<UnattendedRequest>(&request))
        run->interface = interfaces.at(index);
    return request;
}

std::optional<GangRequest> ReadGangCommandLine(const std::string& commandLine) {
    CommandLineValues values;
    if (!ParseCommandLine(commandLine, values))
        return std::nullopt;
    GangRequest gang;
    gang.interfaces = LinesOf(values.c);
    // A positive error becomes the request of every line, so each line ends with the same error.
    if (values.error > 0)
        gang.each = CommandLineError{values.error, std::move(values.message)};
    else
        gang.each = UnattendedRequest{std::move(values.p), "",
                                      CompatibilityCheckRequested(values.v), values.noVerify};
    return gang;
}

std::string GangLinePrefix(const std::string& interface) {
    return interface.empty() ? std::string() : "COM" + interface + ": ";
}

int GangExitCode(const std::vector<int>& lineExitCodes) {
    // An empty list counts as a failure: no line, no success.
    const bool allDone =
        !lineExitCodes.empty() && std::all_of(lineExitCodes.begin(), lineExitCodes.end(),
                                              [](int code) { return code == kExitSuccess; });
    return allDone ? kExitSuccess : kExitFailure;
}

} // namespace tavrinel
