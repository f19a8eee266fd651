#pragma once

#include "platform/serial_port.h"
#include "sim/box_model.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrinel::sim {

// The simulator's console: one command a line, typed by an engineer or sent
// by a script, acting on the box on the line.
struct ConsoleOutcome {
    std::string text; // to show; may be empty
    bool failed = false;
    bool quit = false;
    // The box was unplugged or exchanged: whatever it was still sending is lost.
    bool lineInterrupted = false;
};

ConsoleOutcome RunConsoleCommand(std::string_view line, BoxModel& box, std::int64_t nowMs);

// The commands and what they do.
std::string ConsoleHelp();

// Several lines describing the box: identity, line state, lock, production
// values, measurements, counters and faults.
std::string StatusText(const BoxModel& box, std::int64_t nowMs);

// The whole EEPROM as a raw image; false with a reason when it cannot be written.
bool WriteEepromDump(const BoxModel& box, const std::string& path, std::string& error);
// A raw image of at most the EEPROM's size.
bool ReadEepromImage(const std::string& path, Bytes& image, std::string& error);

// A fresh, unprogrammed box of this type and firmware in place of `box`,
// which keeps the bench settings: measurements, boot times, faults and log.
void SwapBox(BoxModel& box, BoxType type, FirmwareVersion controller, std::int64_t nowMs);

} // namespace tavrinel::sim
