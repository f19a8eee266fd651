#include "app/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavrinel {

namespace {

// The command line read once: its text without the double quotes, and for
// every position the quote parity before it and where the quote-free text
// stands, so each value is cut out in one step however often the scan
// reads the same stretch again.
class QuoteMap {
public:
    explicit QuoteMap(const std::string& line)
        : m_line(line)
        , m_parity(line.size() + 1, 0)
        , m_unquoted(line.size() + 1, 0)
        , m_nextEnd{std::vector<std::size_t>(line.size() + 1, line.size()),
                    std::vector<std::size_t>(line.size() + 1, line.size())} {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool quote = line[i] == '"';
            m_parity[i + 1] = m_parity[i] ^ (quote ? 1 : 0);
            m_unquoted[i + 1] = m_unquoted[i] + (quote ? 0 : 1);
            if (!quote)
                m_text += line[i];
        }
        for (std::size_t i = line.size(); i-- > 0;) {
            for (auto& nextEnd : m_nextEnd)
                nextEnd[i] = nextEnd[i + 1];
            if (line[i] == ' ')
                m_nextEnd[m_parity[i]][i] = i;
        }
    }

    // Reads a value from `from` with the quote state `insideQuotes`: up to the
    // next blank outside quotes, quotes dropped. Leaves the state as it is
    // after the last character read.
    std::string_view read(std::size_t from, bool& insideQuotes) const {
        // A blank at i is outside quotes when the parity between `from` and i
        // leaves the state false.
        const int endParity = m_parity[from] ^ (insideQuotes ? 1 : 0);
        const std::size_t end = m_nextEnd[endParity][from];
        if (end == m_line.size())
            insideQuotes = (m_parity[from] ^ m_parity[end] ^ (insideQuotes ? 1 : 0)) != 0;
        else
            insideQuotes = false;
        return std::string_view(m_text).substr(m_unquoted[from],
                                               m_unquoted[end] - m_unquoted[from]);
    }

private:
    const std::string& m_line;
    std::string m_text;
    std::vector<int> m_parity;
    std::vector<std::size_t> m_unquoted;
    std::vector<std::size_t> m_nextEnd[2]; // first blank at or after i with that parity
};

CommandArgument WrongInputSyntax(CommandArgument argument) {
    argument.message = "Wrong input syntax";
    argument.error = kWrongInputSyntax;
    return argument;
}

} // namespace

CommandArgument GetCommandArgument(const std::string& commandLine, char letter) {
    CommandArgument argument;
    bool insideQuotes = false;
    const std::size_t n = commandLine.size();
    const QuoteMap quotes(commandLine);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool startsSwitch = commandLine[i] == '/' && commandLine[i + 1] == letter &&
                                  (i == 0 || commandLine[i - 1] == ' ');
        if (!startsSwitch)
            continue;
        if (i + 2 >= n || commandLine[i + 2] != ':') {
            argument = WrongInputSyntax(std::move(argument));
            continue;
        }
        // A switch inside a value already read reads that text again, so a
        // value can outgrow the line; past the line limit it is no value.
        const std::string_view value = quotes.read(i + 3, insideQuotes);
        if (argument.value.size() + value.size() > kCommandLineLimit) {
            argument.value.clear();
            return WrongInputSyntax(std::move(argument));
        }
        argument.value += value;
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
    if (commandLine.size() > kCommandLineLimit) {
        values.error = kWrongInputSyntax;
        values.message = "Wrong input syntax";
        return true;
    }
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

std::optional<CommandLineRequest> ReadCommandLine(const std::string& commandLine) {
    CommandLineValues values;
    if (!ParseCommandLine(commandLine, values))
        return std::nullopt;
    if (values.error > 0)
        return CommandLineError{values.error, std::move(values.message)};
    return UnattendedRequest{std::move(values.p), std::move(values.c),
                             CompatibilityCheckRequested(values.v), values.noVerify};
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
