/*
 * Checks that FitLoginName keeps names of up to 24 characters, returns empty for 25 or more and
 * for empty input, and that the process user's name fits.
 */
#include "platform/login_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(LoginName, NamesOfTwentyFiveCharactersOrMoreDoNotFit) {
    EXPECT_EQ(FitLoginName("operator1"), "operator1");
    EXPECT_EQ(FitLoginName(std::string(24, 'a')), std::string(24, 'a'));
    EXPECT_EQ(FitLoginName(std::string(25, 'a')), "");
    EXPECT_EQ(FitLoginName(""), "");
}

TEST(LoginName, TheProcessUserHasOne) {
    EXPECT_LE(GetLoginName().size(), 24u);
}

} // namespace
} // namespace tavrinel
