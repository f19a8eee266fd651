// tavrinel-boxsim: a motor control box on a pseudo-terminal, for trying the
// tool, training operators and bringing up a station without hardware.

#include "config/version.h"
#include "sim/box_console.h"
#include "sim/box_model.h"
#include "sim/box_values.h"
#include "sim/boxsim_options.h"
#include "sim/line_model.h"
#include "sim/pty_front.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavrinel::sim {
namespace {

// Exit codes are 2 for bad options and 1 for a failure while running.
constexpr const char* kProgram = "tavrinel-boxsim";
constexpr int kFloodTickMs = 50;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Self-pipe: the signal handler writes one byte, and the main loop polls the read end and leaves
// when the byte arrives.
int g_signalPipe[2] = {-1, -1};

// Only write() is done here, since it may be called from a signal handler. The pipe is
// non-blocking, so a full pipe cannot stall the handler; one pending byte is enough, so the result
// is ignored.
extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

bool InstallSignalHandlers(std::string& error) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART is set, so a signal interrupts ppoll with EINTR, and the loop then sees the
    // byte in the pipe.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Reading a terminal from the background must not stop the box.
    std::signal(SIGTTIN, SIG_IGN);
    // Ignoring SIGPIPE turns writes to a reader that has gone into errors instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// All scheduling uses the steady clock, so changes to the wall clock do not move due times.
std::int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SteadyMs() {
    return SteadyUs() / 1000;
}

// "10:04:31.207", local time.
std::string WallClockText() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

void Complain(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

// Writes timestamped frame log lines to an appended file, or to stderr for the path "-"; stderr is
// never closed. Before open succeeds, write and note do nothing.
class FrameLogFile {
public:
    ~FrameLogFile() {
        if (m_file && m_file != stderr)
            std::fclose(m_file);
    }
    bool open(const std::string& path, std::string& error) {
        if (path == "-") {
            m_file = stderr;
            return true;
        }
        m_file = std::fopen(path.c_str(), "a");
        if (!m_file) {
            error = "cannot open the frame log " + path + ": " + std::strerror(errno);
            return false;
        }
        // Line buffering makes each entry reach the file as soon as it is written.
        std::setvbuf(m_file, nullptr, _IOLBF, 0);
        return true;
    }
    void write(const LogEntry& entry) {
        if (m_file)
            std::fprintf(m_file, "%s %s\n", WallClockText().c_str(), FormatLogLine(entry).c_str());
    }
    void note(const std::string& text) {
        if (m_file)
            std::fprintf(m_file, "%s ## %s\n", WallClockText().c_str(), text.c_str());
    }

private:
    std::FILE* m_file = nullptr;
};

class Simulator {
public:
    // The options are held by reference and must outlive the Simulator. The line model is used
    // only when it is asked for, at a fixed 9600 baud, with the millisecond options converted to
    // microseconds.
    explicit Simulator(const BoxsimOptions& options)
        : m_options(options)
        , m_box(options.box) {
        if (options.lineModel)
            m_line.emplace(
                LineTiming{9600, options.eepromWriteMs * 1000, options.latencyMs * 1000});
    }

    int run();

private:
    bool prepareBox(std::string& error);
    void takeLine();
    void takeConsoleInput();
    void runCommand(const std::string& line);
    void sendDueReplies();
    void sendDueBytes();
    void flood();
    // How long to wait for input before something is due; nothing: forever.
    std::optional<std::int64_t> waitUs() const;
    void finish();

    const BoxsimOptions& m_options;
    BoxModel m_box;
    PseudoTerminal m_terminal;
    DeviceLink m_link;
    FrameLogFile m_frameLog;

    // Without the line model, a whole reply goes out in one write once dueMs has passed.
    struct Outgoing {
        std::int64_t dueMs;
        Bytes bytes;
    };
    std::deque<Outgoing> m_outgoing;
    // The latest due time given so far, which keeps replies in the order the box produced them.
    std::int64_t m_lastDueMs = 0;
    // With the line model, every byte on its own time instead.
    std::optional<LineModel> m_line;
    std::deque<TimedByte> m_timedBytes;
    // Scratch buffers reused on every pass of the loop.
    Bytes m_dueBytes;
    std::vector<BoxReply> m_replies;
    Bytes m_lineInput;
    std::int64_t m_floodSinceMs = 0;
    Bytes m_floodBytes;

    bool m_stdinOpen = false;
    bool m_stdinIsTerminal = false;
    std::string m_consoleInput;
    bool m_quit = false;
    bool m_failed = false;
};

// The EEPROM image is loaded first, and the order number, serial number and test values are
// applied after it. The log callback captures this, which is valid because the box is a member of
// the Simulator.
bool Simulator::prepareBox(std::string& error) {
    if (!m_options.eepromFile.empty()) {
        Bytes image;
        if (!ReadEepromImage(m_options.eepromFile, image, error))
            return false;
        m_box.loadEeprom(image);
    }
    if (m_options.orderNumber)
        m_box.setOrderNumber(*m_options.orderNumber);
    if (m_options.serialNumber)
        m_box.setSerialNumber(*m_options.serialNumber);
    if (m_options.testValues)
        m_box.setTestValues(*m_options.testValues);
    m_box.setFaults(m_options.faults);
    if (!m_options.frameLogFile.empty()) {
        if (!m_frameLog.open(m_options.frameLogFile, error))
            return false;
        m_box.setFrameLog([this](const LogEntry& entry) { m_frameLog.write(entry); });
    }
    return true;
}

// The simulator's life from start to end, in order;
// NOLINTNEXTLINE(readability-function-cognitive-complexity): see .clang-tidy
int Simulator::run() {
    std::string error;
    // The short-circuit keeps the order: box, then signal handlers, then pseudo-terminal; the
    // first failure is reported and ends the program with code 1.
    if (!prepareBox(error) || !InstallSignalHandlers(error) || !m_terminal.open(error)) {
        Complain(error);
        return kExitFailure;
    }
    if (!m_options.linkPath.empty() &&
        !m_link.create(m_options.linkPath, m_terminal.devicePath(), error)) {
        Complain(error);
        return kExitFailure;
    }

    // The first line is for whoever started us: the path to map a COM port to.
    const std::string& shownPath =
        m_options.linkPath.empty() ? m_terminal.devicePath() : m_options.linkPath;
    // Flushing hands the path to a parent reading through a pipe at once, before any frame
    // arrives.
    std::printf("%s\n", shownPath.c_str());
    std::fflush(stdout);

    m_stdinOpen = m_options.readStdin;
    // Whether stdin is a terminal decides later whether end of input quits the simulator.
    m_stdinIsTerminal = isatty(STDIN_FILENO) == 1;
    std::fprintf(stderr, "%s: %s %s on %s%s%s\n", kProgram,
                 std::string(KnownBoxOf(m_box.type()).name).c_str(),
                 FirmwareText(m_box.controller()).c_str(), m_terminal.devicePath().c_str(),
                 m_options.linkPath.empty() ? "" : " via ", m_options.linkPath.c_str());
    if (m_stdinOpen && m_stdinIsTerminal)
        std::fprintf(stderr, "%s: type help for the commands, quit or Ctrl-D to end\n", kProgram);
    m_frameLog.note(std::string(kProgram) + " started on " + m_terminal.devicePath());

    // Replies are timed to the character; the kernel may round wake-ups by
    // no more than a microsecond.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    // Starting the flood mark now makes the first flood burst come one tick after start.
    m_floodSinceMs = SteadyMs();
    while (!m_quit) {
        // A descriptor of -1 is skipped by ppoll, which turns the console off when stdin is not
        // read.
        pollfd fds[3] = {
            {g_signalPipe[0], POLLIN, 0},
            {m_terminal.masterFd(), POLLIN, 0},
            {m_stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
        };
        const std::optional<std::int64_t> wait = waitUs();
        timespec timeout{};
        if (wait) {
            timeout.tv_sec = static_cast<time_t>(*wait / 1'000'000);
            timeout.tv_nsec = static_cast<long>(*wait % 1'000'000) * 1000;
        }
        // With nothing due, a null timeout blocks until input or a signal arrives.
        const int ready = ppoll(fds, 3, wait ? &timeout : nullptr, nullptr);
        // EINTR means a signal arrived; the loop goes round again and sees the pipe byte.
        if (ready < 0 && errno != EINTR) {
            Complain(std::string("poll failed: ") + std::strerror(errno));
            m_failed = true;
            break;
        }
        // A termination signal leaves the loop without taking more input; finish still runs.
        if (ready > 0 && fds[0].revents != 0)
            break;
        if (ready > 0 && fds[1].revents != 0)
            takeLine();
        if (ready > 0 && fds[2].revents != 0)
            takeConsoleInput();
        // These run on every pass, whether input arrived or a timeout expired, because timeouts
        // are what drive them.
        sendDueReplies();
        sendDueBytes();
        flood();
    }
    finish();
    return m_failed ? kExitFailure : 0;
}

// Returns the time to the earliest of the next whole reply, the next timed byte and the next flood
// tick, each clamped to 0..60 s. A reply due in 3 ms with flooding on gives 3000 us; with nothing
// pending it returns nothing.
std::optional<std::int64_t> Simulator::waitUs() const {
    constexpr std::int64_t kLongestUs = 60'000'000;
    const std::int64_t now = SteadyUs();
    std::optional<std::int64_t> wait;
    const auto until = [&](std::int64_t dueUs) {
        const std::int64_t us = std::clamp<std::int64_t>(dueUs - now, 0, kLongestUs);
        wait = wait ? std::min(*wait, us) : us;
    };
    if (!m_outgoing.empty())
        until(m_outgoing.front().dueMs * 1000);
    if (!m_timedBytes.empty())
        until(m_timedBytes.front().dueUs);
    if (m_box.faults().flood && m_box.isPluggedIn())
        until(now + std::int64_t{kFloodTickMs} * 1000);
    return wait;
}

void Simulator::takeLine() {
    // The read fails on end of file or on any error other than would-block, and either ends the
    // simulator with a failure.
    if (!m_terminal.read(m_lineInput)) {
        Complain(std::string("reading the pseudo-terminal failed: ") + std::strerror(errno));
        m_failed = true;
        m_quit = true;
        return;
    }
    if (m_lineInput.empty())
        return;
    m_replies.clear();
    if (m_line) {
        // The tool wrote the bytes at once; on a real line they take their
        // character times to reach the box.
        const std::int64_t arrivedUs = m_line->requestArrives(SteadyUs(), m_lineInput.size());
        // The counter is read before and after receive to learn how many EEPROM bytes this input
        // wrote, which the line model charges as processing time.
        const std::uint64_t writtenBefore = m_box.eepromBytesWritten();
        m_box.receive(m_lineInput, arrivedUs / 1000, m_replies);
        m_lineInput.clear();
        m_line->sendReplies(m_replies, arrivedUs, m_box.eepromBytesWritten() - writtenBefore,
                            m_timedBytes);
        return;
    }
    const std::int64_t now = SteadyMs();
    m_box.receive(m_lineInput, now, m_replies);
    m_lineInput.clear();
    for (BoxReply& reply : m_replies) {
        // In order, as the box answers: a late reply holds back later ones.
        const int delay = reply.lateMs > 0 ? reply.lateMs : m_options.latencyMs;
        m_lastDueMs = std::max(now + delay, m_lastDueMs);
        m_outgoing.push_back({m_lastDueMs, std::move(reply.bytes)});
    }
}

void Simulator::sendDueReplies() {
    const std::int64_t now = SteadyMs();
    while (!m_outgoing.empty() && m_outgoing.front().dueMs <= now) {
        const Bytes& bytes = m_outgoing.front().bytes;
        // After a short write the rest of the reply is dropped; only a note records it.
        if (m_terminal.write(bytes) < bytes.size())
            m_frameLog.note("line full, reply cut short: nobody reads the port");
        m_outgoing.pop_front();
    }
}

void Simulator::sendDueBytes() {
    const std::int64_t now = SteadyUs();
    // Every byte already due is gathered and written in one call.
    m_dueBytes.clear();
    while (!m_timedBytes.empty() && m_timedBytes.front().dueUs <= now) {
        m_dueBytes.push_back(m_timedBytes.front().byte);
        m_timedBytes.pop_front();
    }
    if (!m_dueBytes.empty() && m_terminal.write(m_dueBytes) < m_dueBytes.size())
        m_frameLog.note("line full, reply cut short: nobody reads the port");
}

// The byte count equals the milliseconds elapsed, close to the roughly 960 bytes per second of
// 9600 baud: a 50 ms tick sends about 50 bytes. While flooding is off or the box is unplugged, the
// mark keeps moving, so switching it on gives no burst of old time.
void Simulator::flood() {
    const std::int64_t now = SteadyMs();
    if (!m_box.faults().flood || !m_box.isPluggedIn()) {
        m_floodSinceMs = now;
        return;
    }
    if (now - m_floodSinceMs < kFloodTickMs)
        return;
    m_floodBytes.clear();
    m_box.faultPlan().appendFlood(m_floodBytes, static_cast<std::size_t>(now - m_floodSinceMs));
    m_terminal.write(m_floodBytes); // what the line cannot take is lost, as on a wire
    m_floodSinceMs = now;
}

void Simulator::takeConsoleInput() {
    char buffer[1024];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted or would-block read leaves the console as it is.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of input or a read error turns the console off, and a last line without a newline still
    // runs. An error, such as a read from the background with SIGTTIN ignored, keeps the simulator
    // running. End of input quits only when stdin is a terminal, as with Ctrl-D; a pipe or file
    // ending leaves the box running.
    if (count <= 0) {
        m_stdinOpen = false;
        if (!m_consoleInput.empty())
            runCommand(m_consoleInput);
        m_consoleInput.clear();
        if (count < 0)
            Complain("standard input cannot be read (started in the background?); "
                     "commands are off, end with SIGINT or SIGTERM");
        else if (m_stdinIsTerminal)
            m_quit = true;
        return;
    }
    m_consoleInput.append(buffer, static_cast<std::size_t>(count));
    std::size_t end;
    // Once a command asks to quit, the remaining lines are not run.
    while (!m_quit && (end = m_consoleInput.find('\n')) != std::string::npos) {
        const std::string line = m_consoleInput.substr(0, end);
        m_consoleInput.erase(0, end + 1);
        runCommand(line);
    }
    // A line without end that grows without bound is no command.
    if (m_consoleInput.size() > 4096)
        m_consoleInput.clear();
}

void Simulator::runCommand(const std::string& line) {
    const ConsoleOutcome outcome = RunConsoleCommand(line, m_box, SteadyMs());
    // Queued replies and timed bytes are dropped, so nothing answered before the interruption
    // reaches the tool afterwards.
    if (outcome.lineInterrupted) {
        m_outgoing.clear();
        m_timedBytes.clear();
    }
    if (!outcome.text.empty()) {
        std::FILE* stream = outcome.failed ? stderr : stdout;
        // A newline is added only if the text lacks one; failed commands go to stderr.
        std::fprintf(stream, "%s%s", outcome.text.c_str(), outcome.text.back() == '\n' ? "" : "\n");
        std::fflush(stream);
    }
    if (outcome.quit)
        m_quit = true;
}

void Simulator::finish() {
    m_box.advanceTo(SteadyMs()); // a boot that is over has done its erase
    if (!m_options.dumpFile.empty()) {
        std::string error;
        if (WriteEepromDump(m_box, m_options.dumpFile, error))
            std::fprintf(stderr, "%s: EEPROM written to %s\n", kProgram,
                         m_options.dumpFile.c_str());
        else
            Complain(error);
    }
    // The link is removed only if it still points at this simulator's device.
    m_link.remove();
    m_frameLog.note(std::string(kProgram) + " ended");
}

} // namespace
} // namespace tavrinel::sim

// Help and version are answered without opening a pseudo-terminal; option errors exit with code 2.
int main(int argc, char* argv[]) {
    using namespace tavrinel::sim;
    BoxsimOptions options;
    std::string error;
    if (!ParseBoxsimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, error.c_str(), kProgram);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(BoxsimUsage(kProgram).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %d.%d.%d\n", kProgram, tavrinel::kVersionMajor, tavrinel::kVersionMinor,
                    tavrinel::kVersionRevision);
        return 0;
    }
    Simulator simulator(options);
    return simulator.run();
}
