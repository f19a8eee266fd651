#include "runrecords/forwarder.h"

#include "runrecords/plant_database.h"
#include "runrecords/run_archive.h"

#include <chrono>

namespace tavrinel::runrecords {

Forwarder::Forwarder(std::string archivePath, std::string connection,
                     std::function<void(const std::string&)> report)
    : m_archivePath(std::move(archivePath))
    , m_connection(std::move(connection))
    , m_report(std::move(report)) {}

Forwarder::~Forwarder() {
    stop();
}

void Forwarder::start(int idleMs, int retryMs) {
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this, idleMs, retryMs] { loop(idleMs, retryMs); });
}

void Forwarder::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Forwarder::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

std::string Forwarder::StatusLine(const Status& status) {
    const std::string waiting = std::to_string(status.waiting);
    if (!status.problem.empty())
        return status.problem + " (" + waiting + " runs waiting)";
    if (status.waiting > 0)
        return waiting + " runs waiting for the run database";
    return {};
}

Forwarder::Status Forwarder::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void Forwarder::setStatus(std::int64_t waiting, const std::string& problem) {
    bool tell = false;
    {
        std::lock_guard lock(m_mutex);
        m_status = {waiting, problem};
        // A stop is no problem of the plant's.
        if (problem != m_reported && !m_stopping) {
            m_reported = problem;
            tell = true;
        }
    }
    if (tell && m_report)
        m_report(problem);
}

Forwarder::Pass Forwarder::forwardOnce() {
    Pass pass;
    if (!m_archive)
        m_archive = std::make_unique<RunArchive>(m_archivePath, RunArchive::Checkpoints::Automatic,
                                                 RunArchive::OnDamage::Report);
    if (!m_plant)
        m_plant =
            std::make_unique<PlantDatabase>(m_connection, [this] { return m_stopping.load(); });
    RunArchive& archive = *m_archive;
    PlantDatabase& plant = *m_plant;
    for (;;) {
        const std::vector<RunRecord> batch = archive.waiting(kRunsPerInsert);
        if (batch.empty() && !archive.isOpen()) {
            pass.problem = archive.error();
            break;
        }
        // Connecting with nothing to send makes a wrong login known at once,
        // not only when the next run has ended.
        if (!plant.connect()) {
            pass.problem = plant.error();
            break;
        }
        if (batch.empty()) {
            pass.complete = true;
            break;
        }
        if (!plant.insert(batch)) {
            pass.problem = plant.error();
            break;
        }
        std::vector<std::string> ids;
        ids.reserve(batch.size());
        for (const RunRecord& run : batch)
            ids.push_back(run.runId);
        // Should this fail, the runs go again and the plant keeps them once.
        if (!archive.markForwarded(ids)) {
            pass.problem = "Cannot mark forwarded runs in " + m_archivePath;
            break;
        }
        pass.sent += static_cast<std::int64_t>(batch.size());
        if (m_stopping)
            break;
    }
    setStatus(archive.waitingCount(), pass.problem);
    return pass;
}

void Forwarder::loop(int idleMs, int retryMs) {
    while (!m_stopping) {
        const Pass pass = forwardOnce();
        std::unique_lock lock(m_mutex);
        const int pauseMs = pass.problem.empty() ? idleMs : retryMs;
        m_wakeUp.wait_for(lock, std::chrono::milliseconds(pauseMs),
                          [this] { return m_woken || m_stopping.load(); });
        m_woken = false;
    }
}

} // namespace tavrinel::runrecords
