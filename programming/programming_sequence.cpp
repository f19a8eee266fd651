#include "programming/programming_sequence.h"

#include "config/version.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"
#include "programming/reset_markers.h"
#include "programming/rev42_files.h"
#include "records/preprogrammed_parameter.h"

namespace tavrinel {

namespace {

constexpr int kSettleAfterTransferMs = 2000;
constexpr int kSettleAfterRestartMs = 500;
constexpr int kEndPauseMs = 100;
constexpr int kFirstSubVersionWithHistory = 29;

} // namespace

ProgrammingSequence::ProgrammingSequence(const Parts& parts)
    : m_parts(parts)
    , m_progress(parts.link, parts.window, parts.files)
    , m_transfer({parts.link, parts.box, parts.config, parts.window, parts.view, parts.person,
                  parts.files, m_progress})
    , m_verification({parts.link, parts.box, parts.window, parts.view, parts.person, parts.files,
                      m_progress, parts.verifyLogPath}) {}

void ProgrammingSequence::LockControlsForRun() {
    MainWindowState& window = m_parts.window;
    window.toolbarEnabled = false;
    window.fileMenuEnabled = false;
    window.interfaceMenuEnabled = false;
    window.optionsMenuEnabled = false;
    window.helpMenuEnabled = false;
}

void ProgrammingSequence::UnlockControlsAfterRun() {
    MainWindowState& window = m_parts.window;
    if (m_parts.config.parallelProgramming())
        window.program.enabled = true;
    window.toolbarEnabled = true;
    window.fileMenuEnabled = true;
    window.interfaceMenuEnabled = true;
    window.optionsMenuEnabled = true;
    window.helpMenuEnabled = true;
}

void ProgrammingSequence::ShowStatus(const char* text, Rgb color) {
    m_parts.window.status.text = text;
    m_parts.window.status.color = color;
}

void ProgrammingSequence::ShowFailed() {
    ShowStatus("Failed", colors::kStatusFailed);
}

std::optional<std::string> ProgrammingSequence::FileKindMismatch() const {
    const BoxIdentity& box = m_parts.box;
    const std::string& path = m_parts.run.currentParameterFile;
    const std::string ending = FileEnding(path);
    if (box.familyFlag != 1) {
        if (ending != ".hxq")
            return "Only *.hxq files can be used with TMS or TMB!";
        return std::nullopt;
    }
    if (box.typeCode == boxtype::kFenraK) {
        if (ending != ".kpt")
            return "Only *.kpt files can be used with FenraK!";
        return std::nullopt;
    }
    if (box.typeCode == boxtype::kFenraSPOlvin) {
        if (ending != ".wzo")
            return "Only *.wzo files can be used with FenraSP-Olvin!";
        return std::nullopt;
    }
    if (ending != ".rvd")
        return "Only *.rvd files can be used with FenraS or FenraB!";
    if (IsFirmwareRev42(box) && !IsRev42ConvertedFileBytes(SnapshotBytes()))
        return "This file was not converted for use with firmware = Rev 42!";
    return std::nullopt;
}

std::span<const std::uint8_t> ProgrammingSequence::SnapshotBytes() const {
    const FileSnapshot* snapshot = m_parts.parameterFiles.CurrentSnapshot();
    return snapshot ? std::span<const std::uint8_t>(snapshot->bytes)
                    : std::span<const std::uint8_t>();
}

std::optional<std::string> ProgrammingSequence::SnapshotRefusal() const {
    const std::string& path = m_parts.run.currentParameterFile;
    if (!m_parts.parameterFiles.CurrentFileUnchanged())
        return "File <<" + path + ">> has changed since it was opened. Open it again !";
    const bool rev42 = IsFirmwareRev42(m_parts.box);
    if (FileArmsEepromReset(ReadRecordList(SnapshotBytes()), rev42))
        return ArmedMarkersMessage(rev42);
    return std::nullopt;
}

void ProgrammingSequence::AppendMeasurementRecord(const std::string& resultText) {
    std::string writeError;
    const MeasurementRecordOutcome outcome = tavrinel::AppendMeasurementRecord(
        resultText, m_parts.box, m_parts.config, m_parts.window, m_parts.lotRecords, &writeError);
    if (outcome == MeasurementRecordOutcome::NotWritten && m_parts.lotRecords.started()) {
        m_parts.run.recordNotWritten = true;
        m_parts.person.showMessage(kApplicationTitle,
                                   RecordsFileNotWritten(m_parts.lotRecords.path, writeError),
                                   MessageIcon::Critical);
    }
    if (!ProductionReadBackDue(outcome))
        return;
    m_parts.queries.ReadBoxProductionData(m_parts.files.infoBlock());
    ShowPreprogrammedParameter(m_parts.parameterFiles.DecodeParameterInfo(),
                               m_parts.queries.production(), m_parts.box.familyFlag,
                               m_parts.window);
}

void ProgrammingSequence::EndSteps() {
    if (m_parts.forgetLastSeen)
        m_parts.forgetLastSeen();
    m_parts.monitorTimer.start();
    m_parts.link.clock().sleep(kEndPauseMs);
    m_parts.window.busyCursor = false;
    UnlockControlsAfterRun();
}

void ProgrammingSequence::ProgramCommand() {
    MainWindowState& window = m_parts.window;
    const StartupConfig& config = m_parts.config;
    const BoxIdentity& box = m_parts.box;
    SerialLink& link = m_parts.link;
    View& view = m_parts.view;
    m_resultText.clear();

    window.program.enabled = false;
    LockControlsForRun();
    window.busyCursor = true;
    window.progress = 0;
    m_parts.monitorTimer.stop();

    ShowStatus("Programming ...", colors::kBlack);
    window.status.visible = true;
    view.refresh();

    // A run programs the bytes the window shows the checksums of, and never
    // a file that would make the box erase itself at the end of the run.
    if (auto refusal = FileKindMismatch(); refusal || (refusal = SnapshotRefusal())) {
        m_parts.person.showMessage(kApplicationTitle, *refusal, MessageIcon::Information);
        window.status.text.clear();
        return EndSteps();
    }

    if (box.isFenra())
        m_parts.parameterFiles.StampParameterInfo();

    m_transfer.setProgrammingCompleted(false);
    link.PrepareBoxAndFlushData();

    if (!m_parts.unlock.UnlockBox(false)) {
        window.busyCursor = false;
        ShowFailed();
        m_resultText = "WRONG PASSWORD";
        return EndSteps();
    }
    view.refresh();

    if (!config.parallelProgramming() && box.isFenra()) {
        if (!m_transfer.ResetBoxEeprom()) {
            window.busyCursor = false;
            ShowFailed();
            m_resultText = "FAILED RESETING EEPROM";
            return EndSteps();
        }
        link.PrepareBoxAndFlushData();
    }

    // Its outcome is not looked at: after an abort the error count already
    // stands at the limit, so the transfer gives up at its first failure.
    m_transfer.WriteInfoBlock();
    m_transfer.TransferParameterFile(SnapshotBytes());

    if (!m_transfer.programmingCompleted()) {
        ShowFailed();
        m_resultText = "PROGRAM + VERIFY FAILED";
        AppendMeasurementRecord(m_resultText);
        return EndSteps();
    }

    window.progress = 100;
    view.refresh();
    link.clock().sleep(kSettleAfterTransferMs);
    view.refresh();
    link.PrepareBoxAndFlushData();

    const bool historyWanted = !config.parallelProgramming() && box.isFenra() &&
                               (box.controller.sub >= kFirstSubVersionWithHistory ||
                                box.typeCode == boxtype::kFenraSPOlvin) &&
                               window.clearHistoryTicked;
    if (historyWanted) {
        if (!m_parts.history.ClearHistory()) {
            ShowFailed();
            m_resultText = "CLEAR HISTORY FAILED";
            AppendMeasurementRecord(m_resultText);
            return EndSteps();
        }
        m_parts.monitorTimer.start();
    }

    if (config.noVerify || config.parallelProgramming()) {
        window.progress = 100;
        if (config.parallelProgramming()) {
            ShowStatus("Finished", colors::kStatusSuccess);
        } else {
            ShowStatus("Success", colors::kStatusSuccess);
            m_transfer.SendBoxRestart();
            link.clock().sleep(kSettleAfterRestartMs);
            view.refresh();
            link.PrepareBoxAndFlushData();
            AppendMeasurementRecord(m_resultText);
        }
        view.refresh();
        return EndSteps();
    }

    ShowStatus("Verifying ...", colors::kStatusVerifying);
    view.refresh();
    m_parts.monitorTimer.stop();
    ShowVerifyResult();
    EndSteps();
}

void ProgrammingSequence::VerifyCommand() {
    MainWindowState& window = m_parts.window;
    m_resultText.clear();

    window.verify.enabled = false;
    LockControlsForRun();

    if (IsFirmwareRev42(m_parts.box) && !IsRev42ConvertedFileBytes(SnapshotBytes())) {
        m_parts.person.showMessage(kApplicationTitle,
                                   "This file was not converted for use with firmware Rev 42!",
                                   MessageIcon::Information);
        UnlockControlsAfterRun();
        return;
    }
    // Verify also ends with a restart: a file that arms the markers would
    // have the box erase itself right after "Success".
    if (const auto refusal = SnapshotRefusal()) {
        m_parts.person.showMessage(kApplicationTitle, *refusal, MessageIcon::Information);
        window.status.text.clear();
        UnlockControlsAfterRun();
        return;
    }

    window.busyCursor = true;
    ShowStatus("Verifying", colors::kStatusVerifying);
    m_parts.view.refresh();
    m_parts.monitorTimer.stop();

    m_transfer.setProgrammingCompleted(false);
    ShowVerifyResult();

    if (m_parts.forgetLastSeen)
        m_parts.forgetLastSeen();
    m_parts.monitorTimer.start();
    window.busyCursor = false;
    UnlockControlsAfterRun();
}

void ProgrammingSequence::ShowVerifyResult() {
    MainWindowState& window = m_parts.window;
    SerialLink& link = m_parts.link;
    View& view = m_parts.view;
    const bool programmed = m_transfer.programmingCompleted();

    window.progress = 0;
    link.PrepareBoxAndFlushData();

    if (m_verification.VerifyParameterFile(m_parts.run.currentParameterFile, SnapshotBytes())) {
        window.progress = 100;
        ShowStatus("Success", colors::kStatusSuccess);
        view.refresh();
        m_resultText = programmed ? "PROGRAM + VERIFY SUCCESSFUL" : "VERIFY SUCCESSFUL";
        m_transfer.SendBoxRestart();
        link.clock().sleep(kSettleAfterRestartMs);
        view.refresh();
        link.PrepareBoxAndFlushData();
        AppendMeasurementRecord(m_resultText);
        view.refresh();
    } else {
        ShowFailed();
        view.refresh();
        m_resultText = programmed ? "PROGRAM + VERIFY FAILED" : "VERIFY FAILED";
        AppendMeasurementRecord(m_resultText);
        view.refresh();
    }
    m_parts.monitorTimer.start();
}

} // namespace tavrinel
