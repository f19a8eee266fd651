#pragma once

#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "records/box_measurements.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tavrinel {

// The running number of a lot whose record lines several stations of one
// process append (the lines of a gang): each line takes its number and writes
// its record under the one lock, so the numbers in the file follow each other
// without gaps or repeats, in the order of the lines.
struct SharedRunningNumber {
    std::mutex mutex;
    std::int32_t next = 1;
};

// The lot records file of this run, owned by the main window. The lot dialog
// sets it; every Program or Verify run on a Fenra box adds one line to it.
struct LotRecords {
    LotRecords() = default;
    LotRecords(std::string filePath, std::int32_t nextNumber)
        : path(std::move(filePath))
        , runningNumber(nextNumber) {}

    std::string path;               // program directory + lot number + ".txt"; "" before any lot
    std::int32_t runningNumber = 0; // number of the next record line; 1 after each lot start
    std::string lotNumber;          // as the lot dialog took them
    std::string productName;
    // Set when the lot is shared by several stations: the number is taken
    // from here instead of runningNumber.
    std::shared_ptr<SharedRunningNumber> shared;

    bool started() const { return !path.empty(); }
};

// The first line of a record block written after the lot header.
inline constexpr const char* kRecordsColumnLine =
    "Nbr. - Operating voltage  -  Temperature  -  Status";

// One record line without its line end, e.g.
// "0003 - 24.19 VDC          -  45 \xB0" "C        -  PROGRAM + VERIFY FAILED"
// (the degree sign is the single byte 0xB0).
std::string RecordLine(std::int32_t runningNumber, std::int64_t voltageHundredths,
                       std::int64_t temperatureHundredths, const std::string& status);

enum class MeasurementRecordOutcome {
    NotFenraBox, // nothing done; the production data are not read back either
    NotKept,     // Messdatenauswertung is not 1: no line, but the read-back is due
    Written,     // line appended, running number advanced
    NotWritten,  // no lot started or the file could not be written; number unchanged
};

// The record of one Program or Verify run, with the run's result text as
// status. On a Fenra box that keeps lot records it appends the record line
// with the voltage and temperature the window shows (0 for both when none
// are shown, e.g. when the box values are not measured).
//
// Reading the production data back from the box afterwards is the caller's
// part, because the caller owns the link: whenever ProductionReadBackDue()
// says so, the programming sequence runs ReadBoxProductionData and then
// ShowPreprogrammedParameter.
//
// When the file could not be written, `writeError` gets the system's words
// for it ("No space left on device").
MeasurementRecordOutcome AppendMeasurementRecord(const std::string& status, const BoxIdentity& box,
                                                 const StartupConfig& config,
                                                 const std::optional<BoxMeasurements>& shown,
                                                 LotRecords& records,
                                                 std::string* writeError = nullptr);

// The message of a records file that could not be written.
inline std::string RecordsFileNotWritten(const std::string& path, const std::string& error) {
    return "Cannot write the records file " + path + ": " + error;
}

inline bool ProductionReadBackDue(MeasurementRecordOutcome outcome) {
    return outcome != MeasurementRecordOutcome::NotFenraBox;
}

} // namespace tavrinel
