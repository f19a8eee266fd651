// The transfer and the verification walk one list of records: from the
// frames of a transfer and a verification of the same bytes, every address
// written is read back. (Which bytes are then compared is up to the
// exclusion tables; a record that is not compared is still read back.)
#include "paramfile/parameter_file_format.h"
#include "tests/programming/programming_fixture.h"
#include "tests/support/case_name.h"

#include <set>

namespace tavrinel::testing {
namespace {

// Every EEPROM address the frames of commands first..last cover (1..3 bytes).
std::set<int> AddressesOf(const std::vector<Bytes>& frames, std::uint8_t firstCommand,
                          std::uint8_t lastCommand) {
    std::set<int> addresses;
    for (const Bytes& frame : frames) {
        if (frame[0] < firstCommand || frame[0] > lastCommand || frame[1] >= 0x80)
            continue;
        const int count = frame[0] - firstCommand + 1;
        const int address = frame[1] * 256 + frame[2];
        for (int i = 0; i < count; ++i)
            addresses.insert(address + i);
    }
    return addresses;
}

struct WalkCase {
    const char* name;
    BoxKind box;
    ParameterFileBuilder file;
};

class RecordWalk : public ProgrammingFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RecordWalk, EveryAddressWrittenIsReadBack) {
    const WalkCase& c = GetParam();
    identifyAs(c.box, 4, c.box.family == BoxFamily::Fenra ? 30 : 40, 0);
    ParseParameterRecords(c.file.bytes(), files.image);
    transfer().WriteInfoBlock();
    const std::size_t infoBlockFrames = port.written().size();
    transfer().TransferParameterFile(c.file.bytes());
    const std::vector<Bytes> frames = port.written();
    const std::set<int> written =
        AddressesOf({frames.begin() + static_cast<std::ptrdiff_t>(infoBlockFrames), frames.end()},
                    command::kWrite1, command::kWrite3);
    const bool verified = verification().VerifyParameterFile("p", c.file.bytes()).verified;
    EXPECT_EQ(verified, transfer().programmingCompleted());
    const std::set<int> read = AddressesOf(port.written(), command::kRead1, command::kRead3);

    for (const int address : written)
        EXPECT_TRUE(read.count(address)) << "address " << address << " written, never read back";
}

ParameterFileBuilder WithInfoBlock(ParameterFileBuilder file) {
    for (int address = 968; address < 1024; address += 2)
        file.record(address, {0x11, 0x22});
    return file.record(1500, {1, 2}).record(1502, {3});
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordWalk,
    ::testing::Values(
        // The two-byte records of the info block are written by the info
        // block step, not by the transfer: they must not move where the
        // transfer and the verification stop.
        WalkCase{"TMS-TMB info block, file cut short", kTmsTmbBox, WithInfoBlock(KemtraxFile())},
        WalkCase{"TMS-TMB info block", kTmsTmbBox, WithInfoBlock(KemtraxFile()).endRecord()},
        WalkCase{"Fenra info block with trailer", kFenraSBox,
                 WithInfoBlock(PlowmerFile()).trailer(0, 0, 0)},
        WalkCase{"records not compared on the way", kFenraSBox,
                 PlowmerFile()
                     .record(5, {1})
                     .record(24, {1, 2})
                     .record(1100, {3})
                     .record(1300, {4})
                     .endRecord()}),
    kCaseNameOfRow);

} // namespace
} // namespace tavrinel::testing
