#pragma once

#include <string>
#include <vector>

namespace tavrinel {

// The directory that holds Version.ini, Settings.ini, result.txt, the lot
// files and the help file: the directory named by the environment variable
// TAVRINEL_HOME when that is set (tests and stations that want their own);
// for the installed program, which cannot write beside /usr/bin, the shared
// state directory /var/lib/tavrinel-ostra; otherwise the directory of the
// executable, as in a build tree.
std::string ProgramDirectory();

// What the program directory is chosen from.
struct ProgramLocation {
    std::string home;                // TAVRINEL_HOME; "" when not set
    std::string executableDirectory; // "" when unknown
    std::string workingDirectory;
    std::string installedBinDirectory; // where the package puts the program
    std::string stateDirectory;        // the installed program's program directory
    bool executableDirectoryWritable = true;
    bool stateDirectoryExists = false;
};

// The rule of ProgramDirectory(). The program counts as installed when it
// runs from the package's bin directory, or from a directory it may not
// write while the state directory exists.
std::string ProgramDirectoryFor(const ProgramLocation& location);

// The package's places, as the build was configured.
std::string InstalledBinDirectory();   // /usr/bin
std::string InstalledDataDirectory();  // /usr/share/tavrinel-ostra
std::string InstalledStateDirectory(); // /var/lib/tavrinel-ostra

// The directory of the running program; "" when it cannot be told.
std::string ExecutableDirectory();

// Where a data file of the tool (the help) is looked for, in this order: the
// program directory (a station's own copy), the directory of the executable
// (a build tree keeps its data there) and the package's data directory (the
// installed program's); each directory once, the unknown ones left out.
std::vector<std::string> DataFilePlaces(const std::string& programDirectory,
                                        const std::string& executableDirectory,
                                        const std::string& dataDirectory);
// `fileName` in the first of `places` that holds it; "" when none does.
std::string FindInPlaces(const std::string& fileName, const std::vector<std::string>& places);

// `directory` joined with a file name.
std::string InDirectory(const std::string& directory, const std::string& fileName);

} // namespace tavrinel
