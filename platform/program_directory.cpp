/*
 * Decides where the program keeps its files and where it looks for data files. ProgramDirectory
 * gathers environment, process and file-system facts into a ProgramLocation, and
 * ProgramDirectoryFor makes the choice from those facts alone, so it can also run on facts built
 * by hand. DataFilePlaces and FindInPlaces then build and search an ordered list of directories.
 */
#include "platform/program_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#ifndef TAVRINEL_INSTALLED_BINDIR
// The build may define these paths; these values apply only when it does not.
#define TAVRINEL_INSTALLED_BINDIR "/usr/bin"
#endif
#ifndef TAVRINEL_INSTALLED_DATADIR
#define TAVRINEL_INSTALLED_DATADIR "/usr/share/tavrinel-ostra"
#endif
#ifndef TAVRINEL_INSTALLED_STATEDIR
#define TAVRINEL_INSTALLED_STATEDIR "/var/lib/tavrinel-ostra"
#endif

namespace tavrinel {

namespace {

namespace fs = std::filesystem;

// Compares by identity on disk, so two spellings of one directory match; an empty name or a path
// that does not exist never matches.
bool SameDirectory(const std::string& a, const std::string& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

} // namespace

std::string InstalledBinDirectory() {
    return TAVRINEL_INSTALLED_BINDIR;
}

std::string InstalledDataDirectory() {
    return TAVRINEL_INSTALLED_DATADIR;
}

std::string InstalledStateDirectory() {
    return TAVRINEL_INSTALLED_STATEDIR;
}

std::string ProgramDirectoryFor(const ProgramLocation& location) {
    // Precedence: TAVRINEL_HOME first, then the working directory when the executable's place is
    // unknown, then the installed rule.
    if (!location.home.empty())
        return location.home;
    if (location.executableDirectory.empty())
        return location.workingDirectory;
    const bool installed =
        SameDirectory(location.executableDirectory, location.installedBinDirectory) ||
        (!location.executableDirectoryWritable && location.stateDirectoryExists);
    return installed ? location.stateDirectory : location.executableDirectory;
}

std::string ExecutableDirectory() {
    std::error_code error;
    // /proc/self/exe links to the running binary, and its parent is the directory; on failure the
    // result is "".
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string ProgramDirectory() {
    ProgramLocation location;
    if (const char* home = std::getenv("TAVRINEL_HOME"); home && *home)
        location.home = home;
    std::error_code error;
    location.workingDirectory = fs::current_path(error).string();
    location.executableDirectory = ExecutableDirectory();
    location.installedBinDirectory = InstalledBinDirectory();
    location.stateDirectory = InstalledStateDirectory();
    // An unknown executable directory counts as writable, though ProgramDirectoryFor then picks
    // the working directory before this flag matters.
    location.executableDirectoryWritable = location.executableDirectory.empty() ||
                                           access(location.executableDirectory.c_str(), W_OK) == 0;
    // An error while checking the state directory counts as the directory not existing.
    location.stateDirectoryExists = fs::is_directory(location.stateDirectory, error);
    return ProgramDirectoryFor(location);
}

std::vector<std::string> DataFilePlaces(const std::string& programDirectory,
                                        const std::string& executableDirectory,
                                        const std::string& dataDirectory) {
    std::vector<std::string> places;
    for (const std::string& place : {programDirectory, executableDirectory, dataDirectory}) {
        // A place is dropped when an earlier one has the same text or is the same directory on
        // disk, so a build tree that is also the program directory appears once.
        const bool known = std::any_of(places.begin(), places.end(), [&](const std::string& seen) {
            return seen == place || SameDirectory(seen, place);
        });
        if (!place.empty() && !known)
            places.push_back(place);
    }
    return places;
}

std::string FindInPlaces(const std::string& fileName, const std::vector<std::string>& places) {
    std::error_code error;
    for (const std::string& place : places) {
        const std::string file = InDirectory(place, fileName);
        // Only regular files count; a directory with the file's name is passed over.
        if (fs::is_regular_file(file, error))
            return file;
    }
    return {};
}

std::string InDirectory(const std::string& directory, const std::string& fileName) {
    if (directory.empty())
        return fileName;
    const char last = directory.back();
    // A trailing slash or backslash serves as the separator, so "dir/" with "help" gives
    // "dir/help", and "dir" with "help" gets the slash added.
    return (last == '/' || last == '\\') ? directory + fileName : directory + "/" + fileName;
}

} // namespace tavrinel
