#pragma once

#include "sim/box_model.h"
#include "sim/fault_plan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel::sim {

// The command line of tavrinel-boxsim.
struct BoxsimOptions {
    BoxConfig box;
    FaultSettings faults;
    std::string eepromFile;   // raw image loaded at address 0
    std::string dumpFile;     // EEPROM written here on exit
    std::string frameLogFile; // "-": standard error
    std::string linkPath;     // stable symbolic link to the device
    std::optional<std::uint32_t> serialNumber;
    std::optional<std::uint16_t> orderNumber;
    std::optional<std::array<std::uint8_t, 5>> testValues;
    int latencyMs = 0; // how long the box takes to answer
    // Every byte takes its character time at 9600 baud, the box its time per
    // EEPROM byte written; latencyMs comes on top.
    bool lineModel = false;
    int eepromWriteMs = 2;
    bool readStdin = true;
    bool help = false;
    bool version = false;
};

// False with a message naming the option in `error` when the command line is
// wrong. The values given are checked here, files are not opened.
bool ParseBoxsimOptions(int argc, char* argv[], BoxsimOptions& options, std::string& error);

std::string BoxsimUsage(const std::string& programName);

} // namespace tavrinel::sim
