#pragma once

#include "platform/serial_port.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tavrinel::sim {

// How a simulated box misbehaves. Every random decision comes from one seeded
// generator, so a run with the same seed and the same frames misbehaves in
// exactly the same places.
struct FaultSettings {
    std::uint32_t seed = 1;

    // Per reply, each a probability from 0 to 1.
    double dropRate = 0.0;     // the reply is never sent
    double garbageRate = 0.0;  // 1 to 8 random bytes are sent instead of the reply
    double badCheckRate = 0.0; // the reply's check byte is wrong
    double lateRate = 0.0;     // the reply comes after lateMinMs..lateMaxMs
    // A late reply arrives after the 40 and 50 ms pauses of the tool and before
    // the end of its next 40 ms exchange, so it lands in the next answer.
    int lateMinMs = 55;
    int lateMaxMs = 75;
    double duplicateRate = 0.0; // the reply is sent twice
    double splitRate = 0.0;     // the reply arrives in two pieces, splitMinMs..splitMaxMs apart
    double mergeRate = 0.0;     // the reply is held back and goes out with the next one
    // Apart enough for the second piece to miss the tool's 40 ms pause.
    int splitMinMs = 30;
    int splitMaxMs = 70;
    // 1 or 2 random bytes follow the reply after a quiet line of
    // trailingMinMs..trailingMaxMs.
    double trailingRate = 0.0;
    int trailingMinMs = 0;
    int trailingMaxMs = 10;

    // Per request, a probability from 0 to 1: the frame never reaches the
    // box (it is neither obeyed nor answered).
    double lostRequestRate = 0.0;

    // EEPROM addresses whose writes are acknowledged but do not stick.
    std::vector<int> stuckAddresses{};
    // The box takes every frame but its transmit line is dead.
    bool silent = false;
    // The box drops off the line once it has taken this many frames; 0 = never.
    std::uint64_t unplugAfterFrames = 0;
    // The box keeps sending random bytes as fast as the line carries them.
    bool flood = false;

    bool any() const;
};

// The fate of one reply.
struct ReplyFate {
    bool dropped = false;
    bool garbage = false;
    bool badCheck = false;
    int lateMs = 0; // 0: on time
    bool duplicated = false;
    std::size_t splitAt = 0; // 0: in one piece; else the bytes from here come later
    int splitMs = 0;         // that much after the first piece
    bool merged = false;     // held back until the next reply
    Bytes trailing;          // stray bytes after the reply...
    int trailingMs = 0;      // ...after this much quiet
};

class FaultPlan {
public:
    explicit FaultPlan(FaultSettings settings = {});

    const FaultSettings& settings() const { return m_settings; }

    // Decides the fate of the next reply and applies it to `reply` (a dropped
    // reply is left as it was for the log; it must not be sent). The same
    // number of random draws is taken for every reply, whatever the rates, so
    // switching one fault on does not move the others.
    ReplyFate shape(Bytes& reply);
    // Decides whether the next request frame is lost on its way to the box.
    bool losesRequest();

    bool isStuck(int address) const;

    // Appends `count` flood bytes. They come from a generator of their own so
    // that flooding does not disturb the decisions about replies.
    void appendFlood(Bytes& out, std::size_t count);

private:
    FaultSettings m_settings;
    std::mt19937 m_replyRandom;
    std::mt19937 m_floodRandom;
    // The faults added later draw from generators of their own, so that a seed
    // keeps meaning the same drops, garbage and late replies as before.
    std::mt19937 m_deliveryRandom;
    std::mt19937 m_requestRandom;
    std::mt19937 m_trailingRandom;
};

} // namespace tavrinel::sim
