#pragma once

#include "app/presenter/window_state.h"
#include "config/startup_config.h"
#include "link/box_queries.h"
#include "app/presenter/connection_display.h"
#include "link/serial_link.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {

// A link on a scripted port with the state the queries share.
class LinkFixture : public ::testing::Test {
protected:
    // A 2-byte read reply: code, address, two data bytes, check byte.
    static Bytes ReadReply(std::uint8_t code, int address, std::uint8_t d1, std::uint8_t d2) {
        return MakeFrame({code, HighByte(address), LowByte(address), d1, d2});
    }
    static Bytes ByteReply(std::uint8_t code, int address, std::uint8_t value) {
        return MakeFrame({code, HighByte(address), LowByte(address), value});
    }
    void identifyAs(std::uint8_t code, std::int16_t type, std::uint8_t family, int main, int sub) {
        box.answerCode = code;
        box.typeCode = type;
        box.familyFlag = family;
        box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub), 0};
        box.typeName = code == answer::kTmsTmb         ? "TMS-TMB"
                       : code == answer::kFenraSFenraB ? "FenraS-FenraB"
                       : code == answer::kFenraK       ? "FenraK"
                                                       : "FenraSP-Olvin";
    }

    ScriptedPort port;
    VirtualClock clock;
    SerialLink link{port, clock};
    StartupConfig config;
    MainWindowState window;
    BoxIdentity box;
    ConnectionDisplay display{window, config, box};
    BoxQueries queries{link, box, display, window};
};

} // namespace tavrinel::testing
