/*
 * Drives the box queries against a scripted port from LinkFixture and checks what each query
 * leaves in the box record, which frames it writes and how it counts failures. Each test first
 * sets the box state, mostly with identifyAs, then queues replies or installs a responder, calls
 * one query and reads back box, port.written(), link.commErrors() and lossListener.losses. Replies
 * are built with MakeFrame, readReply and byteReply, and carry the answer code the box was
 * identified with unless a test changes it on purpose.
 */
#include "tests/link/link_fixture.h"

#include <array>

namespace tavrinel {
namespace {

using testing::LinkFixture;

class Identification : public LinkFixture {};

TEST_F(Identification, AGoodReplyIdentifiesTheBox) {
    // Answer code 0xC3, echo 0x80 0x00, sub number 0x2A (42), main number 1, then the check byte;
    // 0x68 equals the XOR of the five bytes before it, and the failing case that ends in 0x69
    // differs only there.
    port.queueReply({0xC3, 0x80, 0x00, 0x2A, 0x01, 0x68});
    queries.AskVersion();
    EXPECT_TRUE(box.identificationSucceeded);
    EXPECT_EQ(box.typeCode, BoxType::FenraSFenraB);
    EXPECT_EQ(box.typeName, "FenraS-FenraB");
    EXPECT_EQ(box.family, BoxFamily::Fenra);
    EXPECT_EQ(box.answerCode, 0xC3);
    EXPECT_EQ(box.controller.main, 1);
    EXPECT_EQ(box.controller.sub, 42);
    // A good reply needs one identification frame and one 40 ms wait, with no retry.
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kIdentification});
    EXPECT_EQ(clock.sleeps(), std::vector<int>{40});
}

TEST_F(Identification, EveryWrongReplyDropsTheBox) {
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"wrong check byte", {0xC3, 0x80, 0x00, 0x2A, 0x01, 0x69}},
        {"unknown answer code", MakeFrame({0xC5, 0x80, 0x00, 0x2A, 0x01})},
        {"wrong echo high", MakeFrame({0xC3, 0x81, 0x00, 0x2A, 0x01})},
        {"wrong echo low", MakeFrame({0xC3, 0x80, 0x08, 0x2A, 0x01})},
        {"short", {0xC3, 0x80, 0x00, 0x2A, 0x01}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        // Every case starts from an identified box, so the checks below show what the bad reply
        // undid and not what the case before left behind.
        identifyAs(0xC3, BoxType::FenraSFenraB, 1, 42);
        // Reset so that each case sees only the loss reports caused by its own reply.
        lossListener.losses = 0;
        port.queueReply(c.reply);
        queries.AskVersion();
        EXPECT_FALSE(box.identificationSucceeded) << c.what;
        // A dropped box falls back to type None, the Tms family and no controller number.
        EXPECT_EQ(box.typeCode, BoxType::None) << c.what;
        EXPECT_EQ(box.family, BoxFamily::Tms) << c.what;
        EXPECT_EQ(box.controller.sub, kNoController) << c.what;
        EXPECT_EQ(box.typeName, "FenraS-FenraB") << c.what << ": the name is kept";
        EXPECT_EQ(lossListener.losses, 1) << c.what << ": the station is told once";
    }
}

TEST_F(Identification, APortErrorCountsAndDrops) {
    port.queueReply({0xC3, 0x80, 0x00, 0x2A, 0x01, 0x68});
    port.failReads(true);
    queries.AskVersion();
    EXPECT_FALSE(box.identificationSucceeded);
    EXPECT_EQ(box.controller.sub, kNoController);
}

class SubVersion : public LinkFixture {};

TEST_F(SubVersion, AFenraBoxGivesItsThirdNumber) {
    identifyAs(0xE9, BoxType::FenraK, 1, 20);
    // The third number is the first data byte of the reply to a read at 0x8008.
    port.queueReply(readReply(0xE9, 0x8008, 3, 0));
    queries.AskSubVersion();
    EXPECT_EQ(box.controller.third, 3);
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kSubVersion});
}

TEST_F(SubVersion, AThirdNumberEqualToTheSubNumberBecomesZero) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 42);
    // With sub number 42, a third number of 42 is taken as a repeat of the sub number and stored
    // as 0.
    port.queueReply(readReply(0xC3, 0x8008, 42, 0));
    queries.AskSubVersion();
    EXPECT_EQ(box.controller.third, 0);
}

TEST_F(SubVersion, ATmsTmbBoxCostsOneFailureAndIsNotAskedAgain) {
    identifyAs(0xAA, BoxType::TmsTmb, 1, 40);
    box.controller.third = 7;
    port.queueReply(readReply(0xAA, 0x8008, 5, 0));
    // For a TMS-TMB box the reply is not used: the old third number stays, one communication error
    // is counted and the frame is sent just once.
    queries.AskSubVersion();
    EXPECT_EQ(box.controller.third, 7);
    EXPECT_EQ(link.commErrors(), 1);
    EXPECT_EQ(port.written().size(), 1u);
}

TEST_F(SubVersion, ThreeBadRepliesForgetTheBox) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29);
    // With nothing queued, three attempts are written, then the controller number is cleared and
    // the loss listener hears of it once.
    queries.AskSubVersion(); // no reply at all
    EXPECT_EQ(port.written().size(), 3u);
    EXPECT_EQ(box.controller.sub, kNoController);
    EXPECT_EQ(lossListener.losses, 1);
}

class ProductionDataRead : public LinkFixture {
protected:
    // Answers like a box whose EEPROM holds `eeprom`.
    void answerFrom(const std::array<std::uint8_t, 2049>& eeprom, std::uint8_t code) {
        // The responder holds eeprom by reference, so the array must outlive the query; each test
        // keeps it as a local until its end. Request bytes 1 and 2 give the address, high byte
        // first.
        port.setResponder([&eeprom, code](const Bytes& request) {
            const int address = request[1] * 256 + request[2];
            // A two-byte read answers eeprom[address] and eeprom[address + 1], which the 2049
            // entries keep in range up to address 2047; any other request gets one byte.
            if (request[0] == command::kRead2)
                return readReply(code, address, eeprom[address], eeprom[address + 1]);
            return byteReply(code, address, eeprom[address]);
        });
    }
    // Receives the 56 bytes of the info block.
    std::array<std::uint8_t, 56> info{};
};

TEST_F(ProductionDataRead, ReadsInfoBlockNumbersAndTestValues) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29);
    std::array<std::uint8_t, 2049> eeprom{};
    // Each byte of the info block 968..1023 holds the low byte of its own address, so info[i] must
    // equal 968 + i cut to a byte.
    for (int a = 968; a < 1024; ++a)
        eeprom[a] = static_cast<std::uint8_t>(a);
    // Read low byte first: 0x39 0x30 gives 0x3039 = 12345 for the order number, and 0x40 0xE2 0x01
    // gives 0x01E240 = 123456 for the serial number.
    const std::uint8_t numbers[] = {0x39, 0x30, 0x40, 0xE2, 0x01};
    std::copy(std::begin(numbers), std::end(numbers), eeprom.begin() + 1168);
    // A sub-29 controller keeps its test values at 1784..1788; the sub-42 test below puts them at
    // 1768.
    for (int i = 0; i < 5; ++i)
        eeprom[1784 + i] = static_cast<std::uint8_t>(10 + i);
    answerFrom(eeprom, 0xC3);

    queries.ReadBoxProductionData(info);
    for (int i = 0; i < 56; ++i)
        EXPECT_EQ(info[i], static_cast<std::uint8_t>(968 + i));
    EXPECT_EQ(queries.production().orderNumber, "12345");
    EXPECT_EQ(queries.production().serialNumber, "123456");
    EXPECT_EQ(queries.production().testValues,
              (std::array<std::string, 5>{"10", "11", "12", "13", "14"}));
    // 28 frames cover the 56-byte info block two bytes at a time; the two fives match the five
    // number bytes and the five test values.
    EXPECT_EQ(port.written().size(), 28u + 5 + 5);
}

TEST_F(ProductionDataRead, UnprogrammedNumbersAreEmptyAndRev42ReadsItsOwnTestValues) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 42);
    std::array<std::uint8_t, 2049> eeprom{};
    // Number bytes of 0xFF count as unprogrammed and give empty strings.
    std::fill(eeprom.begin() + 1168, eeprom.begin() + 1173, 0xFF);
    for (int i = 0; i < 5; ++i)
        eeprom[1768 + i] = static_cast<std::uint8_t>(50 + i);
    answerFrom(eeprom, 0xC3);

    queries.ReadBoxProductionData(info);
    EXPECT_EQ(queries.production().orderNumber, "");
    EXPECT_EQ(queries.production().serialNumber, "");
    EXPECT_EQ(queries.production().testValues[0], "50");
}

class MeasurementRead : public LinkFixture {};

TEST_F(MeasurementRead, AWrongAnswerCodeIsStoredAndCountsOneFailure) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29);
    // The first reply carries answer code 0xE9 instead of 0xC3: its data is still kept and the
    // read is not repeated, only one error is counted.
    port.queueReply(readReply(0xE9, 0x8001, 1, 2));
    port.queueReply(readReply(0xC3, 0x8002, 3, 4));
    port.queueReply(readReply(0xC3, 0x8003, 5, 6));
    port.queueReply(readReply(0xC3, 0x8004, 7, 8));
    queries.ReadMeasurementBlock();
    EXPECT_EQ(queries.measurements(), (MeasurementBlock{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(link.commErrors(), 1);
    EXPECT_EQ(port.written().size(), 4u);
}

TEST_F(MeasurementRead, AWrongEchoIsReadAgain) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29);
    port.queueReply(readReply(0xC3, 0x8002, 9, 9)); // echo of the wrong address
    port.queueReply(readReply(0xC3, 0x8001, 1, 2));
    port.queueReply(readReply(0xC3, 0x8002, 3, 4));
    port.queueReply(readReply(0xC3, 0x8003, 5, 6));
    port.queueReply(readReply(0xC3, 0x8004, 7, 8));
    queries.ReadMeasurementBlock();
    EXPECT_EQ(queries.measurements(), (MeasurementBlock{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(port.written().size(), 5u);
    EXPECT_EQ(port.written()[0], port.written()[1]) << "the same address again";
    // The request asks for address 0x8001 and ends in 0xA3, the XOR of the three bytes before it.
    EXPECT_EQ(port.written()[0], (Bytes{0x22, 0x80, 0x01, 0xA3}));
}

TEST_F(MeasurementRead, ABoxThatStopsMidQueryEndsNotConnected) {
    identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29);
    port.queueReply(readReply(0xC3, 0x8001, 1, 2));
    queries.ReadMeasurementBlock();
    // After the one good read the next address gets three attempts with no reply, and the box is
    // then taken as gone.
    EXPECT_EQ(box.controller.sub, kNoController);
    EXPECT_EQ(port.written().size(), 4u) << "one good read, three failures";
}

} // namespace
} // namespace tavrinel
