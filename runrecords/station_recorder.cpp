#include "runrecords/station_recorder.h"

#include <chrono>
#include <utility>

namespace tavrinel::runrecords {

namespace {
constexpr auto kCheckpointInterval = std::chrono::minutes(1);
// Runs follow each other seconds apart: a checkpoint waits for this much quiet
// after a record, so that it falls between two runs.
constexpr auto kQuietBeforeCheckpoint = std::chrono::seconds(1);
} // namespace

StationRecorder::StationRecorder(std::string archivePath, Forwarder* forwarder)
    : m_archive(std::move(archivePath), RunArchive::Checkpoints::Elsewhere)
    , m_forwarder(forwarder)
    , m_checkpointer([this] { checkpoints(); }) {}

StationRecorder::~StationRecorder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_all();
    m_checkpointer.join();
}

RunRecorder::Result StationRecorder::record(const RunRecord& run) {
    std::optional<RunArchive::Damage> damage;
    {
        std::lock_guard lock(m_mutex);
        damage = std::exchange(m_damageFound, std::nullopt);
    }
    if (damage)
        m_archive.startAgainIfStill(*damage);
    Result result = m_archive.record(run);
    if (result.kept && m_forwarder)
        m_forwarder->wake();
    {
        std::lock_guard lock(m_mutex);
        m_recorded = true;
    }
    m_wakeUp.notify_all();
    return result;
}

void StationRecorder::checkpoints() {
    RunArchive archive(m_archive.path(), RunArchive::Checkpoints::Automatic,
                       RunArchive::OnDamage::Report);
    // Damage on a page of old runs, which no record reads, would otherwise
    // stay until an export or the history finds it. The station's own
    // connection starts again at the next record, before the process ends.
    std::optional<RunArchive::Damage> damage = archive.findDamage();
    std::unique_lock lock(m_mutex);
    m_damageFound = std::move(damage);
    while (!m_stopping) {
        lock.unlock();
        archive.checkpoint();
        lock.lock();
        m_wakeUp.wait_for(lock, kCheckpointInterval, [this] { return m_recorded || m_stopping; });
        // After a record: until a second has passed without another one.
        while (m_recorded && !m_stopping) {
            m_recorded = false;
            m_wakeUp.wait_for(lock, kQuietBeforeCheckpoint,
                              [this] { return m_recorded || m_stopping; });
        }
    }
}

} // namespace tavrinel::runrecords
