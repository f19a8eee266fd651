#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrinel {

// The command line of an unattended run: /p:<parameter file> /c:<COM number>
// /v:<0 = no compatibility check> and " /noverify".
//
// A switch is "/" + its letter (case-sensitive) + ":" and counts where the
// command line starts or right after a blank, so the slashes inside a Linux
// path (/data/params/x.rvd holds "/p" and "/x") are never taken for switches.
// Its value runs to the next blank outside double quotes; quotes only group
// blanks and are not copied. A switch given more than once gets all its
// values joined in order, and the scan also looks inside values already read.

inline constexpr std::int16_t kWrongInputSyntax = 1001; // switch letter without ":"
inline constexpr std::int16_t kUnbalancedQuote = 1002;  // a value with an odd number of quotes

// A controller writes a few hundred characters; a longer line is no command
// line ("Wrong input syntax") and is read no further. The reading takes time
// and memory in proportion to the line.
inline constexpr std::size_t kCommandLineLimit = std::size_t{32} * 1024;

struct CommandArgument {
    std::string value;
    std::int16_t error = 0; // 0, kWrongInputSyntax or kUnbalancedQuote (the last one found)
    std::string message;    // the last message for that error
};

// The value of switch `letter` in `commandLine`.
CommandArgument GetCommandArgument(const std::string& commandLine, char letter);

struct CommandLineValues {
    std::string p;
    std::string c;
    std::string v;
    bool noVerify = false; // " /noverify" in any letter case
    std::int16_t error = 0;
    std::string message; // the text of the last error found
};

// Reads p, c and v in this order, then " /noverify". Nothing when the
// command line is empty (the interactive tool); only the error for a line
// over kCommandLineLimit.
bool ParseCommandLine(const std::string& commandLine, CommandLineValues& values);

// False exactly when the v value starts with "0".
bool CompatibilityCheckRequested(const std::string& vValue);

// An unattended run as its command line asks for it.
struct UnattendedRequest {
    std::string parameterFile;      // /p:
    std::string interface;          // /c:, the COM number as given
    bool checkCompatibility = true; // /v: does not start with "0"
    bool noVerify = false;          // " /noverify"
};

// A command line that names no run: the run ends at once with `message`.
struct CommandLineError {
    std::int16_t code = 0; // kWrongInputSyntax or kUnbalancedQuote
    std::string message;
};

using CommandLineRequest = std::variant<UnattendedRequest, CommandLineError>;

// The command line read once; nothing for an empty one (the interactive tool).
[[nodiscard]] std::optional<CommandLineRequest> ReadCommandLine(const std::string& commandLine);

// The command line as the program receives it: the arguments after the
// program name joined with single blanks. An argument with a blank and no
// double quote lost its quotes to the shell; they are put back as typed:
// /p:/data/unit 7.rvd becomes /p:"/data/unit 7.rvd", other text is quoted whole.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

} // namespace tavrinel
