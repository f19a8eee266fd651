#pragma once

#include "app/command_line.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrinel {

// The command line of an unattended gang, "--gang" followed by the switches
// of the single run, whose /c: names every line, apart by commas:
// --gang /p:FILE /c:1,2,3 [/v:0] [/noverify]. Every line runs what the
// single run with its own /c: value would run.
struct GangRequest {
    // The /c: value of each line as the single run reads it, each once, in
    // the order given; one empty value when /c: names none.
    std::vector<std::string> interfaces;
    // The run of each line with its interface left empty, or the command
    // line's error, which every line ends with.
    CommandLineRequest each;

    // The run of the line at `index`.
    [[nodiscard]] CommandLineRequest lineRequest(std::size_t index) const;
};

// The gang's switches after "--gang"; nothing for none (the gang window).
[[nodiscard]] std::optional<GangRequest> ReadGangCommandLine(const std::string& commandLine);

// What goes in front of a line's result line: "COM2: "; nothing for a line
// that names no port.
[[nodiscard]] std::string GangLinePrefix(const std::string& interface);

// 0 when every line ended with exit code 0, 100 otherwise.
[[nodiscard]] int GangExitCode(const std::vector<int>& lineExitCodes);

} // namespace tavrinel
