// A connection string as the tool shows it: never with a password.
#include "runrecords/connection_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

struct ShownCase {
    std::string name;
    std::string connection;
    std::string shown;
};

class ConnectionText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ConnectionText, ShowsNoPassword) {
    const std::string shown = ConnectionTextWithoutPassword(GetParam().connection);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    RunDatabase, ConnectionText,
    ::testing::Values(ShownCase{"KeywordsWithoutPassword", "host=db1 dbname=plant user=ostra",
                                "user=ostra dbname=plant host=db1"},
                      ShownCase{"KeywordsWithPassword", "host=db1 password=s3cret dbname=plant",
                                "dbname=plant host=db1"},
                      ShownCase{"QuotedPassword", "host=db1 password='s3cret x' dbname=plant",
                                "dbname=plant host=db1"},
                      ShownCase{"KeyPassword", "host=db1 sslpassword=s3cret dbname=plant",
                                "dbname=plant host=db1"},
                      ShownCase{"UriWithPassword", "postgresql://ostra:s3cret@db1:5433/plant",
                                "user=ostra dbname=plant host=db1 port=5433"},
                      ShownCase{"Unreadable", "host=db1 password=s3cret 'broken", "(unreadable)"}),
    kCaseNameOfRow);

TEST(ConnectionText, AProblemOfTheStringNamesNoPassword) {
    const std::string problem = ConnectionStringProblem("password=s3cret hots=db1");
    EXPECT_NE(problem.find("hots"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
    EXPECT_EQ(ConnectionStringProblem("host=db1 dbname=plant"), "");
    EXPECT_EQ(WithoutPasswords("failed for s3cret and s3cret", "user=a password=s3cret"),
              "failed for *** and ***");
}

} // namespace
} // namespace tavrinel::testing
