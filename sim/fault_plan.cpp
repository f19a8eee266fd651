/*
 * Decides reply by reply and request by request which simulated line faults happen, using
 * FaultSettings clamped once in the constructor. Five mt19937 generators are seeded from the one
 * seed, four of them XORed with a fixed constant. Replies, delivery effects, trailing bytes, lost
 * requests and the flood therefore each draw from their own stream, and a given seed repeats a run
 * exactly. shape fixes a reply's fate and may rewrite its bytes. losesRequest and isStuck answer
 * for incoming requests and writes, and appendFlood supplies the flood bytes.
 */
#include "sim/fault_plan.h"

#include <algorithm>

namespace tavrinel::sim {

namespace {

// Fixed so that the flood stream differs from the reply stream of the same seed.
constexpr std::uint32_t kFloodSeedSalt = 0x9E3779B9u;
constexpr std::uint32_t kDeliverySeedSalt = 0x85EBCA6Bu;
constexpr std::uint32_t kRequestSeedSalt = 0xC2B2AE35u;
constexpr std::uint32_t kTrailingSeedSalt = 0x27D4EB2Fu;

// Spelled out rather than std::generate_canonical, whose results differ
// between standard libraries: a seed must mean the same run everywhere.
double Uniform(std::mt19937& random) {
    // random() gives 0 to 4294967295, so the result lies in [0, 1). Since draws are compared with
    // <, a rate of 0 never fires and a rate of 1 always does.
    return random() / 4294967296.0;
}

} // namespace

bool FaultSettings::any() const {
    return dropRate > 0 || garbageRate > 0 || badCheckRate > 0 || lateRate > 0 ||
           duplicateRate > 0 || splitRate > 0 || mergeRate > 0 || lostRequestRate > 0 ||
           trailingRate > 0 || !stuckAddresses.empty() || silent || unplugAfterFrames > 0 || flood;
}

FaultPlan::FaultPlan(FaultSettings settings)
    : m_settings(std::move(settings))
    , m_replyRandom(m_settings.seed)
    , m_floodRandom(m_settings.seed ^ kFloodSeedSalt)
    , m_deliveryRandom(m_settings.seed ^ kDeliverySeedSalt)
    , m_requestRandom(m_settings.seed ^ kRequestSeedSalt)
    , m_trailingRandom(m_settings.seed ^ kTrailingSeedSalt) {
    // Clamping keeps every max-min span at least 1, so the modulo in shape never divides by zero
    // and split pieces are at least 1 ms apart.
    if (m_settings.lateMinMs < 0)
        m_settings.lateMinMs = 0;
    if (m_settings.lateMaxMs < m_settings.lateMinMs)
        m_settings.lateMaxMs = m_settings.lateMinMs;
    if (m_settings.splitMinMs < 1)
        m_settings.splitMinMs = 1;
    if (m_settings.splitMaxMs < m_settings.splitMinMs)
        m_settings.splitMaxMs = m_settings.splitMinMs;
    if (m_settings.trailingMinMs < 0)
        m_settings.trailingMinMs = 0;
    if (m_settings.trailingMaxMs < m_settings.trailingMinMs)
        m_settings.trailingMaxMs = m_settings.trailingMinMs;
}

ReplyFate FaultPlan::shape(Bytes& reply) {
    // All twelve values are drawn before any decision, so each reply takes the same count from
    // each stream whatever befalls it. Changing one rate therefore leaves the draws for later
    // replies unchanged.
    const double dropDraw = Uniform(m_replyRandom);
    const double garbageDraw = Uniform(m_replyRandom);
    const double badCheckDraw = Uniform(m_replyRandom);
    const double lateDraw = Uniform(m_replyRandom);
    const std::uint32_t detail = m_replyRandom();
    const std::uint32_t delayDraw = m_replyRandom();

    const double duplicateDraw = Uniform(m_deliveryRandom);
    const double splitDraw = Uniform(m_deliveryRandom);
    const double mergeDraw = Uniform(m_deliveryRandom);
    const std::uint32_t splitDetail = m_deliveryRandom();

    const double trailingDraw = Uniform(m_trailingRandom);
    const std::uint32_t trailingDetail = m_trailingRandom();

    ReplyFate fate;
    if (dropDraw < m_settings.dropRate) {
        fate.dropped = true;
        // A dropped reply returns with its bytes untouched and no other fault applied.
        return fate;
    }
    if (garbageDraw < m_settings.garbageRate) {
        fate.garbage = true;
        std::uint32_t bits = detail;
        // Garbage is 1 to 8 bytes. Each byte is the top byte of the next step of a linear
        // congruential sequence started at detail.
        reply.resize(1 + bits % 8);
        for (auto& byte : reply) {
            bits = bits * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(bits >> 24);
        }
    } else if (badCheckDraw < m_settings.badCheckRate && !reply.empty()) {
        fate.badCheck = true;
        // XOR with a value from 1 to 255 always changes the last byte. It is tried only when
        // garbage was not chosen.
        reply.back() ^= static_cast<std::uint8_t>(1 + detail % 255);
    }
    if (lateDraw < m_settings.lateRate) {
        const auto span =
            static_cast<std::uint32_t>(m_settings.lateMaxMs - m_settings.lateMinMs) + 1u;
        // Example: 55-75 gives a span of 21, so lateMs is 55 plus 0 to 20. A late delay applies to
        // garbage and bad-check replies too.
        fate.lateMs = m_settings.lateMinMs + static_cast<int>(delayDraw % span);
    }
    if (mergeDraw < m_settings.mergeRate) {
        fate.merged = true;
    } else if (splitDraw < m_settings.splitRate && reply.size() > 1) {
        // splitAt falls in 1 to size-1, so neither piece is empty. A merged reply is never split.
        fate.splitAt = 1 + splitDetail % (reply.size() - 1);
        const auto span =
            static_cast<std::uint32_t>(m_settings.splitMaxMs - m_settings.splitMinMs) + 1u;
        fate.splitMs = m_settings.splitMinMs + static_cast<int>((splitDetail >> 8) % span);
    }
    fate.duplicated = duplicateDraw < m_settings.duplicateRate;
    if (trailingDraw < m_settings.trailingRate) {
        // The trailing bytes are one or two copies of a single byte taken from bits 8-15 of
        // trailingDetail. The quiet time before them uses the bits from 16 up.
        fate.trailing.assign(1 + trailingDetail % 2,
                             static_cast<std::uint8_t>(trailingDetail >> 8));
        const auto span =
            static_cast<std::uint32_t>(m_settings.trailingMaxMs - m_settings.trailingMinMs) + 1u;
        fate.trailingMs =
            m_settings.trailingMinMs + static_cast<int>((trailingDetail >> 16) % span);
    }
    return fate;
}

bool FaultPlan::losesRequest() {
    return Uniform(m_requestRandom) < m_settings.lostRequestRate;
}

bool FaultPlan::isStuck(int address) const {
    // A linear search over the list, so duplicate entries cost time but change no answer.
    return std::find(m_settings.stuckAddresses.begin(), m_settings.stuckAddresses.end(), address) !=
           m_settings.stuckAddresses.end();
}

void FaultPlan::appendFlood(Bytes& out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(m_floodRandom() >> 24));
}

} // namespace tavrinel::sim
