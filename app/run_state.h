#pragma once

#include <array>
#include <string>

namespace tavrinel {

inline constexpr const char* kNoFileName = "Noname";

// The two options of the Options menu.
enum class RunOption { Program = 1, Verify = 2 };

// The shell's run-state, owned by the station for the whole run and shared
// with the parts that read or set it.
struct RunState {
    int comPort = 1; // 1..15
    RunOption option = RunOption::Program;
    std::string currentParameterFile = kNoFileName; // path of the file last loaded
    std::string loginName;                          // at most 24 characters
    std::array<std::string, 4> recentFiles;         // most recent first; "" = free
    bool unattended = false;                        // started with a command line
    bool passwordFileHandled = false;
};

} // namespace tavrinel
