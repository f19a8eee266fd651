#include "tests/app/safety/session_runner.h"

#include "app/station.h"
#include "sim/simulated_port.h"
#include "tests/app/simulated_station.h"

#include <cstdio>
#include <functional>

namespace tavrinel::testing::safety {

namespace {

constexpr int kEepromChecked = 2304; // the image and the addresses files name past it

StartupConfig ConfigFor(const SessionPlan& plan) {
    StartupConfig config;
    config.productionMode = false; // no operator password
    config.measureBoxValues = true;
    config.noVerify = plan.noVerify && !plan.noVerifySwitch;
    config.parallelProgramming = plan.parallel;
    config.linkTiming = plan.timing;
    return config;
}

void WriteFile(const std::string& path, const FileBytes& bytes) {
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

void Rewrite(const std::string& path, const FileRewrite& rewrite, const FileBytes& file) {
    if (rewrite.what == FileRewrite::What::TruncateToHeader)
        WriteFile(path, FileBytes(file.begin(), file.begin() + 12));
    else
        WriteFile(path, rewrite.other);
}

// Everything after "date; time; " of the last line of result.txt.
std::string LastResultMessage(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    const std::size_t end = text.rfind("\r\n");
    if (end == std::string::npos)
        return {};
    const std::size_t start = text.rfind("\r\n", end == 0 ? 0 : end - 1);
    const std::string line = text.substr(start == std::string::npos ? 0 : start + 2,
                                         end - (start == std::string::npos ? 0 : start + 2));
    const std::size_t second = line.find("; ", line.find("; ") + 2);
    return second == std::string::npos ? line : line.substr(second + 2);
}

// An EEPROM write or an unlock: only the Program sequence sends them.
bool StartsProgramming(const Bytes& frame) {
    if (frame.size() < 4)
        return false;
    const bool eepromWrite = frame[0] >= 0x14 && frame[0] <= 0x16 && frame[1] < 0x80;
    return eepromWrite || frame[0] == 0x90 || frame[0] == 0x91;
}

// Sets the line's faults on at the start of the run; `armed` sees that moment.
void ArmFaults(SimulatedStation& s, const SessionPlan& plan, const std::string& path,
               const std::function<void()>& armed) {
    armed();
    s.box().setFaults(plan.faults);
    std::function<void(std::uint64_t, const Bytes&)> beforeWrite;
    if (plan.rewrite && plan.rewrite->atWrite) {
        // An unattended run reads its file once the box is identified, so its
        // writes count from the first frame of the Program sequence.
        beforeWrite = [&plan, path, counting = plan.path != RunPath::Unattended,
                       count = std::uint64_t{0}](std::uint64_t, const Bytes& frame) mutable {
            counting = counting || StartsProgramming(frame);
            if (counting && ++count == *plan.rewrite->atWrite)
                Rewrite(path, *plan.rewrite, plan.file);
        };
    }
    std::function<bool(const Bytes&)> losesFrame;
    if (plan.loseResetRestart) {
        losesFrame = [lost = false](const Bytes& frame) mutable {
            static const Bytes kRestart{0x15, 0x80, 0x00, 0x15, 0x0F, 0x8F};
            if (lost || frame != kRestart)
                return false;
            lost = true;
            return true;
        };
    }
    s.line.arm(plan.failingWrites, plan.failingTakes, std::move(beforeWrite),
               std::move(losesFrame));
}

void RunInTheWindow(SimulatedStation& s, const SessionPlan& plan, const std::string& path,
                    const std::function<void()>& armed, SessionResult& outcome) {
    const bool program = plan.path == RunPath::WindowProgram;
    s.station->load("");
    s.station->selectOption(program ? 0 : 1); // Options: the Program or the Verify button
    s.fileChooser.answers.push_back(path);
    s.station->fileOpen();
    s.clock.advance(1000);
    s.station->tick();
    if (plan.rewrite && !plan.rewrite->atWrite)
        Rewrite(path, *plan.rewrite, plan.file);
    s.station->setClearHistory(plan.clearHistory);
    const auto before = s.station->window();
    const Button& button = program ? before.program : before.verify;
    if (!button.enabled || !button.visible)
        return; // the window does not let the operator start it
    outcome.started = true;
    ArmFaults(s, plan, path, armed);
    if (program)
        s.station->program();
    else
        s.station->verify();
    outcome.status = s.station->window().status.text;
    outcome.claimedSuccess = outcome.status == "Success";
}

void RunUnattended(SimulatedStation& s, const SessionPlan& plan, const std::string& path,
                   const std::function<void()>& armed, SessionResult& outcome) {
    ArmFaults(s, plan, path, armed);
    outcome.started = true;
    s.station->load("/p:\"" + path + "\" /c:1 /v:1" + (plan.noVerifySwitch ? " /noverify" : ""));
    outcome.status = s.station->window().status.text;
    if (!s.process.exitCodes.empty())
        outcome.exitCode = s.process.exitCodes.back();
    outcome.resultMessage = LastResultMessage(s.home.file("result.txt"));
    outcome.claimedSuccess = outcome.status == "Success" || outcome.resultMessage == "Success" ||
                             (outcome.exitCode == 0 && !plan.parallel);
}

// Notes which EEPROM bytes the box is asked to read back; reads before the
// run's first EEPROM write (identification, production data) do not count
// unless the run only verifies.
class ReadBackLog {
public:
    ReadBackLog(SessionResult& outcome, bool verifyOnly, bool print)
        : m_outcome(outcome)
        , m_counting(verifyOnly)
        , m_print(print) {}

    void operator()(const sim::LogEntry& entry) {
        if (m_print)
            std::fprintf(stderr, "%8lld %s\n", static_cast<long long>(entry.atMs),
                         sim::FormatLogLine(entry).c_str());
        if (entry.kind == sim::LogKind::Event && m_recordsWritten &&
            entry.note.find("erased") != std::string_view::npos)
            m_outcome.erasedAfterWriting = true;
        if (entry.kind != sim::LogKind::Request || entry.bytes.size() < 4)
            return;
        const std::uint8_t command = entry.bytes[0];
        const int address = entry.bytes[1] * 256 + entry.bytes[2];
        if (address >= 0x8000)
            return;
        if (command >= 0x14 && command <= 0x16) {
            m_counting = true;
            // The EEPROM reset writes single bytes; records follow it.
            m_recordsWritten = m_recordsWritten || command != 0x14 || !isMarker(address);
        }
        if (command >= 0x21 && command <= 0x23 && m_counting)
            for (int i = 0; i <= command - 0x21; ++i)
                m_outcome.readBack.insert(address + i);
    }

private:
    static bool isMarker(int address) {
        return address == 62 || address == 64 || address == 1406 || address == 1408;
    }

    SessionResult& m_outcome;
    bool m_counting;
    bool m_recordsWritten = false;
    bool m_print;
};

} // namespace

SessionResult RunSession(const SessionPlan& plan, bool frameLog) {
    SimulatedStation s(ConfigFor(plan), plan.box);
    s.port.setLineModel(plan.line);
    SessionResult outcome;
    for (int i = 0; i < 10; ++i)
        s.prompts.unlockAnswers.push_back(plan.wrongPassword ? "not-the-password"
                                                             : kUnlockPassword);
    const std::string path = s.home.file(plan.fileName());
    WriteFile(path, plan.file);

    const auto armed = [&] {
        s.box().setFrameLog(ReadBackLog(outcome, plan.path == RunPath::WindowVerify, frameLog));
    };
    if (plan.path == RunPath::Unattended)
        RunUnattended(s, plan, path, armed, outcome);
    else
        RunInTheWindow(s, plan, path, armed, outcome);

    outcome.messages = s.person.texts();
    if (!s.errors.str().empty())
        outcome.messages.push_back(s.errors.str());
    // The box finishes a boot it is in. Left with its reset markers set, it
    // erases itself at its next restart, whoever restarts it.
    sim::BoxModel& box = s.box();
    const std::int64_t now = s.clock.monotonicMs();
    box.advanceTo(now + box.bootMs());
    if (box.resetMarkersSet()) {
        box.restartNow(now + box.bootMs());
        box.advanceTo(now + std::int64_t{2} * box.bootMs());
    }
    outcome.eeprom.assign(box.eeprom().begin(), box.eeprom().begin() + kEepromChecked);
    return outcome;
}

} // namespace tavrinel::testing::safety
