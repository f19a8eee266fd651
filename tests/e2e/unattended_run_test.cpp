// The real program started as a line controller starts it, on simulated boxes
// behind pseudo-terminals: exit codes, result.txt lines and the verify log.

#include "tests/e2e/line_station.h"

#include <filesystem>
#include <regex>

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
    std::vector<std::string> expected(2 * kQuickRounds, "File doesn't exist");
    expected.insert(expected.end(), {"Success", "Success"});
    EXPECT_EQ(ResultMessages(pc), expected);
}

} // namespace
} // namespace tavrinel
