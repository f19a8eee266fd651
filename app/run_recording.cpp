/*
 * Builds and hands over the record of each Program or Verify run, with the naming and time helpers
 * those records use. begin notes the clock and the link's error and retry totals. finish builds a
 * record from the station state through common, adds the outcome through describe, and passes it
 * to keep. keep stores it as last and gives it to the recorder when there is one. begin must come
 * before finish, because the duration and counts are measured from what it noted.
 */
#include "app/run_recording.h"

#include "app/presenter/run_presenter.h"
#include "config/version.h"
#include "platform/com_ports.h"
#include "platform/stop_request.h"
#include "programming/verify_error_log.h"
#include "records/file_digest.h"
#include "records/record_text.h"
#include "records/run_id.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace tavrinel {

namespace {

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    // Four chars hold a space, two hex digits and the terminator; the bytes 0x0A, 0xFF give "0A
    // FF".
    char hex[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

std::string ControllerText(const BoxIdentity& box) {
    // With no controller known the text is empty; otherwise it is main.sub.third, such as 3.29.1.
    if (box.controller.sub == kNoController)
        return {};
    return std::to_string(box.controller.main) + "." + std::to_string(box.controller.sub) + "." +
           std::to_string(box.controller.third);
}

} // namespace

std::string RunResultName(RunResult result) {
    switch (result) {
    case RunResult::Success:
        return "Success";
    case RunResult::Finished:
        return "Finished";
    case RunResult::FileRefused:
        return "FileRefused";
    case RunResult::WrongPassword:
        return "WrongPassword";
    case RunResult::ResetFailed:
        return "ResetFailed";
    case RunResult::TransferFailed:
        return "TransferFailed";
    case RunResult::HistoryFailed:
        return "HistoryFailed";
    case RunResult::VerifyFailed:
        return "VerifyFailed";
    }
    return "Unknown";
}

std::string UnattendedEndName(UnattendedEnd end) {
    switch (end) {
    case UnattendedEnd::CommandLineError:
        return "CommandLineError";
    case UnattendedEnd::InterfaceNotUsable:
        return "InterfaceNotUsable";
    case UnattendedEnd::InterfaceBusy:
        return "InterfaceBusy";
    case UnattendedEnd::FileRefused:
        return "FileRefused";
    case UnattendedEnd::NoConnection:
        return "NoConnection";
    case UnattendedEnd::WrongFileKind:
        return "WrongFileKind";
    case UnattendedEnd::NotCompatible:
        return "NotCompatible";
    case UnattendedEnd::NoLotData:
        return "NoLotData";
    case UnattendedEnd::Ran:
        return "Ran";
    }
    return "Unknown";
}

// Eight run results come first, then seven early ends. The FileRefused end is left out because its
// name repeats a run result, and a Ran end is recorded under its run's result.
std::vector<std::string> RecordedResultNames() {
    std::vector<std::string> names;
    for (RunResult result :
         {RunResult::Success, RunResult::Finished, RunResult::FileRefused, RunResult::WrongPassword,
          RunResult::ResetFailed, RunResult::TransferFailed, RunResult::HistoryFailed,
          RunResult::VerifyFailed})
        names.push_back(RunResultName(result));
    // A file refused before the run and a run that ran are already named above.
    for (UnattendedEnd end :
         {UnattendedEnd::CommandLineError, UnattendedEnd::InterfaceNotUsable,
          UnattendedEnd::InterfaceBusy, UnattendedEnd::NoConnection, UnattendedEnd::WrongFileKind,
          UnattendedEnd::NotCompatible, UnattendedEnd::NoLotData})
        names.push_back(UnattendedEndName(end));
    return names;
}

std::string UtcText(const DateTime& local) {
    std::tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1; // the computer's rules decide
    // mktime reads the fields as local time. gmtime_r then gives the same instant in UTC, so with
    // local time one hour ahead, 05:31:07 becomes 04:31:07Z.
    const std::time_t when = std::mktime(&fields);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string LocalText(const DateTime& local) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

RunRecording::RunRecording(Parts parts)
    : m_parts(std::move(parts)) {}

void RunRecording::announce() {
    // A station without a recorder has nothing to announce, and an empty notice shows no message.
    if (!m_parts.recorder)
        return;
    if (const std::string notice = m_parts.recorder->takeNotice(); !notice.empty())
        m_parts.person.showMessage(kApplicationTitle, notice, MessageIcon::Exclamation);
}

void RunRecording::begin() {
    Clock& clock = m_parts.link.clock();
    // Wall time is noted for the record's timestamps; the duration comes from the monotonic count
    // instead.
    m_startedAt = clock.now();
    m_startedMs = clock.monotonicMs();
    // The link's totals are running counts, so only their growth after this point is recorded.
    m_commErrorsAtStart = m_parts.link.commErrorsTotal();
    m_failedAttemptsAtStart = m_parts.link.failedAttemptsTotal();
}

RunRecord RunRecording::common(const std::string& kind) const {
    const Clock& clock = m_parts.link.clock();
    RunRecord record;
    record.runId = NewRunId();
    // Names of the system are bytes; the record holds them as the system
    // reads them.
    record.station = SystemText(m_parts.station);
    const int com = m_parts.state.comPort;
    record.port = "COM" + std::to_string(com);
    record.device = SystemText(DevicePathForCom(m_parts.settings, com));
    record.operatorLogin = SystemText(m_parts.state.loginName);
    record.startedUtc = UtcText(m_startedAt);
    record.endedUtc = UtcText(clock.now());
    record.startedLocal = LocalText(m_startedAt);
    record.durationMs = clock.monotonicMs() - m_startedMs;

    const std::string& path = m_parts.state.currentParameterFile;
    if (path != kNoFileName) {
        record.filePath = SystemText(path);
        record.fileName = SystemText(std::filesystem::path(path).filename().string());
        const FileSnapshot& snapshot = m_parts.state.files.snapshot;
        // The digest is taken only when the snapshot belongs to this path, so a snapshot of
        // another file never lends its hash.
        if (snapshot.isOf(path))
            record.fileSha256 = Sha256Hex(snapshot.bytes);
        // The figures the window shows beside the file, not those of the
        // image the run stamped its info block into.
        const auto sums = m_parts.parameterFiles.fileChecksums();
        if (m_parts.state.files.fileLoaded && sums) {
            record.checksumXor = sums->xorSum;
            // Only the low byte of the sum is kept, so a sum of 300 records 44.
            record.checksumSum = static_cast<int>(sums->sum % 256);
        }
    }

    const BoxIdentity& box = m_parts.state.box;
    // Family, type and controller are filled only once a controller or a box type is known;
    // otherwise they stay as default-built.
    if (box.controller.sub != kNoController || box.typeCode != BoxType::None) {
        record.boxFamily = box.isFenra() ? "Fenra" : "Tms";
        record.boxType = box.typeName;
        record.controllerVersion = ControllerText(box);
    }
    record.serialNumber = m_parts.queries.production().serialNumber;
    record.orderNumber = m_parts.queries.production().orderNumber;
    // Lot number and product go in only when lot records are kept and a lot has started.
    if (m_parts.config.keepLotRecords && m_parts.state.lot.started()) {
        record.lotNumber = m_parts.state.lot.lotNumber;
        record.productName = m_parts.state.lot.productName;
    }

    record.kind = kind;
    record.unattended = m_parts.state.unattended;
    record.runOption = m_parts.state.option == RunOption::Verify ? "Verify" : "Program";
    record.linkTiming = m_parts.link.timing() == LinkTiming::Fast ? "Fast" : kSpecLinkTiming;
    // These count only what happened since begin: a total of 12 against 10 at begin records 2.
    record.retries = m_parts.link.failedAttemptsTotal() - m_failedAttemptsAtStart;
    record.commErrors = m_parts.link.commErrorsTotal() - m_commErrorsAtStart;
    // A stop requested by a signal is named in the record, whatever the outcome.
    if (StopRequest::requested())
        record.stoppedBy = StopRequest::signalName();
    return record;
}

void RunRecording::describe(RunRecord& record, const RunOutcome& outcome) const {
    // Verification counts as run when it passed or when it left a failure.
    record.verificationRan = outcome.verified || outcome.verifyFailure.has_value();
    record.result = RunResultName(outcome.result);
    record.succeeded = outcome.succeeded();
    record.resultText = outcome.resultText();
    // When the outcome has no result text, its refusal text takes that place.
    if (record.resultText.empty())
        record.resultText = outcome.refusal;
    if (const auto& failure = outcome.verifyFailure) {
        // The failure type sets how many bytes are shown, clamped to 1..3, so type 0 gives one
        // byte and type 5 gives three.
        const std::size_t count = static_cast<std::size_t>(std::clamp(failure->type, 1, 3));
        record.verifyAddress = failure->address;
        // The read bytes are also capped by what the reply holds past its header, so a four-byte
        // reply yields at most one byte.
        record.verifyExpected = HexBytes(failure->expected.data(), count);
        // The data bytes of a read reply follow its three header bytes.
        if (failure->answer.size() > 3)
            record.verifyRead =
                HexBytes(failure->answer.data() + 3, std::min(count, failure->answer.size() - 3));
    }
}

void RunRecording::finish(const RunOutcome& outcome) {
    RunRecord record = common(outcome.kind == RunKind::Verify ? "Verify" : "Program");
    describe(record, outcome);
    keep(std::move(record));
}

bool RunRecording::finish(const UnattendedOutcome& outcome, const std::string& resultLine) {
    // An unattended run is always recorded as Program. Without a run, its early end names the
    // result and the record counts as failed.
    RunRecord record = common("Program");
    if (outcome.run) {
        describe(record, *outcome.run);
    } else {
        record.result = UnattendedEndName(outcome.end);
        record.succeeded = false;
    }
    // What result.txt says is what the line controller saw.
    record.resultText = resultLine;
    // A signal noted on the outcome replaces whatever common found.
    if (!outcome.stoppedBy.empty())
        record.stoppedBy = outcome.stoppedBy;
    return keep(std::move(record));
}

bool RunRecording::keep(RunRecord record) {
    // The box's texts and whatever else came in as bytes.
    MakeTextsValid(record);
    // The record becomes last() before the recorder is checked, so last() holds it even when
    // nothing is stored.
    m_last = std::move(record);
    const RunRecord& kept = m_last;
    if (!m_parts.recorder)
        return true; // a station without records keeps nothing by design
    const RunRecorder::Result result = m_parts.recorder->record(kept);
    // A recorder notice is shown even when the record was kept. A record not kept also gets a
    // critical message carrying the recorder's error.
    if (!result.notice.empty())
        m_parts.person.showMessage(kApplicationTitle, result.notice, MessageIcon::Exclamation);
    if (!result.kept)
        m_parts.person.showMessage(kApplicationTitle, "The run was not recorded: " + result.error,
                                   MessageIcon::Critical);
    return result.kept;
}

} // namespace tavrinel
