/*
 * Runs the simulator's text console. RunConsoleCommand splits a line into a command word and an
 * argument, acts on the BoxModel and returns a ConsoleOutcome holding the reply text and three
 * flags. StatusText and FaultText describe the box's state, and WriteEepromDump and
 * ReadEepromImage move its EEPROM to and from raw files. SwapBox replaces the box but keeps its
 * measurement block, timings, fault plan and frame log.
 */
#include "sim/box_console.h"

#include "sim/box_values.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace tavrinel::sim {

namespace {

// Blanks are space, tab, CR and LF; a text of blanks only gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Splits off the first word; `rest` keeps everything after the blank that ends it.
std::string_view FirstWord(std::string_view line, std::string_view& rest) {
    // Only space and tab end the word, and just the first blank is dropped, so rest may begin with
    // more blanks; callers trim it.
    const auto end = line.find_first_of(" \t");
    if (end == std::string_view::npos) {
        rest = {};
        return line;
    }
    rest = line.substr(end + 1);
    return line.substr(0, end);
}

// The outcome's three flags: the first is set only by Fail, the second only for quit or exit, and
// the third by unplug, plug and swap.
ConsoleOutcome Fail(std::string text) {
    return {std::move(text), true, false, false};
}
ConsoleOutcome Say(std::string text) {
    return {std::move(text), false, false, false};
}

// Two upper-case hex digits with a leading zero: 5 gives "05" and 171 gives "AB".
std::string Hex2(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string FaultText(const FaultSettings& faults) {
    // After the seed, only the faults with a rate above zero, or that are set, are listed; with
    // none at all, the text is just "none".
    if (!faults.any())
        return "none";
    std::ostringstream text;
    text << "seed " << faults.seed;
    if (faults.dropRate > 0)
        text << ", drop " << faults.dropRate;
    if (faults.garbageRate > 0)
        text << ", garbage " << faults.garbageRate;
    if (faults.badCheckRate > 0)
        text << ", bad check " << faults.badCheckRate;
    if (faults.lateRate > 0)
        text << ", late " << faults.lateRate << " (" << faults.lateMinMs << "-" << faults.lateMaxMs
             << " ms)";
    if (faults.duplicateRate > 0)
        text << ", duplicate " << faults.duplicateRate;
    if (faults.splitRate > 0)
        text << ", split " << faults.splitRate << " (" << faults.splitMinMs << "-"
             << faults.splitMaxMs << " ms)";
    if (faults.mergeRate > 0)
        text << ", merge " << faults.mergeRate;
    if (faults.lostRequestRate > 0)
        text << ", lost request " << faults.lostRequestRate;
    if (!faults.stuckAddresses.empty())
        text << ", " << faults.stuckAddresses.size() << " stuck address(es)";
    if (faults.silent)
        text << ", silent";
    if (faults.unplugAfterFrames > 0)
        text << ", unplug after " << faults.unplugAfterFrames << " frames";
    if (faults.flood)
        text << ", flood";
    return text.str();
}

// The argument is trimmed and must parse within 0 to maximum; only then is apply called, so a bad
// value leaves the box as it was.
ConsoleOutcome SetNumber(std::string_view argument, std::uint32_t maximum, std::string_view what,
                         const std::function<void(std::uint32_t)>& apply) {
    const auto value = ParseNumber(Trim(argument), maximum);
    if (!value)
        return Fail(std::string(what) + " must be a number from 0 to " + std::to_string(maximum));
    apply(*value);
    return Say(std::string(what) + " set to " + std::to_string(*value));
}

} // namespace

std::string ConsoleHelp() {
    return "Commands (one a line):\n"
           "  status                          show the box and its state\n"
           "  unplug                          take the box off the line\n"
           "  plug                            put it back (power-up: locked again if it has a "
           "lock)\n"
           "  swap FAMILY MAIN.SUB[.THIRD]    put a fresh, unprogrammed box on the line\n"
           "  lock [PASSWORD]                 lock the box with this password (none: empty "
           "password)\n"
           "  unlock                          take the lock away for good\n"
           "  voltage RAW                     raw operating voltage, 0-255\n"
           "  temperature RAW                 raw temperature, 0-65535\n"
           "  serial N                        serial number, 0-16777215\n"
           "  order N                         order number, 0-65535\n"
           "  dump FILE                       write the EEPROM to FILE as a raw image\n"
           "  help                            this text\n"
           "  quit                            end the simulator\n"
           "Families: " +
           BoxTypeChoices() + "\n";
}

std::string StatusText(const BoxModel& box, std::int64_t nowMs) {
    std::ostringstream text;
    text << "box: " << KnownBoxOf(box.type()).name << ", controller "
         << FirmwareText(box.controller()) << ", answer code " << Hex2(box.answerCode())
         << (box.isFirmwareRev42() ? " (Rev 42 firmware)" : "") << "\n";
    // The states are checked in this order: unplugged first, then a boot in progress, then a box
    // that does not take writes yet.
    text << "line: "
         << (!box.isPluggedIn()        ? "unplugged"
             : box.isBooting(nowMs)    ? "booting after a restart"
             : !box.takesWrites(nowMs) ? "plugged in, still starting up: takes no writes"
                                       : "plugged in")
         << "\n";
    text << "lock: ";
    if (!box.lockPassword())
        text << "none";
    else
        text << (box.isLocked() ? "locked" : "unlocked") << ", password \"" << *box.lockPassword()
             << "\"";
    text << (box.inHistoryClearMode() ? "; history-clear mode" : "") << "\n";
    // Both numbers at their all-ones value count as not programmed, so setting serial 16777215
    // with order 65535 shows the same text.
    const bool unprogrammed = box.orderNumber() == 0xFFFF && box.serialNumber() == 0xFFFFFF;
    text << "production: ";
    if (unprogrammed)
        text << "order and serial number not programmed";
    else
        text << "order number " << box.orderNumber() << ", serial number " << box.serialNumber();
    text << "; test values at " << box.testValuesAddress() << ":";
    // Each byte is widened to int so it prints as a number, not a character.
    for (const std::uint8_t value : box.testValues())
        text << " " << static_cast<int>(value);
    text << "\n";
    const auto& block = box.measurementBlock();
    // The raw temperature is two bytes, high times 256 plus low: high 1 and low 44 print as 300.
    text << "measurement: voltage raw " << static_cast<int>(block[measurement::kVoltage])
         << ", temperature raw "
         << (block[measurement::kTemperatureHigh] * 256 + block[measurement::kTemperatureLow])
         << "\n";
    text << "counters: " << box.framesTaken() << " frames, " << box.repliesSent() << " replies, "
         << box.bytesDiscarded() << " bytes discarded, " << box.restartCount() << " restarts, "
         << box.eepromResetCount() << " parameter resets\n";
    text << "faults: " << FaultText(box.faults()) << "\n";
    return text.str();
}

bool WriteEepromDump(const BoxModel& box, const std::string& path, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto image = box.eeprom();
    // A failed open, write or close each leave the stream failed, so the one check after close
    // covers all three.
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
        error = "cannot write the EEPROM dump to " + path;
        return false;
    }
    return true;
}

bool ReadEepromImage(const std::string& path, Bytes& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the EEPROM image " + path;
        return false;
    }
    image.clear();
    char buffer[4096];
    // A last partial chunk fails read() but still sets gcount, so it is appended; the loop ends
    // when a read returns nothing.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        image.insert(image.end(), buffer, buffer + file.gcount());
        // The size is checked after each chunk, so an oversized file is refused without reading
        // all of it; an image smaller than kSize passes.
        if (image.size() > static_cast<std::size_t>(eepromlayout::kSize)) {
            error = "the EEPROM image " + path + " is larger than the box EEPROM (" +
                    std::to_string(eepromlayout::kSize) + " bytes)";
            return false;
        }
    }
    // End of file also sets failbit, so only bad() marks a real read error here.
    if (file.bad()) {
        error = "cannot read the EEPROM image " + path;
        return false;
    }
    return true;
}

void SwapBox(BoxModel& box, BoxType type, FirmwareVersion controller, std::int64_t nowMs) {
    BoxConfig config;
    config.type = type;
    config.controller = controller;
    // The fresh box takes BoxConfig's defaults for everything else but keeps the old box's
    // measurement block, bootMs and deafToWritesMs.
    config.measurement = box.measurementBlock();
    config.bootMs = box.bootMs();
    config.deafToWritesMs = box.deafToWritesMs();
    BoxModel fresh(std::move(config));
    fresh.faultPlan() = box.faultPlan();
    fresh.setFrameLog(box.frameLog());
    // The old box is unplugged and the new one plugged in, both at nowMs.
    box.unplug(nowMs);
    box = std::move(fresh);
    box.plug(nowMs);
}

// One case per command, each a few lines;
// NOLINTNEXTLINE(readability-function-cognitive-complexity): see .clang-tidy
ConsoleOutcome RunConsoleCommand(std::string_view line, BoxModel& box, std::int64_t nowMs) {
    std::string_view rest;
    const std::string_view command = FirstWord(Trim(line), rest);
    const std::string_view argument = Trim(rest);

    // An empty or blank line does nothing: no text and no flags.
    if (command.empty())
        return {};
    box.advanceTo(nowMs); // a boot that is over shows, and a dump holds its erase
    if (command == "help" || command == "?")
        return Say(ConsoleHelp());
    if (command == "status")
        return Say(StatusText(box, nowMs));
    if (command == "quit" || command == "exit")
        return {"", false, true, false};
    if (command == "unplug") {
        box.unplug(nowMs);
        return {"box unplugged", false, false, true};
    }
    if (command == "plug") {
        box.plug(nowMs);
        return {box.isLocked() ? "box plugged in (locked)" : "box plugged in", false, false, true};
    }
    if (command == "swap") {
        std::string_view versionText;
        // The family is the first word and the version is the trimmed rest. A missing or unparsed
        // part gives the usage text and keeps the old box.
        const auto type = ParseBoxType(FirstWord(argument, versionText));
        const auto version = ParseFirmware(Trim(versionText));
        if (!type || !version)
            return Fail("usage: swap FAMILY MAIN.SUB[.THIRD]; families: " + BoxTypeChoices());
        SwapBox(box, *type, *version, nowMs);
        return {"new box on the line: " + std::string(KnownBoxOf(*type).name) + " " +
                    FirmwareText(*version),
                false, false, true};
    }
    if (command == "lock") {
        // Blanks inside a password are kept.
        std::string password(argument);
        // shown is built before the password is moved into the box. The argument was trimmed, so
        // blanks at either end are dropped.
        const std::string shown = password.empty() ? "an empty password" : "\"" + password + "\"";
        box.lock(std::move(password));
        return Say("box locked with " + shown);
    }
    if (command == "unlock") {
        box.removeLock();
        return Say("box unlocked, no lock any more");
    }
    // Each maximum fits the cast that follows, so the casts lose nothing: 255 for eight bits,
    // 65535 for sixteen.
    if (command == "voltage")
        return SetNumber(argument, 255, "raw voltage", [&box](std::uint32_t v) {
            box.setVoltageRaw(static_cast<std::uint8_t>(v));
        });
    if (command == "temperature")
        return SetNumber(argument, 65535, "raw temperature", [&box](std::uint32_t v) {
            box.setTemperatureRaw(static_cast<std::uint16_t>(v));
        });
    // serial passes the value uncast; its maximum, 0xFFFFFF, is 24 bits.
    if (command == "serial")
        return SetNumber(argument, 0xFFFFFF, "serial number",
                         [&box](std::uint32_t v) { box.setSerialNumber(v); });
    if (command == "order")
        return SetNumber(argument, 0xFFFF, "order number", [&box](std::uint32_t v) {
            box.setOrderNumber(static_cast<std::uint16_t>(v));
        });
    if (command == "dump") {
        if (argument.empty())
            return Fail("usage: dump FILE");
        std::string error;
        // The whole trimmed rest is the file name, so a path with blanks inside works.
        if (!WriteEepromDump(box, std::string(argument), error))
            return Fail(error);
        return Say("EEPROM written to " + std::string(argument));
    }
    // Any other word, including a different case such as STATUS, ends here.
    return Fail("unknown command \"" + std::string(command) + "\"; type help for the commands");
}

} // namespace tavrinel::sim
