/*
 * Drives a Program or Verify run from the operator's command to its settled and recorded outcome.
 * Both commands first test the snapshot of the current file, the bytes read when it was opened,
 * and refuse it with a message before anything is sent. A Program run then flushes the line,
 * unlocks the box, resets its EEPROM (only for boxes whose isFenra() holds, outside parallel
 * programming), writes the info block and the records, settles, may clear history and verifies.
 * ParameterTransfer, Verification and the shared TransferProgress carry out the exchanges, while
 * RunProgress hears of each step and each settled result. Every Program path leaves through
 * endSteps.
 */
#include "programming/programming_sequence.h"

#include "config/version.h"
#include "link/box_restart.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"
#include "programming/reset_markers.h"
#include "programming/rev42_files.h"

namespace tavrinel {

namespace {

// The longest wait for the box after a completed transfer; in parallel programming it is a fixed
// sleep, since no box is listened to.
constexpr int kSettleAfterTransferMs = 2000;
// Settling after a restart frame; the fast link folds it into its own wait, so that wait lasts at
// most kRestartMs plus 500 ms.
constexpr int kSettleAfterRestartMs = 500;
// The pause between releasing the box and reporting the end of a Program run.
constexpr int kEndPauseMs = 100;
// From this controller sub-version on a box can clear its history; below it, only one box type
// also does (see historyWanted).
constexpr int kFirstSubVersionWithHistory = 29;

} // namespace

ProgrammingSequence::ProgrammingSequence(const Parts& parts)
    : m_parts(parts)
    , m_progress(parts.link, parts.progress, parts.files)
    , m_transfer({parts.link, parts.box, parts.config, parts.person, parts.files, m_progress})
    , m_verification(
          {parts.link, parts.box, parts.person, parts.files, m_progress, parts.verifyLogPath}) {}

std::string FileChangedMessage(const std::string& path) {
    return "File <<" + path + ">> has changed since it was opened. Open it again !";
}

// The tests run in order: boxes where isFenra() is false, then two specific Fenra types, then the
// remaining Fenra types; only that last group also looks at the file bytes.
std::optional<std::string> FileKindMismatch(const BoxIdentity& box, const std::string& path,
                                            std::span<const std::uint8_t> fileBytes) {
    const std::string ending = FileEnding(path);
    if (!box.isFenra()) {
        if (ending != ".hxq")
            return "Only *.hxq files can be used with TMS or TMB!";
        return std::nullopt;
    }
    if (box.typeCode == BoxType::FenraK) {
        if (ending != ".kpt")
            return "Only *.kpt files can be used with FenraK!";
        return std::nullopt;
    }
    if (box.typeCode == BoxType::FenraSPOlvin) {
        if (ending != ".wzo")
            return "Only *.wzo files can be used with FenraSP-Olvin!";
        return std::nullopt;
    }
    if (ending != ".rvd")
        return "Only *.rvd files can be used with FenraS or FenraB!";
    // Example: a ".rvd" file for a box on Rev 42 firmware passes the ending test but is still
    // refused unless its bytes pass IsRev42ConvertedFileBytes.
    if (IsFirmwareRev42(box) && !IsRev42ConvertedFileBytes(fileBytes))
        return "This file was not converted for use with firmware = Rev 42!";
    return std::nullopt;
}

std::span<const std::uint8_t> ProgrammingSequence::snapshotBytes() const {
    const FileSnapshot* snapshot = m_parts.parameterFiles.currentSnapshot();
    // With no snapshot the span is empty, so the checks and the transfer get no bytes at all.
    return snapshot ? std::span<const std::uint8_t>(snapshot->bytes)
                    : std::span<const std::uint8_t>();
}

std::optional<std::string> ProgrammingSequence::snapshotRefusal() const {
    const std::string& path = m_parts.currentFile;
    // A changed file is refused for that reason first, before its records are inspected for the
    // markers.
    if (!m_parts.parameterFiles.currentFileUnchanged())
        return FileChangedMessage(path);
    const bool rev42 = IsFirmwareRev42(m_parts.box);
    // The markers are looked for at the Rev 42 addresses when the box runs that firmware, so one
    // file can pass for one box and be refused for another.
    if (FileArmsEepromReset(ReadRecordList(snapshotBytes()), rev42))
        return ArmedMarkersMessage(rev42);
    return std::nullopt;
}

RunOutcome ProgrammingSequence::refuse(RunKind kind, std::string message) {
    m_parts.person.showMessage(kApplicationTitle, message, MessageIcon::Information);
    // A refused run is settled as FileRefused, whose resultText is empty, and it is never
    // recorded.
    RunOutcome outcome(kind, RunResult::FileRefused);
    outcome.refusal = std::move(message);
    m_parts.progress.settled(outcome);
    return outcome;
}

// In the shown calls only transfer and history failures are recorded; a wrong password or a failed
// reset is settled but gets no lot record line.
void ProgrammingSequence::fail(RunOutcome& outcome, RunResult result, bool recorded) {
    outcome.result = result;
    m_parts.progress.settled(outcome);
    if (recorded)
        record(outcome);
}

void ProgrammingSequence::record(RunOutcome& outcome) {
    std::string writeError;
    const MeasurementRecordOutcome written =
        AppendMeasurementRecord(outcome.resultText(), m_parts.box, m_parts.config,
                                m_parts.measurements, m_parts.lotRecords, &writeError);
    if (written == MeasurementRecordOutcome::Written)
        outcome.record = LotRecord::Written;
    // A NotWritten outcome counts only once the lot records have started; otherwise record stays
    // NotDue and the operator is not told.
    if (written == MeasurementRecordOutcome::NotWritten && m_parts.lotRecords.started()) {
        outcome.record = LotRecord::NotWritten;
        m_parts.person.showMessage(kApplicationTitle,
                                   RecordsFileNotWritten(m_parts.lotRecords.path, writeError),
                                   MessageIcon::Critical);
    }
    // The production read-back depends only on what the record write returned, and it reads into
    // the info block of the parameter file state.
    if (!ProductionReadBackDue(written))
        return;
    m_parts.queries.ReadBoxProductionData(m_parts.files.infoBlock());
    outcome.productionReadBack = true;
}

void ProgrammingSequence::restartBox() {
    SerialLink& link = m_parts.link;
    // A restart frame that does not leave shows in the next identification.
    if (link.timing() == LinkTiming::Fast) {
        // A box that answers again needs no more settling: the fast link
        // waits for it as long as restart and settling together at most.
        (void)m_transfer.SendBoxRestart(pause::kRestartMs + kSettleAfterRestartMs);
    } else {
        (void)m_transfer.SendBoxRestart();
        // Spec timing: after the default restart pause, a fixed 500 ms more.
        link.clock().sleep(kSettleAfterRestartMs);
    }
    // Progress is caught up and the line flushed so that the next exchange starts on an empty
    // line.
    m_parts.progress.catchUp();
    link.PrepareBoxAndFlushData();
}

void ProgrammingSequence::settleAfterTransfer() {
    SerialLink& link = m_parts.link;
    if (m_parts.config.parallelProgramming) {
        // Several boxes may share the line, and none is listened to.
        link.clock().sleep(kSettleAfterTransferMs);
        return;
    }
    // The box acknowledged every write once it was done with it; it is
    // ready once it answers again, or, when the file's end record restarted
    // it, once it has gone quiet and answers again.
    if (m_transfer.endedWithRestart())
        (void)WaitUntilBoxRestarted(link, kSettleAfterTransferMs);
    else
        (void)WaitUntilBoxAnswers(link, kSettleAfterTransferMs);
}

void ProgrammingSequence::flush() {
    // With several boxes on the line none answers a probe for all of them, so the flush ends once
    // the line is drained; a single box ends it with its probe reply.
    m_parts.link.PrepareBoxAndFlushData(
        m_parts.config.parallelProgramming ? FlushEnd::OnceDrained : FlushEnd::OnProbeReply);
}

RunOutcome ProgrammingSequence::endSteps(RunOutcome outcome) {
    // The box is released before the pause, and the run is reported ended only after it.
    m_parts.progress.boxReleased();
    m_parts.link.clock().sleep(kEndPauseMs);
    m_parts.progress.runEnded(outcome);
    return outcome;
}

RunOutcome ProgrammingSequence::ProgramCommand(bool clearHistory) {
    const StartupConfig& config = m_parts.config;
    const BoxIdentity& box = m_parts.box;
    RunProgress& progress = m_parts.progress;

    progress.runStarting(RunKind::Program);
    m_progress.set(0);
    // The step is announced before the file checks, so a refused file still shows a Programming
    // step; only the first refusal found (file kind, then changed file, then armed markers) is
    // shown.
    progress.stepStarted(RunStep::Programming);

    // A run programs the bytes the window shows the checksums of, and never
    // a file that would make the box erase itself at the end of the run.
    if (auto refusal = FileKindMismatch(box, m_parts.currentFile, snapshotBytes());
        refusal || (refusal = snapshotRefusal()))
        return endSteps(refuse(RunKind::Program, std::move(*refusal)));

    RunOutcome outcome(RunKind::Program, RunResult::Success);
    if (box.isFenra())
        m_parts.parameterFiles.StampParameterInfo();

    // Cleared so that a completion left from an earlier run cannot count as this run's transfer.
    m_transfer.setProgrammingCompleted(false);
    flush();

    // A locked box stops the run before any write.
    if (!m_parts.unlock.UnlockBox(false)) {
        fail(outcome, RunResult::WrongPassword, false);
        return endSteps(outcome);
    }
    progress.catchUp();

    // The reset runs before any record is written, and a failed reset stops the run with nothing
    // transferred.
    if (!config.parallelProgramming && box.isFenra()) {
        if (!m_transfer.ResetBoxEeprom()) {
            fail(outcome, RunResult::ResetFailed, false);
            return endSteps(outcome);
        }
        flush();
    }

    // Its outcome is not looked at: after an abort the error count already
    // stands at the limit, so the transfer gives up at its first failure.
    m_transfer.WriteInfoBlock();
    // The transfer gets the same snapshot bytes the checks above passed, not a fresh read from
    // disk.
    m_transfer.TransferParameterFile(snapshotBytes());

    // An unfinished transfer is recorded as "PROGRAM + VERIFY FAILED" through resultText.
    if (!m_transfer.programmingCompleted()) {
        fail(outcome, RunResult::TransferFailed, true);
        return endSteps(outcome);
    }

    m_progress.set(100);
    progress.catchUp();
    settleAfterTransfer();
    progress.catchUp();
    flush();

    // Example: a box with controller sub-version 28 that is not of the one listed type has no
    // history cleared even when the operator ticked it; at 29 it is cleared.
    const bool historyWanted = !config.parallelProgramming && box.isFenra() &&
                               (box.controller.sub >= kFirstSubVersionWithHistory ||
                                box.typeCode == BoxType::FenraSPOlvin) &&
                               clearHistory;
    if (historyWanted) {
        progress.stepStarted(RunStep::ClearingHistory);
        if (!m_parts.history.ClearHistory(progress)) {
            fail(outcome, RunResult::HistoryFailed, true);
            return endSteps(outcome);
        }
    }

    // Without verification the outcome stays Success with verified false, so resultText gives no
    // status; the box is restarted and record is still called. Parallel programming ends as
    // Finished with no restart and no record.
    if (config.noVerify || config.parallelProgramming) {
        m_progress.set(100);
        if (config.parallelProgramming) {
            outcome.result = RunResult::Finished;
            progress.settled(outcome);
        } else {
            progress.settled(outcome);
            restartBox();
            record(outcome);
        }
        progress.catchUp();
        return endSteps(outcome);
    }

    progress.stepStarted(RunStep::VerifyingAfterProgram);
    verifyAndRecord(outcome);
    return endSteps(outcome);
}

RunOutcome ProgrammingSequence::VerifyCommand() {
    m_parts.progress.runStarting(RunKind::Verify);

    auto refusal = snapshotRefusal();
    // Verify skips the file-ending test but keeps the Rev 42 conversion test, whose message
    // replaces any refusal found before it.
    if (IsFirmwareRev42(m_parts.box) && !IsRev42ConvertedFileBytes(snapshotBytes()))
        refusal = "This file was not converted for use with firmware Rev 42!";
    // Verify also ends with a restart: a file that arms the markers would
    // have the box erase itself right after "Success".
    if (refusal) {
        // A refused Verify bypasses endSteps, so neither boxReleased nor the end pause happens.
        RunOutcome outcome = refuse(RunKind::Verify, std::move(*refusal));
        m_parts.progress.runEnded(outcome);
        return outcome;
    }

    m_parts.progress.stepStarted(RunStep::Verifying);

    RunOutcome outcome(RunKind::Verify, RunResult::Success);
    // Cleared so that programmingCompleted() does not report an earlier transfer during a Verify
    // run.
    m_transfer.setProgrammingCompleted(false);
    verifyAndRecord(outcome);

    // Unlike endSteps, no pause comes between releasing the box and ending the run.
    m_parts.progress.boxReleased();
    m_parts.progress.runEnded(outcome);
    return outcome;
}

void ProgrammingSequence::verifyAndRecord(RunOutcome& outcome) {
    m_progress.set(0);
    m_parts.link.PrepareBoxAndFlushData();

    const Verification::Outcome verified =
        m_verification.VerifyParameterFile(m_parts.currentFile, snapshotBytes());
    // Set whatever the result, so resultText gives the verify texts on success and on failure
    // alike.
    outcome.verified = true;
    if (verified.verified) {
        m_progress.set(100);
        outcome.result = RunResult::Success;
        m_parts.progress.settled(outcome);
        // Only a verified box is restarted; after a failure it is left as it is, and the outcome
        // is recorded in both cases.
        restartBox();
    } else {
        outcome.result = RunResult::VerifyFailed;
        outcome.verifyFailure = verified.failure;
        m_parts.progress.settled(outcome);
    }
    record(outcome);
    m_parts.progress.catchUp();
}

} // namespace tavrinel
