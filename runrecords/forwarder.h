#pragma once

#include "records/run_record.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>

namespace tavrinel::runrecords {

class PlantDatabase;
class RunArchive;

// Sends the runs kept in the local archive to the plant database, in the
// background: a run is always recorded locally first, and its recording
// never waits for the plant. Runs the plant has not taken yet stay in the
// archive and go at the next pass; every station sharing the archive
// forwards whatever waits, and the plant keeps a run once however often it
// arrives.
//
// A run the plant refuses for what it holds (a data error, not a connection,
// login or permission problem) never holds the others back: the batch is
// split until the refused run stands alone, the others go, and the refused
// one is set aside in the archive (kept there, never sent again) and said
// once.
class Forwarder {
public:
    struct Status {
        std::int64_t waiting = 0;  // runs in the archive the plant does not hold yet
        std::string problem;       // why the plant does not take them; "" when it does
        std::int64_t setAside = 0; // runs the plant refused since the start
        std::string refusal;       // the last refusal, in one line
        bool operator==(const Status&) const = default;
    };
    struct Pass {
        std::int64_t sent = 0;
        std::int64_t setAside = 0; // refused by the plant for what they hold
        bool complete = false;     // nothing waits any more
        std::string problem;
    };

    // `report` hears each new problem once, in one line without any
    // password (a wrong connection string, a refused login, a server that
    // is not there), and "" when the plant takes runs again; also, once
    // each, the runs set aside and what the server warns of. It is called
    // on the forwarding thread.
    Forwarder(std::string archivePath, std::string connection,
              std::function<void(const std::string&)> report = {});
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // Starts the forwarding thread; it passes over the archive at once, when
    // woken, and every `idleMs` (a failed pass waits longer).
    void start(int idleMs = 2000, int retryMs = 10000);
    // Ends the thread; a statement under way is abandoned (the plant
    // keeps nothing of it, and the runs stay waiting).
    void stop();
    // A run was just recorded: pass over the archive now.
    void wake();
    // Wakes the thread and waits, at most `limit`, for a pass that starts
    // now to end with nothing waiting: true when the plant holds every run
    // recorded before the call (or set aside what it refused). A plant that
    // does not answer costs `limit`, never more. Needs the thread (start()).
    bool forwardWithin(std::chrono::milliseconds limit);

    // One pass on the caller's thread: every waiting run, in batches, until
    // none waits or the plant fails. The thread uses it; so do tests.
    Pass forwardOnce();

    Status status() const;
    // What the station's status bar says of a status, in a few words: ""
    // when nothing waits and the plant takes runs; otherwise "Plant
    // database: 3 runs waiting", "Plant database offline: 3 runs waiting",
    // with ", 1 refused" when the plant refused runs.
    static std::string statusLine(const Status& status);
    // The cause behind that line, for its tooltip: why the plant does not
    // take the runs and the last run it refused, in lines of at most
    // `columns` characters; "" when there is nothing to explain.
    static std::string statusDetails(const Status& status, std::size_t columns = 72);

private:
    void loop(int idleMs, int retryMs);
    void setStatus(std::int64_t waiting, const std::string& problem);
    // Sends the runs; a batch refused for its content is split in two and
    // each half sent, down to the single run, which is set aside. False when
    // the plant failed otherwise (pass.problem says why).
    bool send(std::span<const RunRecord> runs, Pass& pass, std::string& firstRefusal);
    void tell(const std::string& line);

    std::string m_archivePath;
    std::string m_connection;
    std::function<void(const std::string&)> m_report;

    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_woken = false;
    // The passes of the thread, counted, for forwardWithin.
    std::condition_variable m_passEnded;
    std::uint64_t m_passesStarted = 0;
    std::uint64_t m_lastPassEnded = 0;
    bool m_lastPassComplete = false;
    std::atomic<bool> m_stopping{false};
    Status m_status;
    std::string m_reported;
    std::set<std::string> m_warnings; // told already; used by the passing thread
    // Used by whichever thread passes; kept between passes so that the
    // connection stays open while the plant answers.
    std::unique_ptr<RunArchive> m_archive;
    std::unique_ptr<PlantDatabase> m_plant;
    std::thread m_thread;
};

} // namespace tavrinel::runrecords
