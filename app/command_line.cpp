#include "app/command_line.h"

#include <algorithm>

namespace tavrinel {

CommandArgument GetCommandArgument(const std::string& commandLine, char letter) {
    CommandArgument argument;
    bool insideQuotes = false;
    const std::size_t n = commandLine.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool startsSwitch = commandLine[i] == '/' && commandLine[i + 1] == letter &&
                                  (i == 0 || commandLine[i - 1] == ' ');
        if (!startsSwitch)
            continue;
        if (i + 2 >= n || commandLine[i + 2] != ':') {
            argument.message = "Wrong input syntax";
            argument.error = kWrongInputSyntax;
            continue;
        }
        for (std::size_t j = i + 3; j < n; ++j) {
            const char c = commandLine[j];
            if (c == '"')
                insideQuotes = !insideQuotes;
            else if (c == ' ' && !insideQuotes)
                break;
            else
                argument.value += c;
        }
    }
    if (insideQuotes) {
        argument.message = "Wrong use of \"";
        argument.error = kUnbalancedQuote;
    }
    return argument;
}

bool ParseCommandLine(const std::string& commandLine, CommandLineValues& values) {
    if (commandLine.empty())
        return false;
    auto take = [&](char letter, std::string& target) {
        CommandArgument argument = GetCommandArgument(commandLine, letter);
        target = std::move(argument.value);
        if (argument.error != 0) {
            values.error = argument.error;
            values.message = std::move(argument.message);
        }
    };
    take('p', values.p);
    take('c', values.c);
    take('v', values.v);

    std::string lower = commandLine;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower.find(" /noverify") != std::string::npos)
        values.noVerify = true;
    return true;
}

// "0" skips the check; anything else, an empty or missing v value included,
// keeps it: an unattended run must not program a file it was not asked to trust.
bool CompatibilityCheckRequested(const std::string& vValue) {
    return vValue.empty() || vValue.front() != '0';
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        const bool lostItsQuotes =
            argument.find(' ') != std::string::npos && argument.find('"') == std::string::npos;
        if (!lostItsQuotes) {
            line += argument;
        } else if (argument.size() >= 3 && argument[0] == '/' && argument[2] == ':') {
            line += argument.substr(0, 3) + "\"" + argument.substr(3) + "\"";
        } else {
            line += "\"" + argument + "\"";
        }
    }
    return line;
}

} // namespace tavrinel
