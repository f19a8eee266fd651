#pragma once

#include <string>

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

// `file` when it exists; otherwise the copy of the same name in
// `dataDirectory` when that exists (the help file of the installed program
// lives there, not in its program directory); otherwise `file`.
std::string ExistingOrInstalledCopy(const std::string& file,
                                    const std::string& dataDirectory = InstalledDataDirectory());

// `directory` joined with a file name.
std::string InDirectory(const std::string& directory, const std::string& fileName);

} // namespace tavrinel
