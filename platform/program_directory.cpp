#include "platform/program_directory.h"

#include <cstdlib>
#include <filesystem>

namespace tavrinel {

std::string ProgramDirectory() {
    if (const char* home = std::getenv("TAVRINEL_HOME"); home && *home)
        return home;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error).string();
    return executable.parent_path().string();
}

std::string InDirectory(const std::string& directory, const std::string& fileName) {
    if (directory.empty())
        return fileName;
    const char last = directory.back();
    return (last == '/' || last == '\\') ? directory + fileName : directory + "/" + fileName;
}

} // namespace tavrinel
