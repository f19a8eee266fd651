#pragma once

#include "records/run_record.h"
#include "runrecords/forwarder.h"
#include "runrecords/run_archive.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tavrinel::runrecords {

// The recorder of a station: every run goes into the archive, and the
// forwarder (when the plant has a database) is woken to send it on.
//
// A record is one small append to the archive's log. Moving the log into the
// file (a checkpoint, which waits for the disk) happens on a thread of its
// own, at the start, a second after the last record and once a minute, never
// on the run's path; a process that ends before leaves the log for the next
// checkpoint. That thread also reads the whole file once at the start, for
// damage that records never run into; the next record then moves the file
// aside and starts a new one, and says so.
class StationRecorder : public RunRecorder {
public:
    StationRecorder(std::string archivePath, Forwarder* forwarder);
    ~StationRecorder() override;
    StationRecorder(const StationRecorder&) = delete;
    StationRecorder& operator=(const StationRecorder&) = delete;

    Result record(const RunRecord& run) override;
    std::string takeNotice() override { return m_archive.takeNotice(); }

private:
    void checkpoints();

    RunArchive m_archive;
    Forwarder* m_forwarder;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_recorded = false;
    bool m_stopping = false;
    // What the check of the whole file at the start found; the next record
    // starts again.
    std::optional<RunArchive::Damage> m_damageFound;
    std::thread m_checkpointer;
};

} // namespace tavrinel::runrecords
