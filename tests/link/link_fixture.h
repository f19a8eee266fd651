#pragma once

#include "config/startup_config.h"
#include "domain/known_boxes.h"
#include "link/box_queries.h"
#include "link/serial_link.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {

// Counts how often a query gave the box up.
class CountingLossListener : public BoxLossListener {
public:
    void boxLost() override { ++losses; }
    int losses = 0;
};

// A link on a scripted port with the state the queries share.
class LinkFixture : public ::testing::Test {
protected:
    // A 2-byte read reply: code, address, two data bytes, check byte.
    static Bytes readReply(std::uint8_t code, int address, std::uint8_t d1, std::uint8_t d2) {
        return MakeFrame({code, HighByte(address), LowByte(address), d1, d2});
    }
    static Bytes byteReply(std::uint8_t code, int address, std::uint8_t value) {
        return MakeFrame({code, HighByte(address), LowByte(address), value});
    }
    void identifyAs(std::uint8_t code, BoxType type, int main, int sub) {
        box.answerCode = code;
        box.typeCode = type;
        box.family = type == BoxType::TmsTmb ? BoxFamily::Tms : BoxFamily::Fenra;
        box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub), 0};
        box.typeName = code == AnswerCodeOf(BoxType::TmsTmb)         ? "TMS-TMB"
                       : code == AnswerCodeOf(BoxType::FenraSFenraB) ? "FenraS-FenraB"
                       : code == AnswerCodeOf(BoxType::FenraK)       ? "FenraK"
                                                                     : "FenraSP-Olvin";
    }

    ScriptedPort port;
    VirtualClock clock;
    SerialLink link{port, clock};
    StartupConfig config;
    BoxIdentity box;
    CountingLossListener lossListener;
    BoxQueries queries{link, box, lossListener};
};

} // namespace tavrinel::testing
