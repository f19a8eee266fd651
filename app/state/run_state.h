#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrinel {

inline constexpr const char* kNoFileName = "Noname";

// The shell's run-state, owned by the main window for the whole run and
// shared with the subsystems that read or set it.
struct RunState {
    int comPort = 1;                                // 1..15
    int option = 1;                                 // 1 Program, 2 Verify
    std::string currentParameterFile = kNoFileName; // path of the file last loaded
    std::string loginName;                          // at most 24 characters
    std::array<std::string, 4> recentFiles;         // most recent first; "" = free
    std::string lastMessage;                        // result text of the unattended run

    // The command line of an unattended run.
    std::string commandLine;
    std::string pValue;
    std::string cValue;
    std::string vValue;
    std::int16_t commandLineError = 0; // 1001 switch without ":", 1002 unbalanced quote
    // A lot's record line could not be written: the unattended run fails.
    bool recordNotWritten = false;

    bool passwordFileHandled = false;
};

} // namespace tavrinel
