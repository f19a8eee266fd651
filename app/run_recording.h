#pragma once

#include "app/station_state.h"
#include "app/unattended_outcome.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "platform/settings_store.h"
#include "programming/run_outcome.h"
#include "records/lot_records.h"
#include "records/run_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrinel {

// Keeps the record of every Program or Verify run of the station, window or
// unattended, whatever its end. It notes the start when a run begins and
// builds the record from the station's state when it ends, then hands it to
// the RunRecorder (none: nothing is kept).
class RunRecording {
public:
    struct Parts {
        const StartupConfig& config;
        const StationState& state;
        ParameterFiles& parameterFiles;
        const BoxQueries& queries;
        SerialLink& link;
        const SettingsStore& settings;
        // Says what the operator should know of the recording (a damaged
        // archive moved aside, a record not kept): a message box in the
        // window, a line on standard error in an unattended run.
        Operator& person;
        RunRecorder* recorder;
        std::string station; // the host name
    };

    explicit RunRecording(Parts parts);

    // Says what the recorder found when it opened its store (the start of
    // the station): a damaged store it moved aside.
    void announce();
    // A run begins now.
    void begin();
    // A run of the window ended with `outcome`.
    void finish(const RunOutcome& outcome);
    // An unattended run ended: early, or after its Program run. False when
    // its record could not be kept (the operator was told why).
    [[nodiscard]] bool finish(const UnattendedOutcome& outcome, const std::string& resultLine);

    // The record of the last run, as it was handed over.
    const RunRecord& last() const { return m_last; }

private:
    RunRecord common(const std::string& kind) const;
    void describe(RunRecord& record, const RunOutcome& outcome) const;
    bool keep(RunRecord record);

    Parts m_parts;
    DateTime m_startedAt;
    std::int64_t m_startedMs = 0;
    std::int64_t m_commErrorsAtStart = 0;
    std::int64_t m_failedAttemptsAtStart = 0;
    RunRecord m_last;
};

// The typed end as the record names it: "Success", "VerifyFailed", ...
std::string RunResultName(RunResult result);
std::string UnattendedEndName(UnattendedEnd end);
// Every result a record can hold, each name once: the runs' results, then
// the early ends of an unattended run.
std::vector<std::string> RecordedResultNames();

// "2026-12-13T04:31:07Z" for a local time of this computer; "2026-12-13 05:31:07".
std::string UtcText(const DateTime& local);
std::string LocalText(const DateTime& local);

} // namespace tavrinel
