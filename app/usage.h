#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrinel {

// What the program prints instead of running when "--help" or "--version" is
// the whole command line; nothing for every other command line (which is the
// interactive tool or an unattended run).
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

// The usage for line engineers: the switches, exit codes, files, the program
// directory and the COM port mapping.
std::string UsageText();

// "Tavrinel-Ostra Version 1.0 Rev0"
std::string VersionLine();

} // namespace tavrinel
