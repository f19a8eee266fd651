#include "app/command_line.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

struct GrammarCase {
    const char* name;
    std::string commandLine;
    std::string p;
    std::string c;
    std::string v;
    bool noVerify;
    std::int16_t error;
    std::string message;
};

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, ReadsTheSwitchesAsALineControllerWritesThem) {
    const GrammarCase& c = GetParam();
    CommandLineValues values;
    ASSERT_TRUE(ParseCommandLine(c.commandLine, values));
    EXPECT_EQ(values.p, c.p);
    EXPECT_EQ(values.c, c.c);
    EXPECT_EQ(values.v, c.v);
    EXPECT_EQ(values.noVerify, c.noVerify);
    EXPECT_EQ(values.error, c.error);
    EXPECT_EQ(values.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Grammar,
    ::testing::Values(
        GrammarCase{"quoted path with a blank", R"(/p:"C:\data\unit 7.rvd" /c:3 /v:1)",
                    R"(C:\data\unit 7.rvd)", "3", "1", false, 0, ""},
        GrammarCase{"linux path", "/p:/var/params/x.rvd /c:2 /v:1", "/var/params/x.rvd", "2", "1",
                    false, 0, ""},
        GrammarCase{"linux path with blank", R"(/p:"/data/unit 7.rvd" /c:3 /v:1)",
                    "/data/unit 7.rvd", "3", "1", false, 0, ""},
        GrammarCase{"capital NoVerify after a blank", "/p:a.rvd /c:1 /NoVerify /v:0", "a.rvd", "1",
                    "0", true, 0, ""},
        GrammarCase{"noverify at the very start does not count", "/noverify /p:a.rvd", "a.rvd", "",
                    "", false, 0, ""},
        GrammarCase{"p without colon", "/p a.rvd /c:1", "", "1", "", false, kWrongInputSyntax,
                    "Wrong input syntax"},
        GrammarCase{"capital P is another switch", "/P:a.rvd /c:1", "", "1", "", false, 0, ""},
        GrammarCase{"unbalanced quote swallows the line", R"(/p:"C:\x y.rvd /c:4 /v:1)",
                    R"(C:\x y.rvd /c:4 /v:1)", "4", "1", false, kUnbalancedQuote,
                    "Wrong use of \""},
        GrammarCase{"repeated switches are joined", "/p:ab /c:1 /p:cd", "abcd", "1", "", false, 0,
                    ""},
        // The scan also looks inside the value: the second "/p:" is read again, and its
        // quote opens a group that swallows the rest of the line.
        GrammarCase{"a value holding a switch is read again", R"(/p:"x /p:y" /c:5)", "x /p:yy /c:5",
                    "5", "", false, kUnbalancedQuote, "Wrong use of \""},
        GrammarCase{"quotes anywhere group blanks", R"(/p:a" "b /c:1)", "a b", "1", "", false, 0,
                    ""},
        GrammarCase{"other text ignored", "hello /c:7 world", "", "7", "", false, 0, ""},
        // Switches count only at the start or after a blank, so a path may
        // hold what looks like one...
        GrammarCase{"switch-like text inside a path", "/p:/data/c:/p:x/v:1.rvd /c:2",
                    "/data/c:/p:x/v:1.rvd", "2", "", false, 0, ""},
        GrammarCase{"noverify inside a path does not count", "/p:/data/noverify.rvd /c:2",
                    "/data/noverify.rvd", "2", "", false, 0, ""},
        // ...but a blank before it starts one, inside quotes as well.
        GrammarCase{"blank and /v inside a quoted path", R"(/p:"/data/unit 7 /v2.rvd" /c:1)",
                    "/data/unit 7 /v2.rvd", "1", "", false, kWrongInputSyntax,
                    "Wrong input syntax"}),
    testing::kCaseNameOfRow);

TEST(Grammar, AnEmptyCommandLineIsTheInteractiveTool) {
    CommandLineValues values;
    EXPECT_FALSE(ParseCommandLine("", values));
}

TEST(Grammar, TheLastErrorFoundRemains) {
    // The p switch leaves a quote open, the c switch (found inside the
    // swallowed text) has no colon: the c error is the last one found.
    CommandLineValues values;
    ParseCommandLine(R"(/p:"unbalanced /c 3)", values);
    EXPECT_EQ(values.error, kWrongInputSyntax);
    EXPECT_EQ(values.message, "Wrong input syntax");

    CommandLineValues later;
    ParseCommandLine(R"(/p:"x" /c 3 /v:")", later);
    EXPECT_EQ(later.error, kUnbalancedQuote);
    EXPECT_EQ(later.message, "Wrong use of \"");
}

TEST(Grammar, ALineOverTheLimitIsWrongInputSyntax) {
    // The switches are all there, but a line this long is no controller's.
    const std::string line = "/p:a.rvd /c:1 /v:1 " + std::string(kCommandLineLimit, 'x');
    CommandLineValues values;
    ASSERT_TRUE(ParseCommandLine(line, values));
    EXPECT_EQ(values.error, kWrongInputSyntax);
    EXPECT_EQ(values.message, "Wrong input syntax");
    EXPECT_EQ(values.p, "");
    EXPECT_EQ(values.c, "");
}

TEST(Grammar, AValueReadAgainAndAgainStopsAtTheLimit) {
    // After an opening quote every later switch reads the rest of the line
    // again: just under the limit that would be a value of hundreds of
    // megabytes. It stops where the value outgrows the limit.
    std::string line = "/c:2 /p:\"";
    while (line.size() + 5 < kCommandLineLimit)
        line += " /p:x";
    CommandLineValues values;
    ASSERT_TRUE(ParseCommandLine(line, values));
    EXPECT_EQ(values.error, kWrongInputSyntax);
    EXPECT_EQ(values.p, "");
    EXPECT_EQ(values.c, "2");
}

TEST(Grammar, CompatibilityCheckIsSkippedOnlyByZero) {
    EXPECT_FALSE(CompatibilityCheckRequested("0"));
    EXPECT_FALSE(CompatibilityCheckRequested("01"));
    EXPECT_TRUE(CompatibilityCheckRequested("1"));
    EXPECT_TRUE(CompatibilityCheckRequested("9"));
    EXPECT_TRUE(CompatibilityCheckRequested(""));
    EXPECT_TRUE(CompatibilityCheckRequested("x"));
}

TEST(JoinedCommandLine, PutsBackTheQuotesTheShellRemoved) {
    EXPECT_EQ(JoinCommandLine({"/p:/data/unit 7.rvd", "/c:3", "/v:1"}),
              R"(/p:"/data/unit 7.rvd" /c:3 /v:1)");
    EXPECT_EQ(JoinCommandLine({R"(/p:"/data/unit 7.rvd")", "/c:3"}),
              R"(/p:"/data/unit 7.rvd" /c:3)");
    EXPECT_EQ(JoinCommandLine({"two words", "/c:3"}), R"("two words" /c:3)");
    EXPECT_EQ(JoinCommandLine({}), "");

    // Both ways of handing over the same line read the same.
    CommandLineValues fromShell;
    CommandLineValues typed;
    ParseCommandLine(JoinCommandLine({"/p:/data/unit 7.rvd", "/c:3", "/v:1"}), fromShell);
    ParseCommandLine(R"(/p:"/data/unit 7.rvd" /c:3 /v:1)", typed);
    EXPECT_EQ(fromShell.p, typed.p);
    EXPECT_EQ(fromShell.p, "/data/unit 7.rvd");
}

} // namespace
} // namespace tavrinel
