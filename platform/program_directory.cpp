#include "platform/program_directory.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#ifndef TAVRINEL_INSTALLED_BINDIR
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
    if (!location.home.empty())
        return location.home;
    if (location.executableDirectory.empty())
        return location.workingDirectory;
    const bool installed =
        SameDirectory(location.executableDirectory, location.installedBinDirectory) ||
        (!location.executableDirectoryWritable && location.stateDirectoryExists);
    return installed ? location.stateDirectory : location.executableDirectory;
}

std::string ProgramDirectory() {
    ProgramLocation location;
    if (const char* home = std::getenv("TAVRINEL_HOME"); home && *home)
        location.home = home;
    std::error_code error;
    location.workingDirectory = fs::current_path(error).string();
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        location.executableDirectory = executable.parent_path().string();
    location.installedBinDirectory = InstalledBinDirectory();
    location.stateDirectory = InstalledStateDirectory();
    location.executableDirectoryWritable = location.executableDirectory.empty() ||
                                           access(location.executableDirectory.c_str(), W_OK) == 0;
    location.stateDirectoryExists = fs::is_directory(location.stateDirectory, error);
    return ProgramDirectoryFor(location);
}

std::string ExistingOrInstalledCopy(const std::string& file, const std::string& dataDirectory) {
    std::error_code error;
    if (fs::exists(file, error))
        return file;
    const fs::path installed = fs::path(dataDirectory) / fs::path(file).filename();
    return fs::exists(installed, error) ? installed.string() : file;
}

std::string InDirectory(const std::string& directory, const std::string& fileName) {
    if (directory.empty())
        return fileName;
    const char last = directory.back();
    return (last == '/' || last == '\\') ? directory + fileName : directory + "/" + fileName;
}

} // namespace tavrinel
