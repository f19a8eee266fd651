// The real program telling a line engineer why a port does not work: the
// port check of the command line, and the cause of a port that does not open
// in an unattended run.

#include "tests/e2e/line_station.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::LinePc;
using testing::ReadFileBytes;
using testing::ToolProcess;
using testing::WriteFileBytes;

bool Holds(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// COM1 is a simulated box and the station's only configured port; the
// others are summed up in one line whatever the machine's own serial devices.
TEST(PortTrouble, CheckPortsShowsTheConfiguredPortsAndFailsOnOneThatCannotBeUsed) {
    LinePc pc;
    ASSERT_TRUE(pc.addBox(1, {"--family", "fenras"}));
    {
        ToolProcess tool({TAVRINEL_OSTRA_PATH, "--check-ports"}, pc.environment(false),
                         pc.workingDirectory(), pc.file("check-1"));
        EXPECT_EQ(tool.waitForExit(), 0) << tool.output() << tool.errors();
        const std::string report = tool.output();
        EXPECT_TRUE(Holds(report, "COM1  " + pc.file("box-com1") + " -> /dev/pts/")) << report;
        EXPECT_TRUE(Holds(report, "\n      usable\n")) << report;
        EXPECT_TRUE(Holds(report, "Without a [Ports] entry (each on /dev/ttyS<n-1>): COM2"))
            << report;
        EXPECT_EQ(tool.errors(), "");
    }
    WriteFileBytes(pc.file("notes.txt"), "");
    pc.mapPort(2, pc.file("notes.txt"));
    ToolProcess tool({TAVRINEL_OSTRA_PATH, "--check-ports"}, pc.environment(false),
                     pc.workingDirectory(), pc.file("check-2"));
    EXPECT_EQ(tool.waitForExit(), 1) << tool.output();
    EXPECT_TRUE(Holds(tool.output(), "COM2  " + pc.file("notes.txt") +
                                         "\n      a regular file, not a serial device"))
        << tool.output();
    EXPECT_FALSE(std::filesystem::exists(pc.programDirectory() + "/result.txt"));
}

TEST(PortTrouble, AnUnattendedRunSaysWhyItsPortDoesNotOpen) {
    LinePc pc;
    WriteFileBytes(pc.file("notes.txt"), "COM3\n");
    pc.mapPort(3, pc.file("notes.txt"));
    auto tool = pc.start(
        {"/p:" + std::string(TAVRINEL_SAMPLES_DIR) + "/sample-fenras.rvd", "/c:3", "/v:1"});
    EXPECT_EQ(tool->waitForExit(), 100);
    const std::string result = ReadFileBytes(pc.programDirectory() + "/result.txt");
    EXPECT_TRUE(Holds(result, "; Selectedinterface not available\r\n")) << result;
    EXPECT_TRUE(Holds(tool->errors(), "tavrinel-ostra: COM3 (" + pc.file("notes.txt") +
                                          "): a regular file, not a serial device"))
        << tool->errors();
}

} // namespace
} // namespace tavrinel
