#pragma once

#include "app/box_connection.h"
#include "app/presenter/window_presenter.h"
#include "app/run_tracker.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "domain/known_boxes.h"
#include "link/box_queries.h"
#include "link/box_unlock.h"
#include "link/history_clearing.h"
#include "link/serial_link.h"
#include "paramfile/parameter_files.h"
#include "programming/programming_sequence.h"
#include "records/lot_records.h"
#include "tests/programming/fake_box.h"
#include "tests/support/counting_view.h"
#include "tests/support/parameter_file_builder.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace tavrinel::testing {

// Counts what the runs tell the connection monitor.
class CountingMonitor : public MonitorDuringRun {
public:
    void pauseForRun() override { ++pauses; }
    void runDoneWithBox() override { ++releases; }
    int pauses = 0;
    int releases = 0;
};

// Counts like CountingView and lets a test look at the window at each repaint.
class ObservingView : public CountingView {
public:
    void refresh() override {
        CountingView::refresh();
        if (onRefresh)
            onRefresh();
    }
    std::function<void()> onRefresh;
};

// Cancels the unlock dialog; a box that refuses the password stays locked.
class CancellingPrompt : public UnlockPasswordPrompt {
public:
    std::optional<std::string> askUnlockPassword(const std::string&) override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

struct BoxKind {
    std::uint8_t answerCode;
    BoxType typeCode;
    BoxFamily family;
};
inline constexpr BoxKind kTmsTmbBox{AnswerCodeOf(BoxType::TmsTmb), BoxType::TmsTmb, BoxFamily::Tms};
inline constexpr BoxKind kFenraSBox{AnswerCodeOf(BoxType::FenraSFenraB), BoxType::FenraSFenraB,
                                    BoxFamily::Fenra};
inline constexpr BoxKind kFenraKBox{AnswerCodeOf(BoxType::FenraK), BoxType::FenraK,
                                    BoxFamily::Fenra};
inline constexpr BoxKind kOlvinBox{AnswerCodeOf(BoxType::FenraSPOlvin), BoxType::FenraSPOlvin,
                                   BoxFamily::Fenra};

// One station around a fake box: the station state, the link pieces the
// sequence borrows and the sequence itself, with a verify log and lot
// records file in a temporary directory. The run is noted in the station
// state as the station notes it and drawn by the station's presenter, so a
// test sees what the operator sees.
class ProgrammingBench {
public:
    ProgrammingBench() { identifyAs(kFenraSBox, 4, 30, 0); }

    void identifyAs(BoxKind kind, int main, int sub, int third) {
        box.answerCode = kind.answerCode;
        box.typeCode = kind.typeCode;
        box.family = kind.family;
        box.controller = {static_cast<std::int16_t>(main), static_cast<std::int16_t>(sub),
                          static_cast<std::int16_t>(third)};
        box.identificationSucceeded = kind.typeCode != BoxType::None;
        // The box on the line is of that kind (a FenraS-FenraB box where none
        // was identified).
        port.box().setType(kind.typeCode == BoxType::None ? BoxType::FenraSFenraB : kind.typeCode);
        port.box().setController({static_cast<std::uint8_t>(main), static_cast<std::uint8_t>(sub),
                                  static_cast<std::uint8_t>(third)});
    }
    void identifyRev42() { identifyAs(kFenraSBox, 4, 42, 0); }

    // Writes the file into the temporary directory and loads it as the
    // current parameter file.
    std::string load(const ParameterFileBuilder& builder, const std::string& name) {
        std::string path = builder.writeTo(dir.file(name));
        EXPECT_EQ(parameterFiles.LoadParameterFile(path), LoadResult::Loaded);
        return path;
    }

    // The bytes a run works from: the file as it is on disk now (none when
    // it is missing).
    static std::vector<std::uint8_t> bytesOf(const std::string& path) {
        const std::string text = ReadFileBytes(path);
        return {text.begin(), text.end()};
    }

    // Lot records kept in the temporary directory from line 0001 on.
    void keepRecords() {
        config.keepLotRecords = true;
        lot.path = dir.file("4711.txt");
        lot.runningNumber = 1;
    }
    std::string recordsText() const { return ReadFileBytes(lot.path); }

    std::string logPath() const { return dir.file("VerifyErrorLog.txt"); }
    std::string logText() const { return ReadFileBytes(logPath()); }
    bool logExists() const { return std::filesystem::exists(logPath()); }

    // The box holds what the file says: a verification alone then succeeds.
    void writeImageIntoBox() {
        for (std::size_t a = 0; a < files.image.size(); ++a)
            port.box().setEepromByte(static_cast<int>(a), files.image[a]);
    }

    ProgrammingSequence& sequence() {
        if (!m_sequence)
            m_sequence = std::make_unique<ProgrammingSequence>(ProgrammingSequence::Parts{
                config, currentFile, box, files, link, tracker, person, unlock, history,
                parameterFiles, queries, lot, state.measurements, logPath()});
        return *m_sequence;
    }
    // What the window shows now.
    auto window() const { return PresentMainWindow(config, state); }
    // The operator presses Program, with the Clear history tick.
    RunOutcome program() { return sequence().ProgramCommand(state.clearHistory); }
    RunOutcome verify() { return sequence().VerifyCommand(); }
    ParameterTransfer& transfer() { return sequence().transfer(); }
    Verification& verification() { return sequence().verification(); }

    TempDir dir;
    VirtualClock clock;
    FakeBox port{clock, BoxType::FenraSFenraB};
    SerialLink link{port, clock};
    StartupConfig config;
    StationState state;
    std::string& currentFile = state.currentParameterFile;
    std::string& loginName = state.loginName;
    BoxIdentity& box = state.box;
    ParameterFileState& files = state.files;
    LotRecords& lot = state.lot;
    ObservingView view;
    RecordingOperator person;
    CountingMonitor monitor;
    CancellingPrompt prompt;
    BoxConnection connection{state, config};
    BoxQueries queries{link, box, connection};
    BoxUnlock unlock{link, config, prompt, person};
    HistoryClearing history{link, box, unlock};
    ParameterFiles parameterFiles{files, currentFile, loginName, box, clock};
    RunTracker tracker{{state, config, view, monitor, queries, parameterFiles, clock}};

private:
    std::unique_ptr<ProgrammingSequence> m_sequence;
};

class ProgrammingFixture : public ::testing::Test, public ProgrammingBench {};

// Frames of the protocol as tests name them.
inline Bytes Write(int address, std::initializer_list<std::uint8_t> data) {
    return WriteRequest(address, data);
}
inline Bytes Read(int k, int address) {
    return ReadRequest(static_cast<std::uint8_t>(command::kRead1 + k - 1), address);
}
// A two-byte write into the EEPROM (not the restart frame, a box function).
inline bool IsRecordWrite2(const Bytes& frame) {
    return frame[0] == command::kWrite2 && frame[1] < 0x80;
}

} // namespace tavrinel::testing
