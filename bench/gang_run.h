#pragma once

#include "config/startup_config.h"

#include <string>

namespace tavrinel {

// What the parent process reads of one gang: the last line it prints.
struct GangFigures {
    int lines = 0;
    double programMs = 0;      // Program all: from the click until every line ended
    double verifyMs = 0;       // Verify all, likewise
    double cpuPerLineMs = 0;   // of a line's thread, over both runs
    long memoryPerLineKiB = 0; // the process's peak over its size before the lines
    int repaints = 0;          // of the window and its tiles, over both runs
    int watchedTicks = 0;      // of the watched line's monitor, over both runs
    bool succeeded = false;    // every line ended both runs with "Success"

    std::string line() const;
    static bool read(const std::string& line, GangFigures& figures);
};

// Runs a gang of `lines` boxes in this process, as the gang window runs
// them, and prints what it measured, ending with GangFigures::line().
// 0 when every line ended both runs with "Success".
int RunGang(int lines, LinkTiming timing, const std::string& boxsim);

} // namespace tavrinel
