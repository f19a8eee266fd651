#pragma once

#include "platform/serial_port.h"

#include <array>
#include <cstdint>
#include <string>

namespace tavrinel {

// In the program's current working directory.
inline constexpr const char* kVerifyErrorLogName = "VerifyErrorLog.txt";

// The record the verification gave up on, as far as it got.
struct VerifyErrorEntry {
    int address = 0;
    int type = 0;
    std::array<std::uint8_t, 3> expected{}; // d1..d3 as last read from the file
    Bytes answer;                           // the last answer of the box
};

// Upper-case hexadecimal without leading zeros: 5, 3C8, FF.
std::string HexText(unsigned value);

// The entry's lines, each ended with CR LF. A data line whose answer byte is
// missing is left out.
std::string VerifyErrorLogText(const VerifyErrorEntry& entry);

// Replaces the log at `path` by the entry. Failures are ignored: the log is
// an aid for the operator, the run has failed either way.
void WriteVerifyErrorLog(const std::string& path, const VerifyErrorEntry& entry);

} // namespace tavrinel
