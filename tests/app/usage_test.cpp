/*
 * Tests the command-line check that decides whether the tool only prints text. The usage text
 * comes back only when "--help" is the sole argument, and the version line plus a newline only
 * when "--version" is. Any other argument, a different case or a prefix gives nothing, and the
 * tests also name phrases the usage text must contain.
 */
#include "app/usage.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(InformationRequested, OnlyWhenHelpOrVersionIsTheWholeCommandLine) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> printed;
    } cases[] = {
        {{"--help"}, UsageText()},
        {{"--version"}, VersionLine() + "\n"},
        {{}, std::nullopt},
        {{"--help", "/c:1"}, std::nullopt}, // an unattended run that ignores the text
        {{"/p:a.rvd", "--version"}, std::nullopt},
        {{"--HELP"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"/p:--help"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        EXPECT_EQ(InformationRequested(c.arguments), c.printed);
    }
}

TEST(InformationRequested, TheUsageNamesWhatALineEngineerNeeds) {
    const std::string usage = UsageText();
    for (const char* needed :
         {"/p:", "/c:", "/v:0", "/noverify", "100", "result.txt", "TAVRINEL_HOME", "[Ports]",
          "offscreen", "VerifyErrorLog.txt", "LinkTiming=Fast", "--gang", "COM2: Success"})
        EXPECT_NE(usage.find(needed), std::string::npos) << needed;
    // The version line must begin with the product name followed by "Version ".
    EXPECT_EQ(VersionLine().rfind("Tavrinel-Ostra Version ", 0), 0u);
}

} // namespace
} // namespace tavrinel
