/*
 * Reads the simulator's command line into a BoxsimOptions with getopt_long. kOptions maps each
 * long name either to its short letter or to a LongOnly code. getopt_long passes that code and its
 * argument to Apply, whose switch checks the value with the box_values parsers and stores it in
 * the box, fault, file or flag fields. Options are applied in command-line order, so a repeated
 * option overwrites the earlier value, except --stuck, whose lists are appended. The first bad
 * option stops parsing with a message that names it. BoxsimUsage is the matching help text.
 */
#include "sim/boxsim_options.h"

#include "sim/box_values.h"

#include <getopt.h>

namespace tavrinel::sim {

namespace {

// Long-only codes start at 1000, above any character getopt_long can return for a short option, so
// the one switch in Apply can tell both kinds apart.
enum LongOnly : int {
    kSerial = 1000,
    kOrder,
    kTestValues,
    kVoltage,
    kTemperature,
    kBootMs,
    kDeafToWritesMs,
    kLatencyMs,
    kSeed,
    kDropRate,
    kBadCheckRate,
    kGarbageRate,
    kLateRate,
    kLateMs,
    kDuplicateRate,
    kSplitRate,
    kSplitMs,
    kMergeRate,
    kLostRequestRate,
    kStuck,
    kSilent,
    kUnplugAfter,
    kFlood,
    kNoStdin,
    kLineModel,
    kEepromWriteMs,
    kTrailingRate,
    kTrailingMs,
};

// getopt_long needs the all-null last entry to find the end of the table. Each entry's val is what
// getopt_long returns for that name, so names that share a val, as --restart-ms and --boot-ms do,
// are handled the same way.
const option kOptions[] = {
    {"family", required_argument, nullptr, 'f'},
    {"controller", required_argument, nullptr, 'c'},
    {"lock-password", required_argument, nullptr, 'p'},
    {"eeprom", required_argument, nullptr, 'e'},
    {"dump", required_argument, nullptr, 'd'},
    {"frame-log", required_argument, nullptr, 'l'},
    {"link", required_argument, nullptr, 'L'},
    {"serial", required_argument, nullptr, kSerial},
    {"order", required_argument, nullptr, kOrder},
    {"test-values", required_argument, nullptr, kTestValues},
    {"voltage", required_argument, nullptr, kVoltage},
    {"temperature", required_argument, nullptr, kTemperature},
    {"boot-ms", required_argument, nullptr, kBootMs},
    {"deaf-to-writes-ms", required_argument, nullptr, kDeafToWritesMs},
    // The older name of --boot-ms: the box is deaf while it boots.
    {"restart-ms", required_argument, nullptr, kBootMs},
    {"latency-ms", required_argument, nullptr, kLatencyMs},
    {"seed", required_argument, nullptr, kSeed},
    {"drop-rate", required_argument, nullptr, kDropRate},
    {"bad-check-rate", required_argument, nullptr, kBadCheckRate},
    {"garbage-rate", required_argument, nullptr, kGarbageRate},
    {"late-rate", required_argument, nullptr, kLateRate},
    {"late-ms", required_argument, nullptr, kLateMs},
    {"duplicate-rate", required_argument, nullptr, kDuplicateRate},
    {"split-rate", required_argument, nullptr, kSplitRate},
    {"split-ms", required_argument, nullptr, kSplitMs},
    {"merge-rate", required_argument, nullptr, kMergeRate},
    {"lost-request-rate", required_argument, nullptr, kLostRequestRate},
    {"stuck", required_argument, nullptr, kStuck},
    {"silent", no_argument, nullptr, kSilent},
    {"unplug-after", required_argument, nullptr, kUnplugAfter},
    {"flood", no_argument, nullptr, kFlood},
    {"no-stdin", no_argument, nullptr, kNoStdin},
    {"line-model", no_argument, nullptr, kLineModel},
    {"eeprom-write-ms", required_argument, nullptr, kEepromWriteMs},
    {"trailing-rate", required_argument, nullptr, kTrailingRate},
    {"trailing-ms", required_argument, nullptr, kTrailingMs},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The first entry with the code wins. A short letter therefore gets its long form ('f' becomes
// "--family"), and an error in --restart-ms is reported as --boot-ms, which comes first. The null
// terminator is skipped because it has no name, and a code with no entry gives "option".
std::string OptionName(int code) {
    for (const option& entry : kOptions) {
        if (entry.name && entry.val == code)
            return std::string("--") + entry.name;
    }
    return "option";
}

// Applies one option with its argument; false with `error` set on a bad value.
// One case per option, each a few lines;
// NOLINTNEXTLINE(readability-function-cognitive-complexity): see .clang-tidy
bool Apply(int code, const std::string& value, BoxsimOptions& options, std::string& error) {
    // It returns false so that each case can end with return bad(...). The message quotes the raw
    // value, e.g. --order "70000": expected a number from 0 to 65535.
    const auto bad = [&](const std::string& expected) {
        error = OptionName(code) + " \"" + value + "\": " + expected;
        return false;
    };
    const auto number = [&](std::uint32_t maximum) { return ParseNumber(value, maximum); };
    // The target is written only after a successful parse, so a bad rate leaves the earlier value
    // in place, as every case here does.
    const auto rate = [&](double& target) {
        const auto parsed = ParseRate(value);
        if (!parsed)
            return bad("expected a probability from 0 to 1");
        target = *parsed;
        return true;
    };
    // MS or MIN-MAX milliseconds, the least at `lowest`.
    const auto msRange = [&](int& minimum, int& maximum, int lowest) {
        // The lowest bound is checked only on the first number, because ParseMsRange has already
        // rejected a second number smaller than the first. --split-ms passes 1, so a zero gap is
        // refused, while --late-ms and --trailing-ms pass 0.
        const auto parsed = ParseMsRange(value);
        if (!parsed || parsed->first < lowest)
            return bad(lowest > 0
                           ? "expected MS or MIN-MAX milliseconds, from " + std::to_string(lowest)
                           : std::string("expected MS or MIN-MAX milliseconds"));
        minimum = parsed->first;
        maximum = parsed->second;
        return true;
    };

    switch (code) {
    case 'f': {
        // On failure the message lists every accepted spelling through BoxTypeChoices.
        const auto type = ParseBoxType(value);
        if (!type)
            return bad("expected one of " + BoxTypeChoices());
        options.box.type = *type;
        return true;
    }
    case 'c': {
        // A two-part version such as 2.7 gets its third number 0 from ParseFirmware.
        const auto version = ParseFirmware(value);
        if (!version)
            return bad("expected MAIN.SUB or MAIN.SUB.THIRD, each 0-255");
        options.box.controller = *version;
        return true;
    }
    // The password is taken as given, with no check. An empty argument still sets it.
    case 'p':
        options.box.lockPassword = value;
        return true;
    // File and link paths are stored unchecked.
    case 'e':
        options.eepromFile = value;
        return true;
    case 'd':
        options.dumpFile = value;
        return true;
    case 'l':
        options.frameLogFile = value;
        return true;
    case 'L':
        options.linkPath = value;
        return true;
    case kSerial: {
        // The 0xFFFFFF cap keeps the serial number to the three bytes 1170..1172 that the usage
        // text gives for it.
        const auto parsed = number(0xFFFFFF);
        if (!parsed)
            return bad("expected a number from 0 to 16777215");
        options.serialNumber = *parsed;
        return true;
    }
    case kOrder: {
        // The cap of 0xFFFF makes the narrowing cast to 16 bits lossless.
        const auto parsed = number(0xFFFF);
        if (!parsed)
            return bad("expected a number from 0 to 65535");
        options.orderNumber = static_cast<std::uint16_t>(*parsed);
        return true;
    }
    case kTestValues: {
        // It takes all five values or none: any bad part leaves testValues as it was.
        const auto parsed = ParseTestValues(value);
        if (!parsed)
            return bad("expected five numbers from 0 to 255, separated by commas");
        options.testValues = *parsed;
        return true;
    }
    case kVoltage: {
        const auto parsed = number(255);
        if (!parsed)
            return bad("expected a raw value from 0 to 255");
        options.box.measurement[measurement::kVoltage] = static_cast<std::uint8_t>(*parsed);
        return true;
    }
    case kTemperature: {
        // The 16-bit raw value is split over two measurement bytes, high byte first. Example: 300
        // (0x012C) stores 0x01 in the high slot and 0x2C in the low one.
        const auto parsed = number(0xFFFF);
        if (!parsed)
            return bad("expected a raw value from 0 to 65535");
        options.box.measurement[measurement::kTemperatureHigh] =
            static_cast<std::uint8_t>(*parsed >> 8);
        options.box.measurement[measurement::kTemperatureLow] =
            static_cast<std::uint8_t>(*parsed & 0xFF);
        return true;
    }
    case kBootMs:
    case kDeafToWritesMs:
    case kLatencyMs: {
        const auto parsed = number(60000);
        if (!parsed)
            return bad("expected milliseconds from 0 to 60000");
        // The three options share one range check, and this reference picks the field that
        // receives the value.
        int& target = code == kBootMs           ? options.box.bootMs
                      : code == kDeafToWritesMs ? options.box.deafToWritesMs
                                                : options.latencyMs;
        target = static_cast<int>(*parsed);
        return true;
    }
    case kSeed: {
        // The full 32-bit range is accepted, so every seed value can be given.
        const auto parsed = number(0xFFFFFFFF);
        if (!parsed)
            return bad("expected a number from 0 to 4294967295");
        options.faults.seed = *parsed;
        return true;
    }
    // Each rate option goes through the rate helper, which stores only a value from 0 to 1.
    case kDropRate:
        return rate(options.faults.dropRate);
    case kBadCheckRate:
        return rate(options.faults.badCheckRate);
    case kGarbageRate:
        return rate(options.faults.garbageRate);
    case kLateRate:
        return rate(options.faults.lateRate);
    case kLateMs:
        return msRange(options.faults.lateMinMs, options.faults.lateMaxMs, 0);
    case kDuplicateRate:
        return rate(options.faults.duplicateRate);
    case kSplitRate:
        return rate(options.faults.splitRate);
    case kSplitMs:
        return msRange(options.faults.splitMinMs, options.faults.splitMaxMs, 1);
    case kMergeRate:
        return rate(options.faults.mergeRate);
    case kLostRequestRate:
        return rate(options.faults.lostRequestRate);
    case kStuck: {
        const auto parsed = ParseAddressList(value);
        if (!parsed)
            return bad("expected EEPROM addresses and ranges such as 16,968-970,0x3C8");
        // The list is appended rather than replaced, so several --stuck options add up. The 4096
        // limit in ParseAddressList applies to each list alone, and duplicates are kept.
        options.faults.stuckAddresses.insert(options.faults.stuckAddresses.end(), parsed->begin(),
                                             parsed->end());
        return true;
    }
    case kSilent:
        options.faults.silent = true;
        return true;
    case kUnplugAfter: {
        const auto parsed = number(0xFFFFFFFF);
        // 0 is refused because FaultSettings::any treats an unplugAfterFrames of 0 as no
        // unplugging.
        if (!parsed || *parsed == 0)
            return bad("expected a number of frames from 1");
        options.faults.unplugAfterFrames = *parsed;
        return true;
    }
    case kFlood:
        options.faults.flood = true;
        return true;
    case kNoStdin:
        options.readStdin = false;
        return true;
    case kLineModel:
        options.lineModel = true;
        return true;
    case kEepromWriteMs: {
        // The value is capped at 1000 ms per byte and stored whether or not --line-model is given.
        const auto parsed = number(1000);
        if (!parsed)
            return bad("expected milliseconds from 0 to 1000");
        options.eepromWriteMs = static_cast<int>(*parsed);
        return true;
    }
    case kTrailingRate:
        return rate(options.faults.trailingRate);
    case kTrailingMs:
        return msRange(options.faults.trailingMinMs, options.faults.trailingMaxMs, 0);
    // Help and version only set flags and parsing goes on, so a later bad option still fails the
    // whole line.
    case 'h':
        options.help = true;
        return true;
    case 'V':
        options.version = true;
        return true;
    // This case is reached only by a code that kOptions or the short-option string returns with no
    // case here, since unknown options come back as '?' first.
    default:
        error = "unknown option";
        return false;
    }
}

} // namespace

bool ParseBoxsimOptions(int argc, char* argv[], BoxsimOptions& options, std::string& error) {
    // 0 starts getopt afresh, so the command line can be parsed more than once.
    optind = 0;
    // This silences getopt's own messages, so the only report is the one built here in error.
    opterr = 0;
    while (true) {
        // The leading ':' makes a missing value come back as ':' rather than '?', so the two
        // mistakes get different messages.
        const int code = getopt_long(argc, argv, ":f:c:p:e:d:l:L:hV", kOptions, nullptr);
        if (code == -1)
            break;
        // This is the word getopt has just passed, used to name an option that lacks its value or
        // an unknown long option, for which optopt is 0. The bounds check keeps argv[optind - 1]
        // inside the array.
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (code == '?') {
            // optopt holds the letter of an unknown short option such as -x.
            error = optopt ? std::string("unknown option -") + static_cast<char>(optopt)
                           : "unknown option " + given;
            return false;
        }
        if (code == ':') {
            error = "option " + given + " needs a value";
            return false;
        }
        // optarg is null for options that take no value; it is passed on as an empty string.
        if (!Apply(code, optarg ? optarg : "", options, error))
            return false;
    }
    // Any word left after the options is an operand, and the simulator takes none. Only the first
    // such word is quoted.
    if (optind < argc) {
        error = std::string("unexpected argument \"") + argv[optind] + "\"";
        return false;
    }
    return true;
}

// The help text is not linked to kOptions or to any default value, so adding an option or changing
// a default means editing this text to match.
std::string BoxsimUsage(const std::string& programName) {
    return "Usage: " + programName +
           " [OPTION]...\n"
           R"(Simulates a motor control box on a pseudo-terminal, so that Tavrinel-Ostra can
program, verify and identify it without hardware. The first line printed is the
device (or the --link path) to map a COM port to; commands are read from
standard input (type help).

The box:
  -f, --family FAMILY          TMS-TMB, FenraS-FenraB (default), FenraK or
                               FenraSP-Olvin; short: tms, fenras, fenrak, fenrasp
  -c, --controller M.S[.T]     controller version main.sub.third (default 3.20.1);
                               FenraS-FenraB with sub 42 is the Rev 42 firmware
  -p, --lock-password TEXT     the box is locked with this password ('' = locked
                               with an empty password)
  -e, --eeprom FILE            raw EEPROM image loaded at address 0 (default:
                               all 0xFF, an unprogrammed box)
      --serial N               serial number stored at 1170..1172
      --order N                order number stored at 1168..1169
      --test-values A,B,C,D,E  the five motor-current test values
      --voltage RAW            raw operating voltage, 0-255 (default 96)
      --temperature RAW        raw temperature, 0-65535 (default 20)
      --boot-ms MS             time the box boots after a restart: it hears
                               nothing, then erases itself if the reset markers
                               are set (default 300; --restart-ms is an older
                               name)
      --deaf-to-writes-ms MS   after the boot, time it still takes no EEPROM
                               writes, neither storing nor answering them,
                               while it answers everything else (default 0)
      --latency-ms MS          time the box takes to answer (default 0)
      --line-model             time the line as a real one at 9600 baud: a
                               reply starts once the request's bytes would
                               have arrived, its bytes leave one character
                               time (1.04 ms) apart
      --eeprom-write-ms MS     with --line-model: the box's time per EEPROM
                               byte a write makes it write (default 2)

Files and device:
  -L, --link PATH              keep a symbolic link PATH to the device, so a COM
                               mapping survives restarts; an existing link is
                               replaced, the link is removed on exit
  -d, --dump FILE              write the EEPROM to FILE on exit
  -l, --frame-log FILE         log every frame in and out with the time to FILE
                               (appended; '-' for standard error)
      --no-stdin               take no commands from standard input

Faults (reproducible with --seed):
      --seed N                 seed of the fault generator (default 1)
      --drop-rate P            probability that a reply is not sent
      --bad-check-rate P       probability that a reply has a wrong check byte
      --garbage-rate P         probability that random bytes replace a reply
      --late-rate P            probability that a reply comes late
      --late-ms MIN[-MAX]      how late, from the request (default 55-75), so
                               it lands in the tool's next exchange
      --duplicate-rate P       probability that a reply is sent twice
      --split-rate P           probability that a reply comes in two pieces
      --split-ms MIN[-MAX]     time between the two pieces (default 30-70)
      --merge-rate P           probability that a reply is held back and sent
                               together with the next one
      --trailing-rate P        probability that 1 or 2 stray bytes follow a reply
      --trailing-ms MIN[-MAX]  quiet line before them (default 0-10)
      --lost-request-rate P    probability that a request never reaches the
                               box (neither obeyed nor answered)
      --stuck LIST             addresses whose writes do not stick, e.g.
                               16,968-970,0x3C8
      --silent                 the box takes frames but never answers
      --unplug-after N         the box drops off the line after N frames
                               (until the plug command)
      --flood                  the box keeps sending random bytes

  -h, --help                   this text
  -V, --version                the version

Standard input: one command a line (help lists them). End of input (Ctrl-D)
ends the simulator when standard input is a terminal; from a pipe or file the
simulator keeps running after the last command. SIGINT and SIGTERM end it
cleanly: the dump is written and the link removed.

Example:
  tavrinel-boxsim --family fenrak --controller 2.7.1 --serial 123456 \
      --link /tmp/tavrinel-box
and in ~/.config/Tavrinel-Ostra/Tavrinel-Ostra.ini:
  [Ports]
  COM1=/tmp/tavrinel-box
)";
}

} // namespace tavrinel::sim
