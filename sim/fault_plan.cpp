#include "sim/fault_plan.h"

#include <algorithm>

namespace tavrinel::sim {

namespace {

// Fixed so that the flood stream differs from the reply stream of the same seed.
constexpr std::uint32_t kFloodSeedSalt = 0x9E3779B9u;

// Spelled out rather than std::generate_canonical, whose results differ
// between standard libraries: a seed must mean the same run everywhere.
double Uniform(std::mt19937& random) {
    return random() / 4294967296.0;
}

} // namespace

bool FaultSettings::any() const {
    return dropRate > 0 || garbageRate > 0 || badCheckRate > 0 || lateRate > 0 ||
           !stuckAddresses.empty() || silent || unplugAfterFrames > 0 || flood;
}

FaultPlan::FaultPlan(FaultSettings settings)
    : m_settings(std::move(settings))
    , m_replyRandom(m_settings.seed)
    , m_floodRandom(m_settings.seed ^ kFloodSeedSalt) {
    if (m_settings.lateMinMs < 0)
        m_settings.lateMinMs = 0;
    if (m_settings.lateMaxMs < m_settings.lateMinMs)
        m_settings.lateMaxMs = m_settings.lateMinMs;
}

ReplyFate FaultPlan::shape(Bytes& reply) {
    const double dropDraw = Uniform(m_replyRandom);
    const double garbageDraw = Uniform(m_replyRandom);
    const double badCheckDraw = Uniform(m_replyRandom);
    const double lateDraw = Uniform(m_replyRandom);
    const std::uint32_t detail = m_replyRandom();
    const std::uint32_t delayDraw = m_replyRandom();

    ReplyFate fate;
    if (dropDraw < m_settings.dropRate) {
        fate.dropped = true;
        return fate;
    }
    if (garbageDraw < m_settings.garbageRate) {
        fate.garbage = true;
        std::uint32_t bits = detail;
        reply.resize(1 + bits % 8);
        for (auto& byte : reply) {
            bits = bits * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(bits >> 24);
        }
    } else if (badCheckDraw < m_settings.badCheckRate && !reply.empty()) {
        fate.badCheck = true;
        reply.back() ^= static_cast<std::uint8_t>(1 + detail % 255);
    }
    if (lateDraw < m_settings.lateRate) {
        const auto span =
            static_cast<std::uint32_t>(m_settings.lateMaxMs - m_settings.lateMinMs) + 1u;
        fate.lateMs = m_settings.lateMinMs + static_cast<int>(delayDraw % span);
    }
    return fate;
}

bool FaultPlan::isStuck(int address) const {
    return std::find(m_settings.stuckAddresses.begin(), m_settings.stuckAddresses.end(), address) !=
           m_settings.stuckAddresses.end();
}

void FaultPlan::appendFlood(Bytes& out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(m_floodRandom() >> 24));
}

} // namespace tavrinel::sim
