// The texts of a run record are valid UTF-8, whatever bytes came in, and
// say why a run failed.
#include "records/record_text.h"
#include "records/run_result_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

struct TextCase {
    std::string name;
    std::string bytes;
    std::string characterSet; // the locale's
    std::string text;         // as the record holds it
};

class SystemTextOfARecord : public ::testing::TestWithParam<TextCase> {};

TEST_P(SystemTextOfARecord, IsValidUtf8WithNothingLost) {
    EXPECT_EQ(SystemText(GetParam().bytes, GetParam().characterSet), GetParam().text);
}

// Bytes spelled as hexadecimal escapes, each string literal ending at one so
// that the letters after it are not read as hexadecimal digits.
INSTANTIATE_TEST_SUITE_P(
    RecordText, SystemTextOfARecord,
    ::testing::Values(
        TextCase{"Ascii", "unit 7.rvd", "ANSI_X3.4-1968", "unit 7.rvd"},
        TextCase{"Utf8",
                 "Pr\xc3\xbc"
                 "fung.rvd",
                 "UTF-8",
                 "Pr\xc3\xbc"
                 "fung.rvd"},
        TextCase{"Utf8UnderALatin1Locale",
                 "Pr\xc3\xbc"
                 "fung.rvd",
                 "ISO-8859-1",
                 "Pr\xc3\xbc"
                 "fung.rvd"},
        TextCase{"Latin1UnderAUtf8Locale",
                 "Pr\xfc"
                 "fung.rvd",
                 "UTF-8", "Pr\\xFCfung.rvd"},
        TextCase{"Latin1UnderTheCLocale",
                 "Pr\xfc"
                 "fung.rvd",
                 "ANSI_X3.4-1968", "Pr\\xFCfung.rvd"},
        TextCase{"Latin1UnderALatin1Locale",
                 "Pr\xfc"
                 "fung.rvd",
                 "ISO-8859-1",
                 "Pr\xc3\xbc"
                 "fung.rvd"},
        TextCase{"AStrayContinuationByte", "a\x80z", "UTF-8", "a\\x80z"},
        TextCase{"AnOverlongSlash", "a\xc0\xaf", "UTF-8", "a\\xC0\\xAF"},
        TextCase{"ASurrogate", "\xed\xa0\x80", "UTF-8", "\\xED\\xA0\\x80"},
        TextCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80", "UTF-8", "\\xF4\\x90\\x80\\x80"},
        TextCase{"ASequenceCutShort", "ab\xe2\x82", "UTF-8", "ab\\xE2\\x82"},
        TextCase{"AFourByteCharacter", "\xf0\x9f\x94\xa7", "UTF-8", "\xf0\x9f\x94\xa7"},
        TextCase{"ANul", std::string("a\0b", 3), "UTF-8", "a\\x00b"}),
    kCaseNameOfRow);

// Why a run failed, in the words the history shows and the window will.
struct FailureCase {
    std::string name;
    RunRecord run;
    std::string text;
};

RunRecord FailedRun(const std::string& result) {
    RunRecord run;
    run.kind = "Program";
    run.result = result;
    run.succeeded = false;
    run.resultText = "PROGRAM + VERIFY FAILED";
    return run;
}

RunRecord VerifyFailure() {
    RunRecord run = FailedRun("VerifyFailed");
    run.verifyAddress = 968;
    run.verifyExpected = "12 34";
    run.verifyRead = "12 FF";
    return run;
}

class FailureTextOfARun : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTextOfARun, NamesTheStepAndWhatItFound) {
    EXPECT_EQ(RunFailureText(GetParam().run), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(RecordText, FailureTextOfARun,
                         ::testing::Values(FailureCase{
                             "Verification", VerifyFailure(),
                             "Verification failed at address &H3C8 (968): expected 12 34, "
                             "read 12 FF"}),
                         kCaseNameOfRow);

} // namespace
} // namespace tavrinel::testing
