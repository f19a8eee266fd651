#pragma once

#include "records/run_record.h"
#include "runrecords/forwarder.h"
#include "runrecords/run_archive.h"

#include <string>

namespace tavrinel::runrecords {

// The recorder of a station: every run goes into the archive, and the
// forwarder (when the plant has a database) is woken to send it on.
class StationRecorder : public RunRecorder {
public:
    StationRecorder(std::string archivePath, Forwarder* forwarder)
        : m_archive(std::move(archivePath))
        , m_forwarder(forwarder) {}

    Result record(const RunRecord& run) override {
        Result result = m_archive.record(run);
        if (result.kept && m_forwarder)
            m_forwarder->wake();
        return result;
    }

private:
    RunArchive m_archive;
    Forwarder* m_forwarder;
};

} // namespace tavrinel::runrecords
