/*
 * Tests the verification step, which reads a parameter file's records back from a fake box over a
 * fake serial port and compares them with the file. Most tests build a file with a builder, load
 * it through the fixture, copy the loaded image into the box's EEPROM and change single bytes
 * afterward. They then call VerifyParameterFile and check the verdict, the read frames the port
 * saw, the operator's messages and the error log text. The fixture's port, clock, link, box,
 * person, files and progress are shared across a test, so loops call port.reset() between cases. A
 * few tests build their own Verification to swap in an operator, a failing link or the
 * working-directory log path.
 */
#include "config/version.h"
#include "tests/programming/programming_fixture.h"
#include "tests/programming/weaker_checks.h"
#include "tests/support/case_name.h"

#include <map>
#include <unistd.h>

namespace tavrinel::testing {
namespace {

// Each expected log entry ends with this line of 39 hyphens followed by CRLF.
const std::string kHyphens(39, '-');

class VerificationTest : public ProgrammingFixture {
protected:
    // Loads the file and then copies the loaded image into the box, so every byte matches unless
    // the test changes one afterward; the load must come first because the box is filled from it.
    bool verify(const ParameterFileBuilder& file, const std::string& name) {
        const std::string path = load(file, name);
        writeImageIntoBox();
        return verification().VerifyParameterFile(path, bytesOf(path)).verified;
    }
    // Counts only frames whose command byte lies in kRead1..kRead3, so read requests of every
    // length count and other frames do not; each comparison adds 0 or 1.
    std::size_t readRequests() const {
        std::size_t count = 0;
        for (const Bytes& frame : port.written())
            count += frame[0] >= command::kRead1 && frame[0] <= command::kRead3;
        return count;
    }
    // Message texts alone, so parameterized rows can list the expected texts without titles or
    // icons.
    std::vector<std::string> messageTexts() const { return person.texts(); }
};

// For k = 1..3 one exchange writes the command 0x20 + k followed by the address high and low bytes
// (0x03C8 becomes 0x03, 0xC8). It then sleeps 40 ms and refreshes the view once. Progress moves
// from 10 to 10 + 2k, for example 16 when k is 3, and the answer is 4 + k bytes long.
TEST_F(VerificationTest, ExchangeReadRequestSendsWaitsAndAdvances) {
    files.loadedByteCount = 50;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // Clears the frames of the previous k so written() holds exactly this exchange's frame.
        port.reset();
        // Progress and refresh count restart from the same base for each k, so the expected values
        // depend only on k.
        sequence().progress().set(10);
        view.refreshes = 0;
        const Reply answer = verification().exchangeReadRequest(k, 0x03C8);
        EXPECT_FALSE(answer.portError);
        EXPECT_EQ(port.written(),
                  std::vector<Bytes>{MakeFrame({static_cast<std::uint8_t>(0x20 + k), 0x03, 0xC8})});
        EXPECT_EQ(clock.sleeps().back(), 40);
        EXPECT_EQ(view.refreshes, 1);
        EXPECT_EQ(window().progress, 10 + 2 * k);
        EXPECT_EQ(answer.size(), 4u + k);
    }
}

// The file may end with an end record, with a trailer, or with a raw record skipped on the way to
// the trailer; each ending must verify without writing a log or showing a message.
TEST_F(VerificationTest, MatchingRecordsVerify) {
    const struct {
        const char* name;
        ParameterFileBuilder file;
    } cases[] = {
        {"end record",
         PlowmerFile().record(300, {1}).record(400, {2, 3}).record(500, {4, 5, 6}).endRecord()},
        {"trailer", PlowmerFile().record(300, {1}).record(400, {2, 3}).trailer(0, 4, 30)},
        {"skipped records reach the trailer", PlowmerFile()
                                                  .record(968, {1, 2})
                                                  .rawRecord(7, 1, 1)
                                                  .record(400, {2, 3})
                                                  .trailer(0, 4, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.reset();
        EXPECT_TRUE(verify(c.file, "p.rvd"));
        EXPECT_FALSE(logExists());
    }
    EXPECT_TRUE(person.messages().empty());
}

// All three bytes of the record differ, including 0x0C against 0x3C. The verdict comes after 7
// read requests and 20 counted communication errors, progress stays at 0 and loadFailed is set.
// The log prints values in hex with an &H prefix and no leading zeros, so 0x0C appears as &HC.
TEST_F(VerificationTest, ThreeBadBytesFailOnTheSeventhAttempt) {
    const std::string path =
        load(PlowmerFile().record(0x0300, {0x01, 0x02, 0x3C}).endRecord(), "p.rvd");
    port.box().setEepromByte(0x0300, 0xAA);
    port.box().setEepromByte(0x0301, 0xBB);
    port.box().setEepromByte(0x0302, 0x0C);
    sequence().progress().set(0);

    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    EXPECT_EQ(readRequests(), 7u);
    EXPECT_EQ(link.commErrors(), 20);
    EXPECT_EQ(window().progress, 0);
    EXPECT_TRUE(files.loadFailed);
    EXPECT_EQ(logText(), "Verify Error at address &H300:\r\n"
                         "Data-Byte 1 should be &H1 but was &HAA\r\n"
                         "Data-Byte 2 should be &H2 but was &HBB\r\n"
                         "Data-Byte 3 should be &H3C but was &HC\r\n" +
                             kHyphens + "\r\n");
}

TEST_F(VerificationTest, LogLeavesOutLinesOfMissingAnswerBytes) {
    // The box never answers: the log has the address and hyphen lines only.
    port.setFate([](const Bytes&, std::size_t) { return Fate{.lost = true}; });
    // With every answer lost the request is sent 20 times, and the log names the address without
    // any data-byte lines.
    EXPECT_FALSE(verify(PlowmerFile().record(0x03C7, {1, 2}).endRecord(), "p.rvd"));
    EXPECT_EQ(readRequests(), 20u);
    EXPECT_EQ(logText(), "Verify Error at address &H3C7:\r\n" + kHyphens + "\r\n");
}

// A verify that passes leaves an existing log untouched; the next failure replaces its whole
// content rather than appending to it.
TEST_F(VerificationTest, AnOldLogStaysUntilTheNextFailure) {
    WriteFileBytes(logPath(), "old entry\r\n");
    EXPECT_TRUE(verify(PlowmerFile().record(300, {1, 2}).endRecord(), "p.rvd"));
    EXPECT_EQ(logText(), "old entry\r\n");

    // 5 * 256 is 0x500, which the log prints as &H500.
    const std::string path = load(PlowmerFile().record(5 * 256, {7}).endRecord(), "q.rvd");
    port.box().setEepromByte(std::size_t{5} * 256, 8);
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    EXPECT_EQ(logText(), "Verify Error at address &H500:\r\n"
                         "Data-Byte 1 should be &H7 but was &H8\r\n" +
                             kHyphens + "\r\n");
}

// The default log path is a bare file name, so the log lands in whatever directory is current
// during the call. The working directory is restored right after the call so that later tests are
// not affected.
TEST_F(VerificationTest, TheLogIsWrittenToTheWorkingDirectory) {
    Verification::Parts parts{link, box, person, files, sequence().progress()};
    EXPECT_EQ(parts.logPath, "VerifyErrorLog.txt");
    Verification inWorkingDirectory(parts);
    const std::string path = load(PlowmerFile().record(300, {1}).endRecord(), "p.rvd");
    port.box().setEepromByte(300, 2);

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_FALSE(inWorkingDirectory.VerifyParameterFile(path, bytesOf(path)).verified);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(dir.file("VerifyErrorLog.txt")));
}

TEST_F(VerificationTest, AFileWithoutAValidMagicIsRefused) {
    // The magic uses an underscore where readable files use a hyphen, so it does not match.
    const std::string path = ParameterFileBuilder("Plowmer_File")
                                 .record(300, {1})
                                 .endRecord()
                                 .writeTo(dir.file("x.rvd"));
    // The file is refused before any frame is sent: exactly one message with the application title
    // and no icon quotes the path, and no log is written.
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].title, kApplicationTitle);
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(person.messages()[0].text,
              "File <<" + path + ">> is no valid Motorcontrol-Parameterization-File !");
    EXPECT_TRUE(port.written().empty());
    EXPECT_FALSE(logExists());
}

// A file cut short is refused when it is opened; should one get here, it
// cannot be said to be in the box, and nothing is read back.
TEST_F(VerificationTest, AFileCutShortFails) {
    // The records are not followed by an end record or trailer. The bytes are passed straight in
    // without a load, and no read request is sent.
    const auto file = PlowmerFile().record(968, {1, 2}).record(970, {3, 4});
    EXPECT_FALSE(verification().VerifyParameterFile("p.rvd", file.bytes()).verified);
    EXPECT_EQ(readRequests(), 0u);
    EXPECT_FALSE(logExists());
}

// A record that starts at an address that is not compared may run into
// compared ones: every byte counts by its own address.
TEST_F(VerificationTest, EachByteIsComparedByItsOwnAddress) {
    // The record at 9 covers addresses 9, 10 and 11.
    const std::string path = load(PlowmerFile().record(9, {1, 2, 3}).endRecord(), "p.rvd");
    writeImageIntoBox();
    port.box().setEepromByte(9, 0x77); // addresses up to 9 are never compared
    EXPECT_TRUE(verification().VerifyParameterFile(path, bytesOf(path)).verified);

    // Address 11 is compared, so the record fails. The log then lists all three bytes with the box
    // values, including the uncompared address 9 and the matching byte 2.
    port.box().setEepromByte(11, 0x77);
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    EXPECT_EQ(logText(), "Verify Error at address &H9:\r\n"
                         "Data-Byte 1 should be &H1 but was &H77\r\n"
                         "Data-Byte 2 should be &H2 but was &H2\r\n"
                         "Data-Byte 3 should be &H3 but was &H77\r\n" +
                             kHyphens + "\r\n");
}

// The file's magic decides which answer code the box is expected to send. A Kemtrax file expects
// the TMS-TMB code on every box, and a Plowmer file expects the code of the identified box.
TEST_F(VerificationTest, TheMagicSetsTheExpectedAnswerCode) {
    struct Case {
        const char* name;
        BoxKind box;
        bool kemtrax;
        std::uint8_t expectedCode;
    };
    const Case cases[] = {
        {"Kemtrax file, FenraS-FenraB box", kFenraSBox, true, AnswerCodeOf(BoxType::TmsTmb)},
        {"Kemtrax file, FenraK box", kFenraKBox, true, AnswerCodeOf(BoxType::TmsTmb)},
        {"Plowmer file, FenraS-FenraB box", kFenraSBox, false, AnswerCodeOf(BoxType::FenraSFenraB)},
        {"Plowmer file, FenraK box", kFenraKBox, false, AnswerCodeOf(BoxType::FenraK)},
        {"Plowmer file, FenraSP-Olvin box", kOlvinBox, false, AnswerCodeOf(BoxType::FenraSPOlvin)},
        {"Plowmer file, TMS-TMB box keeps its code", kTmsTmbBox, false,
         AnswerCodeOf(BoxType::TmsTmb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.reset();
        identifyAs(c.box, 4, 30, 0);
        // A zero code would match nothing, so only the verification can set the expected value; a
        // TMS-TMB box starts with its own code so the test shows that the code is kept.
        box.answerCode = 0x00; // stale from some earlier box
        if (c.box.typeCode == BoxType::TmsTmb)
            box.answerCode = AnswerCodeOf(BoxType::TmsTmb);
        ParameterFileBuilder file(c.kemtrax ? "Kemtrax-File" : "Plowmer-File");
        const std::string path = load(file.record(300, {1, 2}).endRecord(), "p.rvd");
        writeImageIntoBox();
        (void)verification().VerifyParameterFile(path, bytesOf(path));
        EXPECT_EQ(box.answerCode, c.expectedCode);
    }
}

// A Fenra box answers with a code other than the one a Kemtrax file expects, so all 20 requests go
// unmatched. After the box turns into TMS-TMB, the same file verifies.
TEST_F(VerificationTest, AKemtraxFileAgainstAFenraBoxExpects0xAA) {
    const std::string path = load(KemtraxFile().record(300, {1, 2}).endRecord(), "p.hxq");
    writeImageIntoBox();
    EXPECT_FALSE(
        verification().VerifyParameterFile(path, bytesOf(path)).verified); // the box answers 0xC3
    EXPECT_EQ(readRequests(), 20u);

    port.box().setType(BoxType::TmsTmb);
    EXPECT_TRUE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
}

// One record whose box content differs from the file, on each kind of box.
struct AddressCase {
    const char* name;
    BoxKind box;
    // Passed to identifyAs as its third argument; 42 gives the Rev 42 rows.
    int sub;
    int address;
    bool verified;            // true: read back but not compared
    std::size_t readRequests; // 0: refused before any request
    // Expected message texts, in the order they are shown.
    std::vector<std::string> messages;
};

class RecordAddressTest : public VerificationTest,
                          public ::testing::WithParamInterface<AddressCase> {};

// The box holds 0x13 where the file has 0x12, so the outcome shows how the address is handled. A
// compared address fails after 20 requests and an uncompared one verifies after 1. A refused
// address shows a FATAL message with the address in hex (1030 is &H406) before any request.
TEST_P(RecordAddressTest, ComparesRefusesOrWarnsByAddress) {
    const AddressCase& c = GetParam();
    SCOPED_TRACE(c.name);
    identifyAs(c.box, 4, c.sub, 0);
    const bool tms = c.box.family == BoxFamily::Tms;
    const std::string path = load(ParameterFileBuilder(tms ? "Kemtrax-File" : "Plowmer-File")
                                      .record(c.address, {0x12})
                                      .endRecord(),
                                  tms ? "p.hxq" : "p.rvd");
    port.box().setEepromByte(c.address, 0x13);

    EXPECT_EQ(verification().VerifyParameterFile(path, bytesOf(path)).verified, c.verified);
    EXPECT_EQ(readRequests(), c.readRequests);
    EXPECT_EQ(messageTexts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordAddressTest,
    ::testing::Values(
        AddressCase{"TMS-TMB, address 5", kTmsTmbBox, 40, 5, true, 1, {}},
        AddressCase{"Fenra, address 5", kFenraSBox, 30, 5, true, 1, {}},
        AddressCase{"Rev 42, address 5",
                    kFenraSBox,
                    42,
                    5,
                    false,
                    0,
                    {"FATAL ERROR! Address &H5 is in the invalid range for FW Rev42!"}},
        AddressCase{"Rev 42, address 1030",
                    kFenraSBox,
                    42,
                    1030,
                    false,
                    0,
                    {"FATAL ERROR! Address &H406 is in the invalid range for FW Rev42!"}},
        AddressCase{"TMS-TMB, 0x011C", kTmsTmbBox, 40, 0x011C, true, 1, {}},
        AddressCase{"TMS-TMB, 0x011D", kTmsTmbBox, 40, 0x011D, false, 20, {}},
        AddressCase{"Fenra, 0x0410", kFenraSBox, 30, 0x0410, false, 20, {}},
        AddressCase{"Fenra, 0x0420", kFenraSBox, 30, 0x0420, true, 1, {}},
        AddressCase{"Fenra, 884", kFenraSBox, 30, 884, true, 1, {"0"}},
        AddressCase{"TMS-TMB, 884, compared there", kTmsTmbBox, 40, 884, false, 20, {"0"}},
        AddressCase{"TMS-TMB, 890", kTmsTmbBox, 40, 890, false, 20, {"0"}},
        AddressCase{"Fenra, 1026", kFenraSBox, 30, 1026, true, 1, {"0"}},
        AddressCase{"Rev 42, 884", kFenraSBox, 42, 884, true, 1, {"0"}},
        AddressCase{"Rev 42, 1026",
                    kFenraSBox,
                    42,
                    1026,
                    false,
                    0,
                    {"FATAL ERROR! Address &H402 is in the invalid range for FW Rev42!"}}),
    kCaseNameOfRow);

// On Rev 42 the record at 884 brings a message with the application title and no icon. The refused
// record at 1030 then brings one titled FATAL ERROR with the critical icon.
TEST_F(VerificationTest, MessagesHaveTheirTitlesAndIcons) {
    identifyRev42();
    const std::string path =
        load(PlowmerFile().record(884, {1}).record(1030, {2}).endRecord(), "p.rvd");
    writeImageIntoBox();
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    ASSERT_EQ(person.messages().size(), 2u);
    EXPECT_EQ(person.messages()[0].title, kApplicationTitle);
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(person.messages()[1].title, "FATAL ERROR");
    EXPECT_EQ(person.messages()[1].icon, MessageIcon::Critical);
}

TEST_F(VerificationTest, TheZeroMessageComesBeforeTheReadRequest) {
    // Remembers how many frames the port had written each time a message is shown.
    class CountingOperator : public RecordingOperator {
    public:
        explicit CountingOperator(const FakeBox& box)
            : m_box(box) {}
        void showMessage(const std::string& title, const std::string& text,
                         MessageIcon icon) override {
            framesSent.push_back(m_box.written().size());
            // Forwards to the base class so messages() still records every message.
            RecordingOperator::showMessage(title, text, icon);
        }
        std::vector<std::size_t> framesSent;

    private:
        // Refers to the fixture's port, which outlives this operator.
        const FakeBox& m_box;
    } counting(port);
    // Builds a Verification with the counting operator and the fixture's log path; the other parts
    // are the shared ones.
    Verification withCounting({link, box, counting, files, sequence().progress(), logPath()});
    const std::string path =
        load(PlowmerFile().record(300, {1}).record(884, {2}).endRecord(), "p.rvd");
    writeImageIntoBox();
    EXPECT_TRUE(withCounting.VerifyParameterFile(path, bytesOf(path)).verified);
    // The one message came after record 300's single read and before record 884's read, which
    // makes 2 frames in all.
    EXPECT_EQ(counting.framesSent, std::vector<std::size_t>{1});
    EXPECT_EQ(port.written().size(), 2u);
}

// The refused record at 1030 is not read. The log names its address &H406 but lists the bytes of
// the record before it, at 300, whose box values match.
TEST_F(VerificationTest, ARefusedRecordLogsTheRecordBefore) {
    identifyRev42();
    const std::string path =
        load(PlowmerFile().record(300, {0x12, 0x34}).record(1030, {1, 2}).endRecord(), "p.rvd");
    writeImageIntoBox();
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
    EXPECT_EQ(logText(), "Verify Error at address &H406:\r\n"
                         "Data-Byte 1 should be &H12 but was &H12\r\n"
                         "Data-Byte 2 should be &H34 but was &H34\r\n" +
                             kHyphens + "\r\n");
}

TEST_F(VerificationTest, ImageBitsSwitchExclusionsOn) {
    // Bit 6 of image[56] excludes 16..23 on a Fenra box not on Rev 42.
    const std::string path =
        load(PlowmerFile().record(56, {0x40}).record(20, {0x01}).endRecord(), "p.rvd");
    writeImageIntoBox();
    port.box().setEepromByte(20, 0x02);
    EXPECT_TRUE(verification().VerifyParameterFile(path, bytesOf(path)).verified);

    // The bit is cleared in files.image without reloading, and the mismatch at 20 now fails; the
    // exclusion therefore follows the image as it stands when verify runs.
    files.image[56] = 0x00;
    EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
}

TEST_F(VerificationTest, PortErrorWithGoodBytesCostsTwoCounts) {
    // A separate box whose next read fails, with its own link and progress, so the failure does
    // not touch the fixture's port.
    FakeBox errorBox(clock, BoxType::FenraSFenraB);
    errorBox.failNextRead();
    SerialLink errorLink(errorBox, clock);
    TransferProgress progress(errorLink, tracker, files);
    Verification withErrors({errorLink, box, person, files, progress, logPath()});
    const std::string path = load(PlowmerFile().record(300, {1, 2}).endRecord(), "p.rvd");
    // The loaded image is copied byte by byte into this box, because writeImageIntoBox fills only
    // the fixture's port.
    for (std::size_t a = 0; a < files.image.size(); ++a)
        errorBox.box().setEepromByte(static_cast<int>(a), files.image[a]);
    // One failed read and one retry write 2 frames and count 2 errors, yet the record still
    // verifies.
    EXPECT_TRUE(withErrors.VerifyParameterFile(path, bytesOf(path)).verified);
    EXPECT_EQ(errorLink.commErrors(), 2);
    EXPECT_EQ(errorBox.written().size(), 2u);
}

// Record A (0x0100) is answered late twice; record B (0x0200) expects the
// same data as A but the box holds something else there. The first answer
// B's request gets is (or starts with) A's late answer: it passes the check
// byte, answer code and data tests; the echo and length tests refuse it, so
// B is read until its own answer shows the difference.
TEST_F(VerificationTest, ALateAnswerDoesNotStandInForTheNextRecord) {
    struct Case {
        const char* name;
        // What happens to B's first request only; later requests of B are answered normally.
        Fate firstAnswerOfB;
    };
    const Case cases[] = {
        {"late answer alone", Fate{.unanswered = true}},
        {"answers run together", Fate{.delayMs = 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.reset();
        const std::string path = load(
            PlowmerFile().record(0x0100, {0x11, 0x22}).record(0x0200, {0x11, 0x22}).endRecord(),
            "p.rvd");
        port.box().setEepromByte(0x0100, 0x11);
        port.box().setEepromByte(0x0101, 0x22);
        port.box().setEepromByte(0x0200, 0x00);
        port.box().setEepromByte(0x0201, 0x00);
        // The exact request frames for A and B, used to recognise them in the fate callback.
        const Bytes readA = Read(2, 0x0100);
        const Bytes readB = Read(2, 0x0200);
        std::map<Bytes, int> sends;
        port.setFate([&](const Bytes& frame, std::size_t) {
            // n is how often this frame had been sent before this send.
            const int n = sends[frame]++;
            if (frame == readA)
                return Fate{.delayMs = 50};
            if (frame == readB && n == 0)
                return c.firstAnswerOfB;
            return Fate{};
        });

        EXPECT_FALSE(verification().VerifyParameterFile(path, bytesOf(path)).verified);
        // The answer bytes seen after B's first send, which hold A's late answer.
        const std::optional<Bytes> firstAnswerOfB = port.answerAfterFirst(readB);
        ASSERT_TRUE(firstAnswerOfB);
        // Confirms that this answer passes the weaker checks with B's expected data, so only the
        // echo and length checks can refuse it.
        EXPECT_TRUE(WeakerReadChecksAccept(*firstAnswerOfB, AnswerCodeOf(BoxType::FenraSFenraB), 2,
                                           {0x11, 0x22}));
        // B had to be sent again, so A's answer was not taken as B's.
        EXPECT_GT(sends[readB], 1);
    }
}

} // namespace
} // namespace tavrinel::testing
