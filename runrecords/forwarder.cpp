/*
 * Runs a worker thread that moves waiting runs from the station's archive into the plant database.
 * Each pass sends batches until none wait, marks what the plant took as forwarded, and splits a
 * batch the plant refuses for its content down to single runs, which it sets aside. After a clean
 * pass the thread sleeps `idleMs`, after a problem `retryMs`; `wake` and `forwardWithin` cut the
 * sleep short. Status, pass numbers and the wake flag are shared with callers under `m_mutex`. The
 * archive and the plant connection are made on the worker thread and kept from pass to pass.
 */
#include "runrecords/forwarder.h"

#include "runrecords/plant_database.h"
#include "runrecords/run_archive.h"

#include <algorithm>

namespace tavrinel::runrecords {

Forwarder::Forwarder(std::string archivePath, std::string connection,
                     std::function<void(const std::string&)> report)
    : m_archivePath(std::move(archivePath))
    , m_connection(std::move(connection))
    , m_report(std::move(report)) {}

Forwarder::~Forwarder() {
    stop();
}

// A second start while the thread runs does nothing. After `stop` has joined it, the thread is no
// longer joinable, so clearing `m_stopping` lets the forwarder start again.
void Forwarder::start(int idleMs, int retryMs) {
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this, idleMs, retryMs] { loop(idleMs, retryMs); });
}

void Forwarder::stop() {
    {
        // The flag is set under the mutex so that the loop's wait, which checks it under the same
        // mutex, cannot miss the notification.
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

bool Forwarder::forwardWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable() || m_stopping)
        return false;
    // A pass under way may have read the archive before the last record.
    const std::uint64_t startedBefore = m_passesStarted;
    m_woken = true;
    m_wakeUp.notify_all();
    const bool ended = m_passEnded.wait_until(
        lock, deadline, [this, startedBefore] { return m_lastPassEnded > startedBefore; });
    return ended && m_lastPassComplete;
}

namespace {

// Runs(1, "waiting") gives "1 run waiting"; Runs(3, "refused") gives "3 runs refused".
std::string Runs(std::int64_t count, const char* what) {
    return std::to_string(count) + (count == 1 ? " run " : " runs ") + what;
}

// Lines of at most `columns` characters, filled a word at a time; a word
// longer than a line (a URI, a path) is broken where the line ends.
class LineFiller {
public:
    explicit LineFiller(std::size_t columns)
        : m_columns(columns) {}

    // Example with 10 columns and "abc" on the line: "defghij" (7) finds room 6, so the line ends
    // and the word starts the next one. A 25-character word on an empty line leaves two full lines
    // of 10 and starts a third with the last 5.
    void add(std::string word) {
        while (!word.empty()) {
            if (word.size() <= room()) {
                m_text += (m_lineLength == 0 ? "" : " ") + word;
                m_lineLength += (m_lineLength == 0 ? 0 : 1) + word.size();
                return;
            }
            if (m_lineLength > 0) {
                m_text += '\n';
                m_lineLength = 0;
            } else {
                m_text += word.substr(0, m_columns) + '\n';
                word.erase(0, m_columns);
            }
        }
    }

    const std::string& text() const { return m_text; }

private:
    // What is left of the line after the blank a next word needs.
    std::size_t room() const {
        if (m_lineLength == 0)
            return m_columns;
        return m_lineLength + 1 < m_columns ? m_columns - m_lineLength - 1 : 0;
    }

    std::size_t m_columns;
    std::size_t m_lineLength = 0;
    std::string m_text;
};

// `text` in lines of at most `columns` characters, broken at blanks.
std::string Wrapped(const std::string& text, std::size_t columns) {
    LineFiller lines(columns);
    std::size_t at = 0;
    // Consecutive blanks give empty pieces, which are skipped, so the output never holds doubled
    // blanks.
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.add(text.substr(at, end - at));
        at = end + 1;
    }
    return lines.text();
}

} // namespace

// For example, a problem with 3 runs waiting and 2 set aside gives "Plant database offline: 3 runs
// waiting, 2 refused". With nothing waiting, no problem and nothing set aside, it gives "".
std::string Forwarder::statusLine(const Status& status) {
    std::string line;
    if (!status.problem.empty())
        line = status.waiting > 0 ? "Plant database offline: " + Runs(status.waiting, "waiting")
                                  : "Plant database offline";
    else if (status.waiting > 0)
        line = "Plant database: " + Runs(status.waiting, "waiting");
    if (status.setAside > 0)
        line += line.empty() ? "Plant database: " + Runs(status.setAside, "refused")
                             : ", " + std::to_string(status.setAside) + " refused";
    return line;
}

std::string Forwarder::statusDetails(const Status& status, std::size_t columns) {
    // Below 20 columns, nearly every word would be broken.
    columns = std::max<std::size_t>(columns, 20);
    std::string details;
    if (!status.problem.empty()) {
        details = Wrapped("The plant database does not take the runs: " + status.problem, columns);
        if (status.waiting > 0)
            details += "\n" + Wrapped(Runs(status.waiting, "wait") +
                                          " on this station and go as soon as it takes them again.",
                                      columns);
    }
    if (status.setAside > 0 && !status.refusal.empty())
        details += (details.empty() ? "" : "\n\n") +
                   Wrapped("Refused by the plant database: " + status.refusal, columns);
    return details;
}

Forwarder::Status Forwarder::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void Forwarder::setStatus(std::int64_t waiting, const std::string& problem) {
    bool tell = false;
    {
        std::lock_guard lock(m_mutex);
        m_status.waiting = waiting;
        m_status.problem = problem;
        // A stop is no problem of the plant's.
        if (problem != m_reported && !m_stopping) {
            m_reported = problem;
            tell = true;
        }
    }
    if (tell && m_report)
        m_report(problem);
}

void Forwarder::tell(const std::string& line) {
    if (m_report)
        m_report(line);
}

// Success marks the batch forwarded. Any failure that is not a refusal of the content ends the
// pass with the plant's error. A refused batch is halved until single runs remain, and each of
// those is set aside. Example: 8 runs with one bad run, 8 → 4+4 → 2+2 → 1+1, so seven runs go in
// and one is set aside.
bool Forwarder::send(std::span<const RunRecord> runs, Pass& pass, std::string& firstRefusal) {
    if (m_plant->insert(runs)) {
        std::vector<std::string> ids;
        ids.reserve(runs.size());
        for (const RunRecord& run : runs)
            ids.push_back(run.runId);
        // Should this fail, the runs go again and the plant keeps them once.
        if (!m_archive->markForwarded(ids)) {
            pass.problem = "Cannot mark forwarded runs in " + m_archivePath;
            return false;
        }
        pass.sent += static_cast<std::int64_t>(runs.size());
        return true;
    }
    if (!m_plant->refusedTheContent()) {
        pass.problem = m_plant->error();
        return false;
    }
    if (runs.size() == 1) {
        if (!m_archive->markRefused(runs[0].runId)) {
            pass.problem = "Cannot set aside a refused run in " + m_archivePath;
            return false;
        }
        if (firstRefusal.empty())
            firstRefusal = m_plant->error() + " (run " + runs[0].runId + ", started " +
                           runs[0].startedUtc + ", file " + runs[0].fileName + ")";
        ++pass.setAside;
        return true;
    }
    const std::size_t half = runs.size() / 2;
    // The stop is checked between the halves, so a long split does not hold up `stop`.
    return send(runs.first(half), pass, firstRefusal) && !m_stopping &&
           send(runs.subspan(half), pass, firstRefusal);
}

// The archive and plant objects are made on the first pass and then reused.
Forwarder::Pass Forwarder::forwardOnce() {
    Pass pass;
    if (!m_archive)
        m_archive = std::make_unique<RunArchive>(m_archivePath, RunArchive::Checkpoints::Automatic,
                                                 RunArchive::OnDamage::Report);
    if (!m_plant)
        m_plant = std::make_unique<PlantDatabase>(
            m_connection, [this] { return m_stopping.load(); },
            [this](const std::string& warning) {
                // Once each: a warning of the server comes with every connection.
                if (m_warnings.insert(warning).second)
                    tell(warning);
            });
    RunArchive& archive = *m_archive;
    PlantDatabase& plant = *m_plant;
    std::string firstRefusal;
    for (;;) {
        const std::vector<RunRecord> batch = archive.waiting(kRunsPerInsert);
        // An empty batch from a closed archive is its failure, not the end of the waiting runs.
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
        // A pass is complete only when the plant is reachable and no run waits any longer.
        if (batch.empty()) {
            pass.complete = true;
            break;
        }
        if (!send(batch, pass, firstRefusal) || m_stopping)
            break;
    }
    // One line sums up the pass, for example "<first refusal> and 2 more runs: set aside, …".
    // `m_status.setAside` keeps adding up across passes.
    if (pass.setAside > 0) {
        std::string line = firstRefusal;
        if (pass.setAside > 1)
            line += " and " + std::to_string(pass.setAside - 1) + " more runs";
        line += ": set aside, kept on the station and not sent again";
        {
            std::lock_guard lock(m_mutex);
            m_status.setAside += pass.setAside;
            m_status.refusal = line;
        }
        tell(line);
    }
    setStatus(archive.waitingCount(), pass.problem);
    return pass;
}

void Forwarder::loop(int idleMs, int retryMs) {
    while (!m_stopping) {
        std::uint64_t number = 0;
        {
            std::lock_guard lock(m_mutex);
            // The number is taken under the lock before the pass reads the archive, which is what
            // `forwardWithin` compares against.
            number = ++m_passesStarted;
        }
        const Pass pass = forwardOnce();
        std::unique_lock lock(m_mutex);
        m_lastPassEnded = number;
        m_lastPassComplete = pass.complete;
        m_passEnded.notify_all();
        const int pauseMs = pass.problem.empty() ? idleMs : retryMs;
        m_wakeUp.wait_for(lock, std::chrono::milliseconds(pauseMs),
                          [this] { return m_woken || m_stopping.load(); });
        // A wake that arrives during a pass leaves `m_woken` set. The next wait then returns at
        // once, and the flag is cleared only after that.
        m_woken = false;
    }
}

} // namespace tavrinel::runrecords
