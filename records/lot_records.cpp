#include "records/lot_records.h"

#include "records/append_file.h"
#include "records/number_text.h"

#include <limits>

namespace tavrinel {

std::string RecordLine(std::int32_t runningNumber, std::int64_t voltageHundredths,
                       std::int64_t temperatureHundredths, const std::string& status) {
    // The degree sign is a byte of its own: "\xB0C" would read as one escape.
    return FormatRunningNumber(runningNumber) + " - " + FormatHundredths(voltageHundredths, 2) +
           " VDC          -  " + PlainDecimalText(temperatureHundredths) +
           " \xB0"
           "C        -  " +
           status;
}

MeasurementRecordOutcome AppendMeasurementRecord(const std::string& status, const BoxIdentity& box,
                                                 const StartupConfig& config,
                                                 const std::optional<BoxMeasurements>& shown,
                                                 LotRecords& records, std::string* writeError) {
    if (!box.isFenra())
        return MeasurementRecordOutcome::NotFenraBox;
    if (!config.keepLotRecords)
        return MeasurementRecordOutcome::NotKept;
    // Opening a file is refused until a lot is confirmed, so this only
    // guards against a run without a lot; there is no file name to write to.
    if (!records.started())
        return MeasurementRecordOutcome::NotWritten;

    std::unique_lock<std::mutex> sharedLock;
    if (records.shared)
        sharedLock = std::unique_lock(records.shared->mutex);
    std::int32_t& number = records.shared ? records.shared->next : records.runningNumber;
    const std::string line =
        RecordLine(number, shown ? shown->voltageHundredths : 0,
                   shown ? std::int64_t{shown->temperature} * 100 : 0, status) +
        "\r\n";
    // A line that did not reach the file keeps its number for the next run, so
    // the numbers in the file stay without gaps.
    const Appended appended = AppendWhole(records.path, line);
    if (!appended) {
        if (writeError)
            *writeError = appended.errorText();
        return MeasurementRecordOutcome::NotWritten;
    }
    if (number < std::numeric_limits<std::int32_t>::max())
        ++number;
    records.runningNumber = number;
    return MeasurementRecordOutcome::Written;
}

} // namespace tavrinel
