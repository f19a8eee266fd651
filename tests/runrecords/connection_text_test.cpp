// A connection string as the tool shows it: libpq's reading of it, never a
// piece of a password.
#include "runrecords/connection_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

// Every password below is made of these two pieces.
constexpr const char* kPieces[] = {"Qx7", "Zv4"};

struct ShownCase {
    std::string name;
    std::string connection;
    std::string shown;
    std::string problem; // part of why it cannot be used; "" when it can
};

class ConnectionText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ConnectionText, ShowsNoPieceOfAPassword) {
    const std::string shown = ConnectionTextWithoutPassword(GetParam().connection);
    const std::string problem = ConnectionStringProblem(GetParam().connection);
    EXPECT_EQ(shown, GetParam().shown);
    if (GetParam().problem.empty())
        EXPECT_EQ(problem, "");
    else
        EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
    for (const char* piece : kPieces) {
        EXPECT_EQ(shown.find(piece), std::string::npos) << shown;
        EXPECT_EQ(problem.find(piece), std::string::npos) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunDatabase, ConnectionText,
    ::testing::Values(
        ShownCase{"KeywordsWithoutPassword", "host=db1 dbname=plant user=ostra",
                  "user=ostra dbname=plant host=db1", ""},
        ShownCase{"KeywordPassword", "host=db1 password=Qx7Zv4 dbname=plant",
                  "password=*** dbname=plant host=db1", ""},
        ShownCase{"QuotedPasswordWithABlank", "host=db1 password='Qx7 Zv4' dbname=plant",
                  "password=*** dbname=plant host=db1", ""},
        ShownCase{"UnquotedPasswordWithABlank", "host=db1 password=Qx7 Zv4 dbname=plant",
                  "(unreadable)", "holds a password"},
        ShownCase{"UnquotedPasswordWithABlankAndEquals", "password=Qx7 Zv4=1 host=db1",
                  "(unreadable)", "holds a password"},
        ShownCase{"KeyPassword", "host=db1 sslpassword=Qx7Zv4 dbname=plant",
                  "dbname=plant host=db1 sslpassword=***", ""},
        ShownCase{"UriPassword", "postgresql://ostra:Qx7Zv4@db1:5433/plant",
                  "user=ostra password=*** dbname=plant host=db1 port=5433", ""},
        ShownCase{"UriPasswordWithAColon", "postgresql://ostra:Qx7:Zv4@db1/plant",
                  "user=ostra password=*** dbname=plant host=db1", ""},
        ShownCase{"UriPasswordWithAnAt", "postgresql://ostra:Qx7@Zv4@db1/plant", "(unreadable)",
                  "%40"},
        ShownCase{"UriPasswordPercentEncoded", "postgresql://ostra:Qx7%40Zv4@db1/plant",
                  "user=ostra password=*** dbname=plant host=db1", ""},
        ShownCase{"UriPasswordBadlyPercentEncoded", "postgresql://ostra:Qx7%4Zv4@db1/plant",
                  "(unreadable)", "holds a password"},
        ShownCase{"UriQueryPassword", "postgres://db1/plant?user=ostra&password=Qx7Zv4",
                  "user=ostra password=*** dbname=plant host=db1", ""},
        ShownCase{"Garbage", "host=db1 password=Qx7Zv4 'broken", "(unreadable)",
                  "holds a password"},
        ShownCase{"GarbageWithoutPassword", "host=db1 hots=x", "(unreadable)",
                  "invalid connection option \"hots\""}),
    kCaseNameOfRow);

struct ScrubCase {
    std::string name;
    std::string connection;
    std::string message;
    std::string scrubbed;
};

class MessageScrubbing : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(MessageScrubbing, TakesOutEveryPasswordAsLibpqReadsIt) {
    EXPECT_EQ(WithoutPasswords(GetParam().message, GetParam().connection), GetParam().scrubbed);
}

INSTANTIATE_TEST_SUITE_P(
    RunDatabase, MessageScrubbing,
    ::testing::Values(ScrubCase{"EveryOccurrence", "user=a password=Qx7", "failed for Qx7 and Qx7",
                                "failed for *** and ***"},
                      ScrubCase{"QuotedWithABlank", "password='Qx7 Zv4'", "no 'Qx7 Zv4' here",
                                "no '***' here"},
                      ScrubCase{"PercentEncodedInAUri", "postgresql://a:Qx7%40Zv4@db1/p",
                                "at Qx7@Zv4.", "at ***."},
                      ScrubCase{"TheLongerPasswordFirst", "password=Qx7 sslpassword=Qx7Zv4",
                                "Qx7Zv4 Qx7", "*** ***"},
                      ScrubCase{"NothingWithoutPassword", "host=db1", "Qx7", "Qx7"}),
    kCaseNameOfRow);

} // namespace
} // namespace tavrinel::testing
