/*
 * Drives unattended command-line runs of Station against a simulated control box and checks how
 * each run ends. A run ends with one result.txt line of the form "date; time; message" ending in
 * CR LF, and an exit code of 0 or 100. AutomaticRunFixture puts the simulated box on COM3 and
 * makes the program directory the working directory for the whole test, undoing that in TearDown.
 * RunEndsWith walks a table of outcomes and checks, on success, that the box's EEPROM holds every
 * data byte of the file. The other tests build their own StationHarness when they need a wrapped
 * port, and cover identification retries, settings, the lot and unlock dialogs, signals, message
 * boxes and port probing.
 */
#include "app/automatic_run.h"
#include "platform/stop_request.h"
#include "sim/sample_files.h"
#include "tests/app/station_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/parameter_file_builder.h"

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace tavrinel {
namespace {

using sim::BoxModel;
using sim::FirmwareVersion;
using testing::KemtraxFile;
using testing::PlowmerFile;
using testing::ReadFileBytes;
using testing::StationFixture;

using FileBytes = std::vector<std::uint8_t>;

// The sample parameter file the simulator provides for a box type.
FileBytes Sample(BoxType type) {
    return sim::SampleFileFor(type).bytes;
}

// Every line of result.txt; a line without CR LF at its end is marked.
std::vector<std::string> ResultLines(const std::string& path) {
    // A trailing piece without CR LF gets a marker prefix, so expectEnd's pattern rejects a line
    // that was not properly terminated.
    const std::string text = ReadFileBytes(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("(no CR LF) " + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips the two bytes of CR LF.
        start = end + 2;
    }
    return lines;
}

// Address -> byte of the data records of a parameter file, up to its end
// record or trailer.
std::map<int, std::uint8_t> FileContents(const FileBytes& bytes) {
    // Data records begin after a 12-byte header. Each record is a count byte, a two-byte
    // big-endian address and that many data bytes.
    std::map<int, std::uint8_t> contents;
    std::size_t at = 12;
    // A record whose address high byte is 0x80 ends the scan, as the end record or trailer.
    while (at + 3 <= bytes.size() && bytes[at + 1] != 0x80) {
        const int type = bytes[at];
        // For example, address bytes 0x00, 0x50 give 0 * 256 + 80 = 80.
        const int address = bytes[at + 1] * 256 + bytes[at + 2];
        // Stops copying at the end of the buffer, so a short last record yields only the bytes it
        // has.
        for (int i = 0; i < type && at + 3 + i < bytes.size(); ++i)
            contents[address + i] = bytes[at + 3 + i];
        at += 3 + type;
    }
    return contents;
}

// Defaults describe an unlocked Fenra-S/B box with controller 3.20.1 that keeps every write.
struct BoxSetup {
    bool present = true;
    BoxType type = BoxType::FenraSFenraB;
    FirmwareVersion controller{3, 20, 1};
    std::optional<std::string> lockPassword{};
    std::vector<int> stuck{}; // writes acknowledged but not kept
};

// A station on the simulated box, which hangs on COM3, with the program
// directory as the working directory (where the verify error log goes).
class AutomaticRunFixture : public StationFixture {
protected:
    // The current directory is changed because the verify error log is written relative to it; the
    // previous directory is kept so TearDown can restore it for later tests.
    void SetUp() override {
        useSimulator();
        box.setBoxPort(3);
        m_previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(home.path());
    }
    void TearDown() override { std::filesystem::current_path(m_previousDirectory); }

    // An absent box is detached and gets no faults; a present one is built, optionally locked,
    // attached, and then given its stuck addresses.
    void putBox(const BoxSetup& setup) {
        if (!setup.present) {
            box.detachBox();
            return;
        }
        BoxModel model;
        model.setType(setup.type);
        model.setController(setup.controller);
        if (setup.lockPassword)
            model.lock(*setup.lockPassword);
        box.attachBox(model);
        sim::FaultSettings faults;
        faults.stuckAddresses = setup.stuck;
        box.box().setFaults(faults);
    }

    void writeFile(const std::string& name, const FileBytes& bytes) {
        testing::WriteFileBytes(home.file(name), std::string(bytes.begin(), bytes.end()));
    }

    // "{dir}" in a command line stands for the program directory.
    std::string expand(std::string commandLine) const {
        const std::string dir = home.path().string();
        // Searching again after the inserted directory keeps the loop from rescanning text it has
        // just inserted.
        for (std::size_t at = commandLine.find("{dir}"); at != std::string::npos;
             at = commandLine.find("{dir}", at + dir.size()))
            commandLine.replace(at, 5, dir);
        return commandLine;
    }

    void run(const std::string& commandLine) { station().load(expand(commandLine)); }

    std::vector<std::string> resultLines() const { return ResultLines(home.file("result.txt")); }

    // One line "date; time; message" with CR LF, and the exit code.
    void expectEnd(const std::string& message, int exitCode) {
        const std::vector<std::string> lines = resultLines();
        ASSERT_EQ(lines.size(), 1u);
        // The date and hour are fixed and minutes and seconds may vary; the captured group is the
        // message after the last "; ".
        static const std::regex kLine(R"(12\.12\.2026; 10:[0-5]\d:[0-5]\d; (.*))");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[0], parts, kLine)) << lines[0];
        EXPECT_EQ(parts[1].str(), message);
        // Exactly one exit code may have been reported.
        EXPECT_EQ(process.exitCodes, std::vector<int>{exitCode});
    }

private:
    std::filesystem::path m_previousDirectory;
};

// --- How a run ends: its message in result.txt and its exit code ---

struct RunCase {
    const char* name;
    BoxSetup box;
    std::string fileName; // written into the program directory; "" = none
    FileBytes fileBytes;
    std::string commandLine;
    std::string message;
    int exitCode;
    bool parallelProgramming = false;
    std::vector<int> presentPorts{}; // empty: COM1..COM15
};

// Each row sets up the box, optional port list and file, runs one command line and expects a
// message and exit code.
class RunEndsWith : public AutomaticRunFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunEndsWith, ItsMessageAndExitCode) {
    const RunCase& c = GetParam();
    config.parallelProgramming = c.parallelProgramming;
    putBox(c.box);
    if (!c.presentPorts.empty())
        box.setAvailablePorts(c.presentPorts);
    if (!c.fileName.empty())
        writeFile(c.fileName, c.fileBytes);

    run(c.commandLine);

    expectEnd(c.message, c.exitCode);
    // Any message box that waited for OK would block an unattended run.
    EXPECT_TRUE(person.messages().empty()) << "nothing in an unattended run waits for OK";
    EXPECT_TRUE(settings.writtenKeys().empty()) << "an unattended run writes no settings";
    // Only a successful run is checked against the EEPROM; stuck addresses are skipped because the
    // box acknowledged but did not keep them.
    if (c.exitCode == 0) {
        for (const auto& [address, value] : FileContents(c.fileBytes)) {
            const bool stuck =
                std::find(c.box.stuck.begin(), c.box.stuck.end(), address) != c.box.stuck.end();
            if (!stuck) {
                EXPECT_EQ(box.box().eepromByte(address), value) << "address " << address;
            }
        }
    }
}

const BoxSetup kFenraS{};
const BoxSetup kFenraK{.type = BoxType::FenraK};
const BoxSetup kOlvin{.type = BoxType::FenraSPOlvin};
const BoxSetup kTmsTmb{.type = BoxType::TmsTmb};
const BoxSetup kNoBox{.present = false};
const BoxSetup kRev42{.controller = {1, 42, 1}};
const BoxSetup kLocked{.lockPassword = "secret7"};
const BoxSetup kStuckAt80{.stuck = {80}};

// Quoted so that the blank in "unit 7.rvd" stays part of the path.
const std::string kUnit7 = R"(/p:"{dir}/unit 7.rvd" /c:3 /v:1)";

// Success rows cover each box kind and the skipped verification on a box stuck at address 80, with
// the switch in any case. Failure rows cover syntax errors, interface numbers outside 1 to 15 or
// not present, missing files, wrong file formats for the extension, files for another box type, an
// unmet controller trailer, a failed unlock or verification, and a stop at Program's file check. A
// trailer is checked when /v is absent and skipped with /v:0.
INSTANTIATE_TEST_SUITE_P(
    AutomaticRun, RunEndsWith,
    ::testing::Values(
        // Success on each box kind, with a path that holds a blank.
        RunCase{"FenraS_FenraB", kFenraS, "unit 7.rvd", Sample(BoxType::FenraSFenraB), kUnit7,
                "Success", 0},
        RunCase{"FenraK", kFenraK, "unit 7.kpt", Sample(BoxType::FenraK),
                R"(/p:"{dir}/unit 7.kpt" /c:3 /v:1)", "Success", 0},
        RunCase{"FenraSP_Olvin", kOlvin, "unit 7.wzo", Sample(BoxType::FenraSPOlvin),
                R"(/p:"{dir}/unit 7.wzo" /c:3 /v:1)", "Success", 0},
        RunCase{"TMS_TMB", kTmsTmb, "unit 7.hxq", Sample(BoxType::TmsTmb),
                R"(/p:"{dir}/unit 7.hxq" /c:3 /v:1)", "Success", 0},
        RunCase{"ParallelProgrammingFinishes", kFenraS, "unit 7.rvd", Sample(BoxType::FenraSFenraB),
                kUnit7, "Finished", 0, true},
        // The box keeps nothing at 80: without verification the run still succeeds.
        RunCase{"NoVerifySwitch", kStuckAt80, "unit 7.rvd", Sample(BoxType::FenraSFenraB),
                kUnit7 + " /noverify", "Success", 0},
        RunCase{"NoVerifyInCapitals", kStuckAt80, "unit 7.rvd", Sample(BoxType::FenraSFenraB),
                kUnit7 + " /NoVerify", "Success", 0},

        // The failure table.
        RunCase{"SwitchWithoutColon", kFenraS, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p unit.rvd /c:3 /v:1", "Wrong input syntax", 100},
        RunCase{"UnbalancedQuote", kFenraS, "unit 7.rvd", Sample(BoxType::FenraSFenraB),
                R"(/p:"{dir}/unit 7.rvd /c:3 /v:1)", "Wrong use of \"", 100},
        RunCase{"NoInterface", kFenraS, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /v:1", "No interface selected", 100},
        RunCase{"Interface16", kFenraS, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:16 /v:1", "Selected interface not available", 100},
        RunCase{"Interface0", kFenraS, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:0 /v:1", "Selected interface not available", 100},
        RunCase{"PortNotPresent",
                kFenraS,
                "unit.rvd",
                Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1",
                "Selectedinterface not available",
                100,
                false,
                {1, 2}},
        RunCase{"FileMissing",
                kFenraS,
                "",
                {},
                "/p:{dir}/missing.rvd /c:3 /v:1",
                "File doesn't exist",
                100},
        RunCase{"RvdWithKemtraxMagic", kFenraS, "unit.rvd",
                KemtraxFile().record(80, {1}).endRecord().bytes(), "/p:{dir}/unit.rvd /c:3 /v:1",
                "Not a valid file format (.rvd)", 100},
        RunCase{"KptWithKemtraxMagic", kFenraK, "unit.kpt",
                KemtraxFile().record(80, {1}).endRecord().bytes(), "/p:{dir}/unit.kpt /c:3 /v:1",
                "Not a valid file format (.kpt)", 100},
        RunCase{"WzoWithKemtraxMagic", kOlvin, "unit.wzo",
                KemtraxFile().record(80, {1}).endRecord().bytes(), "/p:{dir}/unit.wzo /c:3 /v:1",
                "Not a valid file format (.wzo)", 100},
        RunCase{"HxqWithPlowmerMagic", kTmsTmb, "unit.hxq",
                PlowmerFile().record(80, {1}).endRecord().bytes(), "/p:{dir}/unit.hxq /c:3 /v:1",
                "Not a valid file format (.hxq)", 100},
        RunCase{"NoBox", kNoBox, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1", "No connection", 100},
        RunCase{"RvdOnFenraK", kFenraK, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1",
                "File doesn't match to control box type (.rvd is for Fenra-S or Fenra-B)", 100},
        RunCase{"KptOnFenraS", kFenraS, "unit.kpt", Sample(BoxType::FenraK),
                "/p:{dir}/unit.kpt /c:3 /v:1",
                "File doesn't match to control box type (.kpt is for Fenra-K)", 100},
        RunCase{"WzoOnFenraK", kFenraK, "unit.wzo", Sample(BoxType::FenraSPOlvin),
                "/p:{dir}/unit.wzo /c:3 /v:1",
                "File doesn't match to control box type (.wzo is for FenraSP-Olvin)", 100},
        RunCase{"HxqOnFenraS", kFenraS, "unit.hxq", Sample(BoxType::TmsTmb),
                "/p:{dir}/unit.hxq /c:3 /v:1", "File doesn't match to control box type", 100},
        RunCase{"RvdOnTmsTmb", kTmsTmb, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1", "File doesn't match to control box type", 100},
        // The file asks for controller 5.0; the box has 3.20.
        RunCase{"TrailerNotMet", kFenraS, "unit.rvd",
                PlowmerFile().record(80, {0x11}).trailer(0, 5, 0).bytes(),
                "/p:{dir}/unit.rvd /c:3 /v:1", "Controller version not compatible with parameter",
                100},
        RunCase{"TrailerNotMetWithoutVSwitch", kFenraS, "unit.rvd",
                PlowmerFile().record(80, {0x11}).trailer(0, 5, 0).bytes(), "/p:{dir}/unit.rvd /c:3",
                "Controller version not compatible with parameter", 100},
        RunCase{"TrailerNotCheckedWithV0", kFenraS, "unit.rvd",
                PlowmerFile().record(80, {0x11}).trailer(0, 5, 0).bytes(),
                "/p:{dir}/unit.rvd /c:3 /v:0", "Success", 0},
        // The unlock dialog is cancelled (no scripted answer).
        RunCase{"LockedBoxNotUnlocked", kLocked, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1", "Failed", 100},
        RunCase{"VerificationFails", kStuckAt80, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1", "Failed", 100},
        // Program stops at its file check (a Rev 42 box wants a converted
        // file) and leaves the status label empty.
        RunCase{"ProgramStopsAtItsFileCheck", kRev42, "unit.rvd", Sample(BoxType::FenraSFenraB),
                "/p:{dir}/unit.rvd /c:3 /v:1", "", 100}),
    testing::kCaseNameOfRow);

// --- Around the run ---

class UnattendedRun : public AutomaticRunFixture {
protected:
    void writeSample(BoxType type = BoxType::FenraSFenraB) { writeFile("unit.rvd", Sample(type)); }
    // The file written by writeSample, on the fixture's COM3.
    static constexpr const char* kCommandLine = "/p:{dir}/unit.rvd /c:3 /v:1";
};

// Counts the frames the station writes, on their way to the simulated box.
class FrameCountingPort : public SerialPort {
public:
    // Holds a reference to the wrapped port, which must outlive this object.
    explicit FrameCountingPort(SerialPort& inner)
        : m_inner(inner) {}
    bool open(int comNumber) override { return m_inner.open(comNumber); }
    void close() override { m_inner.close(); }
    bool isOpen() const override { return m_inner.isOpen(); }
    // Counts are keyed by the exact frame bytes, so only identical frames add up.
    bool write(const Bytes& frame) override {
        ++m_counts[frame];
        return m_inner.write(frame);
    }
    bool takeReceived(Bytes& received) override { return m_inner.takeReceived(received); }

    // A frame never written counts as zero rather than adding a map entry.
    int count(const Bytes& frame) const {
        const auto found = m_counts.find(frame);
        return found == m_counts.end() ? 0 : found->second;
    }

private:
    SerialPort& m_inner;
    std::map<Bytes, int> m_counts;
};

// With a box present one attempt suffices: 1 flush probe and 2 identifications. Without a box
// there are 16 attempts of two identifications each plus one more, 16 * 2 + 1 = 33, and 16 flush
// probes.
TEST_F(UnattendedRun, IdentificationLeavesOnTheFirstAnswerAndGivesUpAfterSixteenAttempts) {
    const Bytes kIdentification{0x22, 0x80, 0x00, 0xA2};
    const Bytes kFlushProbe{0x22, 0x00, 0x00, 0x22};
    const struct {
        const char* name;
        BoxSetup box;
        int flushes;
        int identifications;
        const char* message;
    } cases[] = {
        // A FenraK box and an .rvd file: the run ends right after identifying.
        // One attempt, then IsBoxConnected asks once more.
        {"box answers at once", kFenraK, 1, 2,
         "File doesn't match to control box type (.rvd is for Fenra-S or Fenra-B)"},
        // Each attempt asks twice (the attempt and IsBoxConnected), then once more.
        {"no box", kNoBox, 16, 16 * 2 + 1, "No connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate harness is needed because the counting port must be in place when the Station
        // is built.
        testing::StationHarness other;
        sim::SimulatedPort simulated(other.clock, BoxModel{});
        FrameCountingPort counting(simulated);
        const FileBytes file = Sample(BoxType::FenraSFenraB);
        testing::WriteFileBytes(other.home.file("unit.rvd"), std::string(file.begin(), file.end()));
        if (!c.box.present) {
            simulated.detachBox();
        } else {
            BoxModel model;
            model.setType(c.box.type);
            simulated.attachBox(model);
        }
        // The fixture's config is reused, but the station runs on the other harness's environment.
        Station counted(config, other.environment(counting));
        counted.load("/p:" + other.home.file("unit.rvd") + " /c:3 /v:1");
        EXPECT_EQ(counting.count(kFlushProbe), c.flushes);
        EXPECT_EQ(counting.count(kIdentification), c.identifications);
        EXPECT_EQ(testing::ResultLineOf(counted), c.message);
        EXPECT_EQ(other.process.exitCodes, std::vector<int>{100});
    }
}

// Settings are written before the baseline count is taken, so only writes made by the run itself
// would change it.
TEST_F(UnattendedRun, LeavesRecentFilesPositionAndPortSettingsAlone) {
    settings.write("Settings", "MainLeft", "2000");
    settings.write("Settings", "MainTop", "3000");
    settings.write("Settings", "MRU1", "/data/a.rvd");
    settings.write("Settings", "MRU2", "/data/b.kpt");
    settings.write("Settings", "COM", "5");
    settings.write("Settings", "Option", "2");
    const std::size_t writtenBefore = settings.writtenKeys().size();
    putBox(kFenraS);
    writeSample();

    run(kCommandLine);

    expectEnd("Success", 0);
    EXPECT_EQ(settings.writtenKeys().size(), writtenBefore) << "nothing written";
    // Index 2 stays empty, which shows the run's file was not added as a third entry.
    EXPECT_EQ(station().state().recentFiles[0], "/data/a.rvd")
        << "the file of the run is not added to the recent files";
    EXPECT_EQ(station().state().recentFiles[1], "/data/b.kpt");
    EXPECT_EQ(station().state().recentFiles[2], "");
    EXPECT_EQ(settings.read("Settings", "COM", ""), "5");
    EXPECT_EQ(settings.read("Settings", "MainLeft", ""), "2000");
}

// Without a scripted answer the lot dialog is cancelled; the run is dropped without a result line
// or exit, and the station falls back to the interactive window.
TEST_F(UnattendedRun, ACancelledLotDialogAbandonsTheRunAndLeavesTheWindow) {
    config.keepLotRecords = true;
    putBox(kFenraS);
    writeSample();

    run(kCommandLine); // no scripted answer: the lot dialog is cancelled

    EXPECT_EQ(prompts.lotShown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(home.file("result.txt"))) << "no result line";
    EXPECT_TRUE(process.exitCodes.empty()) << "the process keeps running";
    EXPECT_TRUE(window().windowShown);
    EXPECT_FALSE(timer.isActive());
    // Zero starts, not only an inactive timer, shows the connection monitor was never switched on.
    EXPECT_EQ(timer.starts, 0) << "the connection monitor stays off";
    EXPECT_EQ(box.box().eepromResetCount(), 0) << "nothing programmed";

    // From now on the operator is there: message boxes wait for OK again.
    prompts.lotAnswers.push_back(LotFields{"4711", "Pump", "12.12.2026"});
    fileChooser.answers.push_back(home.file("gone.rvd"));
    const std::string errorsBefore = errors.str();
    // A missing file in the interactive window now raises a message box for the operator. The
    // error stream must stay as it was, unlike in the unattended run.
    station().fileOpen();
    EXPECT_EQ(person.texts(), std::vector<std::string>{"File does not exist !"});
    EXPECT_EQ(errors.str(), errorsBefore);
}

// The lot record file is named after the order number entered, "4711.txt", and its lines end in CR
// LF.
TEST_F(UnattendedRun, AConfirmedLotDialogLetsTheRunGoOnAndRecordsTheBox) {
    config.keepLotRecords = true;
    putBox(kFenraS);
    writeSample();
    prompts.lotAnswers.push_back(LotFields{"4711", "Pump", "12.12.2026"});

    run(kCommandLine);

    expectEnd("Success", 0);
    const std::string records = ReadFileBytes(home.file("4711.txt"));
    EXPECT_NE(records.find("Number of Manufactory order: 4711\r\n"), std::string::npos);
    EXPECT_NE(records.find("0001 - 24.19 VDC          -  45 \xB0"
                           "C        -  PROGRAM + VERIFY SUCCESSFUL\r\n"),
              std::string::npos)
        << records;
}

// A directory at the result file's path makes the write fail; the run must still end with 100 and
// report the failure with the path and reason.
TEST_F(UnattendedRun, AResultLineThatCannotBeWrittenFailsTheRun) {
    putBox(kFenraS);
    writeSample();
    std::filesystem::create_directory(home.file("result.txt"));

    run(kCommandLine);

    EXPECT_EQ(process.exitCodes, std::vector<int>{100}) << "a good run without its line";
    EXPECT_NE(errors.str().find("Cannot write the result file " + home.file("result.txt") +
                                ": Is a directory\n"),
              std::string::npos)
        << errors.str();
}

// SIGTERM before the box was touched: nothing goes to it, and the run ends
// as failed with its line, naming the signal.
TEST_F(UnattendedRun, ASignalEndsTheRunWithItsResultLine) {
    // The stop request is set before load so the run sees it before any box access.
    putBox(kFenraS);
    writeSample();
    StopRequest::set(SIGTERM);

    run(kCommandLine);
    // Cleared right away so the pending signal does not leak into later tests.
    StopRequest::set(0);

    expectEnd("Stopped by SIGTERM", 100);
    EXPECT_EQ(box.box().eepromResetCount(), 0);
    EXPECT_EQ(box.framesWritten(), 0u) << "nothing went to the box";
}

// Each case runs a fresh harness so its screen and box controller can differ; every message box
// text must appear on the error stream with the program prefix, and none reach the operator.
TEST_F(UnattendedRun, MessageBoxesGoToTheErrorStreamNotToTheOperator) {
    const struct {
        const char* name;
        ScreenInfo screen;
        BoxSetup box;
        const char* expected;
    } cases[] = {
        {"screen warning before the run",
         {640, 480, 9900},
         kFenraS,
         "tavrinel-ostra: Warning! Wrong screen-resolution!: Warning!  The minimum "
         "screen-resolution for this "
         "software is 800 x 600.  Some windows are probably not correctly displayed!  Please "
         "adjust your screen-resolution!\n"},
        {"Program's file check",
         {1920, 1080, 9900},
         kRev42,
         "tavrinel-ostra: Tavrinel-Ostra: This file was not converted for use with firmware = Rev "
         "42!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StationHarness other;
        // 640 x 480 is below the 800 x 600 minimum named in the expected warning.
        other.screen = c.screen;
        sim::SimulatedPort simulated(other.clock, BoxModel{});
        BoxModel model;
        model.setController(c.box.controller);
        simulated.attachBox(model);
        const FileBytes file = Sample(BoxType::FenraSFenraB);
        testing::WriteFileBytes(other.home.file("unit.rvd"), std::string(file.begin(), file.end()));
        Station station(config, other.environment(simulated));
        station.load("/p:" + other.home.file("unit.rvd") + " /c:3 /v:1");
        EXPECT_TRUE(other.person.messages().empty()) << "nobody is there to press OK";
        EXPECT_EQ(other.person.beeps(), 0);
        EXPECT_NE(other.errors.str().find(c.expected), std::string::npos) << other.errors.str();
        EXPECT_EQ(other.process.exitCodes.size(), 1u);
    }
}

// Unlike the lot dialog, the unlock dialog is still shown in an unattended run, and the correct
// scripted password lets it succeed.
TEST_F(UnattendedRun, TheUnlockDialogIsStillShown) {
    putBox(kLocked);
    writeSample();
    prompts.unlockAnswers.push_back("secret7");

    run(kCommandLine);

    EXPECT_EQ(prompts.unlockShown.size(), 1u);
    expectEnd("Success", 0);
}

// No display: the lot dialog is cancelled at once, and nobody would use the
// window after it either, so the run ends by itself. (A locked box's unlock
// dialog, cancelled, is the unlock failure of LockedBoxNotUnlocked.)
TEST_F(UnattendedRun, WhereNobodyCanAnswerTheLotDialogTheRunEnds) {
    // Keeping lot records makes the run show the lot dialog; with nobody able to answer, it ends
    // the run with "No lot data" and exit 100 instead of waiting.
    config.keepLotRecords = true;
    prompts.nobody = true;
    putBox(kFenraS);
    writeSample();

    run(kCommandLine);

    EXPECT_EQ(prompts.lotShown.size(), 1u);
    expectEnd("No lot data", 100);
    EXPECT_EQ(box.box().eepromResetCount(), 0) << "nothing programmed";
}

// Covers a run that ends and one abandoned at the lot dialog; activating the station afterwards
// must not ask for a password either.
TEST_F(UnattendedRun, ProductionModeNeverAsksForThePassword) {
    const struct {
        const char* name;
        bool keepLotRecords;
    } cases[] = {
        {"run to its end", false},
        {"run abandoned at the lot dialog", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StationHarness other;
        sim::SimulatedPort simulated(other.clock, BoxModel{});
        const FileBytes file = Sample(BoxType::FenraSFenraB);
        testing::WriteFileBytes(other.home.file("unit.rvd"), std::string(file.begin(), file.end()));
        StartupConfig production = config;
        production.productionMode = true;
        production.keepLotRecords = c.keepLotRecords;
        Station station(production, other.environment(simulated));
        station.load("/p:" + other.home.file("unit.rvd") + " /c:3 /v:1");
        station.activate();
        EXPECT_EQ(other.prompts.passwordAsked, 0);
        EXPECT_EQ(other.prompts.newPasswordAsked, 0);
        // No password file may be created as a side effect of either run.
        EXPECT_FALSE(std::filesystem::exists(other.home.file("Settings.ini")));
    }
}
// Eight stations on one PC each run on their own line; the port the
// operator's window last used (COM1 here) may be another station's line.
TEST_F(UnattendedRun, TouchesNoLineButItsOwn) {
    // Records every COM number that is opened or probed, then passes the call on unchanged.
    class PortTouches : public sim::SimulatedPort {
    public:
        using SimulatedPort::SimulatedPort;
        bool open(int comNumber) override {
            touched.insert(comNumber);
            return SimulatedPort::open(comNumber);
        }
        PortPresence probe(int comNumber) override {
            touched.insert(comNumber);
            return SimulatedPort::probe(comNumber);
        }
        std::set<int> touched;
    };
    PortTouches lines(clock, BoxModel{});
    lines.setBoxPort(2);
    usePort(lines);
    // The stored COM setting points at port 1, which the run must ignore in favour of /c:2.
    settings.write("Settings", "COM", "1");
    writeSample();

    run("/p:{dir}/unit.rvd /c:2 /v:1");

    expectEnd("Success", 0);
    EXPECT_EQ(lines.touched, std::set<int>{2}) << "probed or opened another station's line";
}

// Stations started together probe each other's ports; a port that was busy
// for a moment is tried again, a port that stays away is not available, a
// port another station keeps holding is busy.
TEST_F(UnattendedRun, ARequestedPortFoundBusyIsTriedAgain) {
    // Port 3 fails to open busyOpens times before opening normally, and reports Busy on every
    // probe while heldElsewhere is set.
    class BusyPort : public sim::SimulatedPort {
    public:
        using SimulatedPort::SimulatedPort;
        bool open(int comNumber) override {
            if (comNumber == 3 && busyOpens > 0) {
                --busyOpens;
                return false;
            }
            return SimulatedPort::open(comNumber);
        }
        PortPresence probe(int comNumber) override {
            // Held by another station: probing reports Busy, which ends the run with "Selected
            // interface busy".
            if (comNumber == 3 && heldElsewhere)
                return PortPresence::Busy;
            return SimulatedPort::probe(comNumber);
        }
        int busyOpens = 0;
        bool heldElsewhere = false;
    };
    const struct {
        int busyOpens;
        bool heldElsewhere;
        const char* message;
    } cases[] = {
        {1, false, "File doesn't exist"}, // busy only for the probe
        {6, false, "File doesn't exist"}, // busy for half a second
        {100, false, "Selectedinterface not available"},
        {0, true, "Selected interface busy"},
    };
    // "File doesn't exist" means the port was finally opened and the run got as far as its file
    // check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyOpens);
        testing::StationHarness other;
        BusyPort busy(other.clock, BoxModel{});
        busy.busyOpens = c.busyOpens;
        busy.heldElsewhere = c.heldElsewhere;
        Station station(config, other.environment(busy));
        station.load("/p:" + other.home.file("missing.rvd") + " /c:3 /v:1");
        EXPECT_EQ(testing::ResultLineOf(station), c.message);
        // The retries must not sleep more than 1000 ms in all, even when the port never comes
        // free.
        EXPECT_LE(other.clock.totalSleptMs(), 1000) << "a missing port costs at most a second";
    }
}

} // namespace
} // namespace tavrinel
