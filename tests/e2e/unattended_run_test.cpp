// The real program started as a line controller starts it, on simulated boxes
// behind pseudo-terminals: exit codes, result.txt lines and the verify log.

#include "tests/e2e/line_station.h"
#include "tests/support/parameter_file_builder.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::LinePc;
using testing::ReadFileBytes;
using testing::ToolProcess;

std::string Sample(const std::string& name) {
    return std::string(TAVRINEL_SAMPLES_DIR) + "/" + name;
}

// The messages of result.txt, in order, after checking that every line is
// whole: "date; time; message" and CR LF.
std::vector<std::string> ResultMessages(const LinePc& pc) {
    const std::string text = ReadFileBytes(pc.programDirectory() + "/result.txt");
    static const std::regex kLine(
        R"((\d{1,2} [A-Z][a-z]{2} \d{4}); (\d\d:\d\d:\d\d); ([^\r\n]*)\r\n)");
    std::vector<std::string> messages;
    auto rest = text.cbegin();
    std::smatch line;
    while (
        std::regex_search(rest, text.cend(), line, kLine, std::regex_constants::match_continuous)) {
        messages.push_back(line[3].str());
        rest = line[0].second;
    }
    EXPECT_EQ(std::string(rest, text.cend()), "") << "not a whole result line in:\n" << text;
    return messages;
}

// Every line the tool wrote to standard error is one of its own.
void ExpectOwnLinesOnly(const std::string& errors) {
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("tavrinel-ostra: ", 0), 0u) << line;
}

// A TMS-TMB file whose transfer takes a few seconds: 50 records from
// address 100 on.
std::string LongTmsFile(const LinePc& pc) {
    testing::ParameterFileBuilder file = testing::KemtraxFile();
    for (int address = 100; address < 200; address += 2)
        file.record(address, {0x12, 0x34});
    return file.endRecord().writeTo(pc.file("long.hxq"));
}

// Waits until the box's frame log holds `text`.
bool FrameLogShows(const std::string& frameLog, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFileBytes(frameLog).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(LineController, HelpAndVersionPrintWithoutStartingTheWindow) {
    const struct {
        const char* argument;
        const char* printedStart;
    } cases[] = {
        {"--help", "Usage: tavrinel-ostra "},
        {"--version", "Tavrinel-Ostra Version "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        LinePc pc;
        std::filesystem::remove(pc.programDirectory() + "/Version.ini");
        // No display and no Qt platform: a window would not even start.
        ToolProcess tool({TAVRINEL_OSTRA_PATH, c.argument}, pc.environment(false),
                         pc.workingDirectory(), pc.file("tool"));
        EXPECT_EQ(tool.waitForExit(), 0);
        EXPECT_EQ(tool.output().rfind(c.printedStart, 0), 0u) << tool.output();
        EXPECT_EQ(tool.errors(), "");
        EXPECT_FALSE(std::filesystem::exists(pc.programDirectory() + "/Version.ini"))
            << "the start-up did not run";
        EXPECT_FALSE(std::filesystem::exists(pc.programDirectory() + "/result.txt"));
        EXPECT_FALSE(std::filesystem::exists(pc.settingsFile()));
    }
}

// One run per box kind, on four station PCs at once to keep the suite short.
// The FenraS-FenraB run is the ordinary variant with its splash window, and
// its path holds a blank, handed over without quotes as a shell passes it.
TEST(LineController, EachBoxKindIsProgrammedAndVerified) {
    const struct {
        const char* family;
        const char* sample;
        const char* fileName;
        int appType;
    } kinds[] = {
        {"FenraS-FenraB", "sample-fenras.rvd", "unit 7.rvd", 0},
        {"FenraK", "sample-fenrak.kpt", "unit.kpt", 2},
        {"FenraSP-Olvin", "sample-fenrasp-olvin.wzo", "unit.wzo", 2},
        {"TMS-TMB", "sample-tms-tmb.hxq", "unit.hxq", 2},
    };
    std::vector<std::unique_ptr<LinePc>> pcs;
    std::vector<std::unique_ptr<ToolProcess>> runs;
    for (const auto& kind : kinds) {
        auto pc = std::make_unique<LinePc>(kind.appType);
        ASSERT_TRUE(
            pc->addBox(3, {"--family", kind.family, "--controller", "3.40.1", "--no-stdin"}));
        const std::string path = pc->file(kind.fileName);
        std::filesystem::copy_file(Sample(kind.sample), path);
        runs.push_back(pc->start({"/p:" + path, "/c:3", "/v:1"}));
        ASSERT_TRUE(runs.back()->started());
        pcs.push_back(std::move(pc));
    }
    for (std::size_t i = 0; i < pcs.size(); ++i) {
        SCOPED_TRACE(kinds[i].family);
        EXPECT_EQ(runs[i]->waitForExit(), 0) << runs[i]->errors();
        EXPECT_EQ(ResultMessages(*pcs[i]), std::vector<std::string>{"Success"});
        EXPECT_FALSE(std::filesystem::exists(pcs[i]->workingDirectory() + "/VerifyErrorLog.txt"));
        EXPECT_EQ(ReadFileBytes(pcs[i]->settingsFile()),
                  "[Ports]\nCOM3=" + pcs[i]->file("box-com3") + "\n")
            << "an unattended run writes no settings";
    }
}

// LinkTiming=Fast in Version.ini: the same run on a line that times every
// byte, a box that takes its time per EEPROM byte, boots after each restart
// and takes no writes for a while after that; the file ends up in the box,
// and the version file is left as it was.
TEST(LineController, TheFastLinkProgramsAndVerifiesOnARealLine) {
    LinePc pc;
    const std::string versionIni = pc.programDirectory() + "/Version.ini";
    const std::string settings = ReadFileBytes(versionIni) + "LinkTiming=Fast\r\n";
    testing::WriteFileBytes(versionIni, settings);
    ASSERT_TRUE(
        pc.addBox(3, {"--family", "FenraK", "--controller", "3.40.1", "--line-model",
                      "--eeprom-write-ms", "3", "--boot-ms", "400", "--deaf-to-writes-ms", "150"}));
    testing::ParameterFileBuilder file = testing::PlowmerFile();
    for (int address = 200; address < 240; address += 2)
        file.record(address, {static_cast<std::uint8_t>(address), 0x5A});
    const std::string path = file.endRecord().writeTo(pc.file("unit.kpt"));
    const auto run = pc.start({"/p:" + path, "/c:3", "/v:1"});
    ASSERT_TRUE(run->started());
    EXPECT_EQ(run->waitForExit(), 0) << run->errors();
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"Success"});
    EXPECT_EQ(ReadFileBytes(versionIni), settings);

    const std::string dump = pc.file("box.bin");
    ASSERT_EQ(pc.box(3).command("dump " + dump), "EEPROM written to " + dump);
    const std::string eeprom = ReadFileBytes(dump);
    ASSERT_EQ(eeprom.size(), 32768u);
    for (int address = 200; address < 240; address += 2) {
        EXPECT_EQ(static_cast<std::uint8_t>(eeprom[address]), address) << address;
        EXPECT_EQ(static_cast<std::uint8_t>(eeprom[address + 1]), 0x5A) << address + 1;
    }
}

// The run is recorded in the program directory whatever the plant database
// does: here nothing listens where the connection string points, which is
// one line on standard error without the password, and the run succeeds;
// a second line says the run waits on the station. The export then shows
// the run.
TEST(LineController, EveryRunIsRecordedAndAPlantDatabaseAwayIsOneLine) {
    LinePc pc;
    ASSERT_TRUE(pc.addBox(3, {"--family", "FenraS-FenraB", "--controller", "3.40.1", "--serial",
                              "123456", "--no-stdin"}));
    const std::string version = ReadFileBytes(pc.programDirectory() + "/Version.ini");
    testing::WriteFileBytes(pc.programDirectory() + "/Version.ini",
                            version + "RunDatabase=host=127.0.0.1 port=1 dbname=plant "
                                      "password=hunter2\r\n");
    auto run = pc.start({"/p:" + Sample("sample-fenras.rvd"), "/c:3", "/v:1"});
    EXPECT_EQ(run->waitForExit(), 0) << run->errors();
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"Success"});
    const std::string errors = run->errors();
    ExpectOwnLinesOnly(errors);
    EXPECT_NE(errors.find("tavrinel-ostra: Run database "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Run database", errors.find("Run database") + 1), std::string::npos)
        << "said once: " << errors;
    EXPECT_EQ(errors.find("hunter2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tavrinel-ostra: The run is kept in the station's run records "
                          "(RunRecords.sqlite) and forwarded to the run database later.\n"),
              std::string::npos)
        << errors;

    auto exported = pc.start({"--export-runs", "--format", "jsonl"});
    EXPECT_EQ(exported->waitForExit(), 0) << exported->errors();
    const std::string runs = exported->output();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << runs;
    for (const char* field : {R"("result":"Success")", R"("serial_number":"123456")",
                              R"("unattended":true)", R"("port":"COM3")"})
        EXPECT_NE(runs.find(field), std::string::npos) << field << " in " << runs;
}

TEST(LineController, ABoxThatDoesNotAnswerIsNoConnection) {
    LinePc pc;
    ASSERT_TRUE(pc.addBox(2, {"--silent", "--no-stdin"}));
    auto run = pc.start({"/p:" + Sample("sample-fenras.rvd"), "/c:2", "/v:1"});

    EXPECT_EQ(run->waitForExit(), 100);
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"No connection"});
}

TEST(LineController, AFailedVerificationLeavesItsLogInTheWorkingDirectory) {
    LinePc pc;
    // Writes to address 80 are acknowledged but not kept. A TMS-TMB box
    // keeps the run short: no EEPROM reset before the transfer.
    ASSERT_TRUE(pc.addBox(
        4, {"--family", "TMS-TMB", "--controller", "3.40.1", "--stuck", "80", "--no-stdin"}));
    auto run = pc.start({"/p:" + Sample("sample-tms-tmb.hxq"), "/c:4", "/v:1"});

    EXPECT_EQ(run->waitForExit(), 100);
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"Failed"});
    EXPECT_EQ(ReadFileBytes(pc.workingDirectory() + "/VerifyErrorLog.txt"),
              "Verify Error at address &H50:\r\n"
              "Data-Byte 1 should be &H14 but was &HFF\r\n"
              "---------------------------------------\r\n");
    EXPECT_FALSE(std::filesystem::exists(pc.programDirectory() + "/VerifyErrorLog.txt"));
}

// Two stations on one PC, started at the same moment: one process per port,
// one program directory and one per-user file. Each probes the other's port
// at start-up, and finds there what the other's last run left behind. A few
// quick rounds (the file is missing, so each run ends once it has its port)
// come before the round that programs both boxes.
TEST(LineController, TwoRunsAtOnceShareTheProgramDirectory) {
    LinePc pc;
    ASSERT_TRUE(pc.addBox(3, {"--family", "TMS-TMB", "--controller", "3.40.1", "--no-stdin"}));
    ASSERT_TRUE(pc.addBox(4, {"--family", "TMS-TMB", "--controller", "3.41.2", "--no-stdin"}));
    constexpr int kQuickRounds = 4;
    for (int round = 0; round < kQuickRounds; ++round) {
        auto first = pc.start({"/p:" + pc.file("missing.hxq"), "/c:3", "/v:1"});
        auto second = pc.start({"/p:" + pc.file("missing.hxq"), "/c:4", "/v:1"});
        EXPECT_EQ(first->waitForExit(), 100);
        EXPECT_EQ(second->waitForExit(), 100);
    }
    auto first = pc.start({"/p:" + Sample("sample-tms-tmb.hxq"), "/c:3", "/v:1"});
    auto second = pc.start({"/p:" + Sample("sample-tms-tmb.hxq"), "/c:4", "/v:1"});

    EXPECT_EQ(first->waitForExit(), 0) << first->errors();
    EXPECT_EQ(second->waitForExit(), 0) << second->errors();
    std::vector<std::string> expected(std::size_t{2} * kQuickRounds, "File doesn't exist");
    expected.insert(expected.end(), {"Success", "Success"});
    EXPECT_EQ(ResultMessages(pc), expected);
}

// The controller's own time-out, Ctrl-C or a shutdown in the middle of the
// transfer: the run ends as failed at its next safe point, with its line.
TEST(LineController, SigtermDuringTheTransferEndsTheRunAsFailed) {
    LinePc pc;
    const std::string frames = pc.file("frames.log");
    ASSERT_TRUE(pc.addBox(
        3, {"--family", "TMS-TMB", "--controller", "3.40.1", "--frame-log", frames, "--no-stdin"}));
    auto run = pc.start({"/p:" + LongTmsFile(pc), "/c:3", "/v:1"});
    ASSERT_TRUE(FrameLogShows(frames, "write 2 bytes at 150:"));

    run->signal(SIGTERM);

    EXPECT_EQ(run->waitForExit(5000), 100) << "within a few seconds";
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"Stopped by SIGTERM"});
    ExpectOwnLinesOnly(run->errors());
}

// No display: nobody can answer the unlock dialog of a locked box (AppType
// 0) or the lot dialog, so both are cancelled and the run ends by itself.
TEST(LineController, WithoutADisplayTheDialogsAreCancelled) {
    LinePc locked(0);
    ASSERT_TRUE(locked.addBox(3, {"--lock-password", "secret7", "--no-stdin"}));
    LinePc lot;
    testing::WriteFileBytes(lot.programDirectory() + "/Version.ini",
                            "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\nMessdatenauswertung=1\r\n"
                            "AppType=2\r\n");
    ASSERT_TRUE(lot.addBox(3, {"--no-stdin"}));
    auto lockedRun = locked.start({"/p:" + Sample("sample-fenras.rvd"), "/c:3", "/v:1"});
    auto lotRun = lot.start({"/p:" + Sample("sample-fenras.rvd"), "/c:3", "/v:1"});

    EXPECT_EQ(lockedRun->waitForExit(), 100);
    EXPECT_EQ(ResultMessages(locked), std::vector<std::string>{"Failed"});
    ExpectOwnLinesOnly(lockedRun->errors());
    EXPECT_EQ(lotRun->waitForExit(), 100);
    EXPECT_EQ(ResultMessages(lot), std::vector<std::string>{"No lot data"});
    ExpectOwnLinesOnly(lotRun->errors());
}

// A good run whose line cannot reach result.txt is no good run: a directory
// in its place, or a symbolic link planted there by another user of the
// program directory, which is not followed.
TEST(LineController, AResultLineThatCannotBeWrittenFailsTheRun) {
    LinePc blocked;
    std::filesystem::create_directory(blocked.programDirectory() + "/result.txt");
    LinePc planted;
    const std::string victim = planted.file("victim.txt");
    testing::WriteFileBytes(victim, "not the tool's\n");
    std::filesystem::create_symlink(victim, planted.programDirectory() + "/result.txt");
    const struct {
        LinePc& pc;
        const char* error;
    } cases[] = {{blocked, "Is a directory"}, {planted, "Too many levels of symbolic links"}};
    std::vector<std::unique_ptr<ToolProcess>> runs;
    for (const auto& c : cases) {
        ASSERT_TRUE(
            c.pc.addBox(3, {"--family", "TMS-TMB", "--controller", "3.40.1", "--no-stdin"}));
        runs.push_back(c.pc.start({"/p:" + Sample("sample-tms-tmb.hxq"), "/c:3", "/v:1"}));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].error);
        EXPECT_EQ(runs[i]->waitForExit(), 100);
        EXPECT_NE(runs[i]->errors().find("Cannot write the result file " +
                                         cases[i].pc.programDirectory() +
                                         "/result.txt: " + cases[i].error),
                  std::string::npos)
            << runs[i]->errors();
        ExpectOwnLinesOnly(runs[i]->errors());
    }
    EXPECT_EQ(ReadFileBytes(victim), "not the tool's\n");
}

// 200 000 characters after an opening quote, each " /p:" of them a switch
// that reads the rest of the line again. (One argument may hold at most
// 128 KiB, so the line comes in many.)
TEST(LineController, AnEndlessCommandLineIsWrongInputSyntax) {
    LinePc pc;
    std::vector<std::string> arguments{"/p:\"" + pc.file("unit")};
    for (std::size_t length = arguments[0].size(); length < 200000; length += 5)
        arguments.push_back("/p:x");
    auto run = pc.start(arguments);

    EXPECT_EQ(run->waitForExit(), 100);
    EXPECT_EQ(ResultMessages(pc), std::vector<std::string>{"Wrong input syntax"});
}

// Another station starts while this one programs, on a second name of the
// same line (the pseudo-terminal behind the box's link): its start-up probe
// leaves the line alone, and it finds the port busy.
TEST(LineController, AStationStartingOnASecondNameOfABusyLineLeavesItAlone) {
    LinePc pc;
    const std::string frames = pc.file("frames.log");
    ASSERT_TRUE(pc.addBox(
        1, {"--family", "TMS-TMB", "--controller", "3.40.1", "--frame-log", frames, "--no-stdin"}));
    pc.mapPort(2, std::filesystem::canonical(pc.file("box-com1")).string());
    auto running = pc.start({"/p:" + LongTmsFile(pc), "/c:1", "/v:1"});
    ASSERT_TRUE(FrameLogShows(frames, "write 2 bytes at 110:"));

    auto second = pc.start({"/p:" + Sample("sample-tms-tmb.hxq"), "/c:2", "/v:1"});

    EXPECT_EQ(second->waitForExit(), 100);
    EXPECT_EQ(running->waitForExit(), 0) << running->errors();
    EXPECT_EQ(ResultMessages(pc), (std::vector<std::string>{"Selected interface busy", "Success"}));
    EXPECT_NE(second->errors().find("tavrinel-ostra: COM2 ("), std::string::npos)
        << "who holds the line: " << second->errors();
    ExpectOwnLinesOnly(second->errors());
}

// --gang: three lines at once from one command line, each running the single
// run's sequence on its own port. The box on COM2 drops off its line in the
// middle of the transfer: that line alone fails. Every line has its result
// line with its port in front and a record that names its port and device,
// and the exit code is 100 since not every line ended with "Success".
TEST(LineController, AGangRunsItsLinesAtOnceAndAnUnpluggedBoxStopsOnlyItsLine) {
    LinePc pc;
    for (int com : {1, 2, 3}) {
        std::vector<std::string> box{"--family",  "FenraS-FenraB", "--controller",
                                     "3.40.1",    "--serial",      std::to_string(4700 + com),
                                     "--no-stdin"};
        if (com == 2) // after identification and the box's data, inside the transfer
            box.insert(box.end(), {"--unplug-after", "120"});
        ASSERT_TRUE(pc.addBox(com, box));
    }
    testing::ParameterFileBuilder file = testing::PlowmerFile();
    for (int address = 100; address < 300; address += 2)
        file.record(address, {0x12, 0x34});
    const std::string path = file.endRecord().writeTo(pc.file("unit.rvd"));

    auto run = pc.start({"--gang", "/p:" + path, "/c:1,2,3", "/v:1"});
    ASSERT_TRUE(run->started());
    EXPECT_EQ(run->waitForExit(), 100) << run->errors();
    std::vector<std::string> messages = ResultMessages(pc);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages,
              (std::vector<std::string>{"COM1: Success", "COM2: Failed", "COM3: Success"}));
    ExpectOwnLinesOnly(run->errors());

    auto exported = pc.start({"--export-runs", "--format", "jsonl"});
    EXPECT_EQ(exported->waitForExit(), 0) << exported->errors();
    std::istringstream records(exported->output());
    std::map<std::string, std::string> recordOfPort;
    const std::regex portField(R"re("port":"(COM\d+)")re");
    for (std::string record; std::getline(records, record);) {
        std::smatch port;
        ASSERT_TRUE(std::regex_search(record, port, portField)) << record;
        recordOfPort[port[1].str()] = record;
    }
    ASSERT_EQ(recordOfPort.size(), 3u) << exported->output();
    for (const auto& [port, result] :
         std::map<std::string, std::string>{{"COM1", R"("result":"Success")"},
                                            {"COM2", R"("result":"TransferFailed")"},
                                            {"COM3", R"("result":"Success")"}}) {
        const std::string& record = recordOfPort[port];
        EXPECT_NE(record.find(result), std::string::npos) << record;
        const std::string device = R"("device":")" + pc.file("box-com" + port.substr(3)) + "\"";
        EXPECT_NE(record.find(device), std::string::npos) << device << " in " << record;
    }
}

} // namespace
} // namespace tavrinel
