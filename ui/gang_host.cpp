/*
 * Runs the gang window's work across threads: the GUI thread keeps the lines, each a Station on
 * its own StationThread, while a Head made on the gang's CallThread owns the Gang with its own
 * settings, clock and dialog bridge. Window signals become commands posted either to the gang's
 * thread or to one line's thread. The Gang answers through GangLines calls that Head queues back
 * onto the GUI thread, which then changes or feeds the lines. The gang and each line publish their
 * states under m_stateMutex, and scheduleRender folds them into one queued showLatest that builds
 * the window state through the presenter. Commands for the gang posted before start are dropped,
 * and closing goes through requestClose, which counts the gang and every line down before the
 * window may close.
 */
#include "ui/gang_host.h"

#include "app/station.h"
#include "config/startup_config.h"
#include "platform/com_ports.h"
#include "ui/gang_window.h"
#include "ui/gui_dialogs.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include <QGuiApplication>
#include <QScreen>

namespace tavrinel {

// Everything that lives on the gang's thread: the Gang, its settings and
// clock, its dialogs, and the lines as the Gang drives them (each command is
// handed to the GUI thread, which owns the lines' threads).
class GangHost::Head : private GangLines, private ProcessControl {
public:
    // Built on the gang's thread (see start). The Gang's environment takes references to the
    // settings, clock and dialog bridge, which are declared before m_gang and so exist by the time
    // it is built.
    explicit Head(GangHost& host)
        : m_host(host)
        , m_settings(host.m_platform.makeSettings())
        , m_clock(host.m_platform.makeClock())
        , m_dialogs(routeOf(host), [this] { publish(); })
        , m_gang(host.m_config,
                 Gang::Environment{*m_clock, *m_settings, m_dialogs, m_dialogs, m_dialogs,
                                   m_dialogs, *this, *this, host.m_platform.programDirectory,
                                   host.m_platform.loginName, std::cerr}) {}

    // Each command is followed by a publish, so the GUI sees the Gang's state after every command,
    // even one that published nothing itself.
    void run(const std::function<void(Gang&)>& command) {
        command(m_gang);
        publish();
    }

private:
    // The gang's dialogs share m_dialogTurn with every line, so a gang dialog and a line's dialog
    // never show at the same time. The host's m_closing lets a waiting dialog call return once the
    // host is being destroyed.
    static GuiDialogBridge::Route routeOf(GangHost& host) {
        GuiDialogBridge::Route route;
        route.dialogs = host.m_dialogs.get();
        route.closing = &host.m_closing;
        route.oneAtATime = &host.m_dialogTurn;
        route.nobodyCanAnswer = host.m_platform.nobodyCanAnswer;
        return route;
    }

    void publish() { m_host.publishGang(m_gang.state()); }

    // Runs `call` on the GUI thread, after the calls before it; nothing once
    // the host is gone.
    template <typename Call>
    void onGui(Call call) {
        // The call is queued on the host's object, so it runs on the GUI thread in posting order.
        // Qt drops queued calls whose context object has been destroyed, which is how nothing runs
        // once the host is gone.
        QMetaObject::invokeMethod(&m_host, std::move(call), Qt::QueuedConnection);
    }

    // GangLines
    void setLines(const std::vector<int>& comNumbers) override {
        onGui([host = &m_host, comNumbers] { host->setLines(comNumbers); });
    }
    void useFile(const std::shared_ptr<const GangFile>& file, const LotRecords& lot) override {
        onGui([host = &m_host, file, lot] { host->useFile(file, lot); });
    }
    // Forwarded in two hops: first to the GUI thread, the only thread that touches m_lines, and
    // from there to every line's thread.
    void startRuns(RunKind kind) override {
        onGui([host = &m_host, kind] {
            host->postToLines([kind](Station& station) { station.runInGang(kind); });
        });
    }
    void setClearHistory(bool ticked) override {
        onGui([host = &m_host, ticked] {
            // Kept on the host as well, so lines that setLines makes later start with the same
            // tick.
            host->m_clearHistory = ticked;
            host->postToLines([ticked](Station& station) { station.setClearHistory(ticked); });
        });
    }
    void runUnattended(std::size_t index, const CommandLineRequest& request,
                       const GangLineRun& line) override {
        // `index` is the line's position in m_lines; postToLine ignores an index past the end.
        onGui([host = &m_host, index, request, line] {
            host->postToLine(
                index, [request, line](Station& station) { station.runAsGangLine(request, line); });
        });
    }

    // ProcessControl: the end of the unattended gang, once every line ended.
    void exitProcess(int exitCode) override { m_host.m_platform.exitProcess(exitCode); }

    GangHost& m_host;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Clock> m_clock;
    GuiDialogBridge m_dialogs;
    Gang m_gang;
};

GangHost::GangHost(StartupConfig config, GangWindow& window, const std::string& commandLine,
                   CorePlatform platform)
    : m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_window(window)
    , m_unattended(ReadGangCommandLine(commandLine))
    , m_dialogs(std::make_unique<GuiDialogs>(&window))
    , m_settings(m_platform.makeSettings()) {
    // Window signals are routed from construction on. postToGang drops anything that arrives
    // before start has made the gang's thread.
    connectCommands();
}

GangHost::~GangHost() {
    // The lines' and the gang's threads may be in a command that waits for
    // this thread (a message, the unlock dialog); such calls now return at
    // once, and each thread ends after what it is doing.
    m_closing = true;
    // Every line's closing flag is set before any line is destroyed. Lines blocked in a dialog
    // therefore all return at once, rather than each waiting until the lines before it have been
    // torn down.
    std::vector<std::unique_ptr<Line>> lines = std::exchange(m_lines, {});
    for (const auto& line : lines)
        *line->closing = true;
    lines.clear();
    // The Head is handed to finish for deletion, so it dies on the gang's thread, where it was
    // made and used.
    if (m_headThread)
        m_headThread->finish([this] {
            delete m_head;
            m_head = nullptr;
        });
    m_headThread.reset();
}

// Commands for the whole gang go to the Gang, which decides what to do with them. Program and
// Verify on one tile go straight to that line's Station. The tile index works as the line index
// because showLatest lists the tiles in m_lines order and the window gives tile i the i-th state.
void GangHost::connectCommands() {
    GangWindow& window = m_window;
    connect(&window, &GangWindow::fileOpenRequested, this,
            [this] { postToGang([](Gang& gang) { gang.fileOpen(); }); });
    connect(&window, &GangWindow::chooseLinesRequested, this,
            [this] { postToGang([](Gang& gang) { gang.chooseLines(); }); });
    connect(&window, &GangWindow::programAllRequested, this,
            [this] { postToGang([](Gang& gang) { gang.programAll(); }); });
    connect(&window, &GangWindow::verifyAllRequested, this,
            [this] { postToGang([](Gang& gang) { gang.verifyAll(); }); });
    connect(&window, &GangWindow::clearHistoryToggled, this, [this](bool ticked) {
        postToGang([ticked](Gang& gang) { gang.setClearHistory(ticked); });
    });
    connect(&window, &GangWindow::programRequested, this, [this](int tile) {
        postToLine(static_cast<std::size_t>(tile),
                   [](Station& station) { station.runInGang(RunKind::Program); });
    });
    connect(&window, &GangWindow::verifyRequested, this, [this](int tile) {
        postToLine(static_cast<std::size_t>(tile),
                   [](Station& station) { station.runInGang(RunKind::Verify); });
    });
    // A close from the window becomes a request, and the window stays open until every thread has
    // answered.
    connect(&window, &GangWindow::closeRequested, this, &GangHost::requestClose);
}

void GangHost::start() {
    m_headThread = std::make_unique<CallThread>(QStringLiteral("gang"));
    if (m_unattended) {
        // The lines of the command line, each running the single run's sequence.
        for (std::size_t i = 0; i < m_unattended->interfaces.size(); ++i) {
            const std::string& interface = m_unattended->interfaces[i];
            // Only a number from 1 to kHighestComPort names a port. For example, 3 gives COM
            // number 3, while 0 or anything past kHighestComPort gives 0, so deviceOf returns an
            // empty device.
            const double number = NumericPrefix(interface);
            const int com = number >= 1 && number <= kHighestComPort ? static_cast<int>(number) : 0;
            // For example, interface "3" gives the name "COM3", and an empty interface gives an
            // empty name. `i` is what the line later reports to the gang when it ends.
            m_lines.push_back(makeLine(interface.empty() ? "" : "COM" + interface, com, i));
            // Started with an empty load step, unlike the lines setLines adds, which run loadLine
            // first.
            m_lines.back()->thread->start({});
        }
        m_window.show();
    }
    // Making the Head is the first job on the gang's thread, so every command posted afterwards
    // finds m_head set.
    m_headThread->post([this] {
        m_head = new Head(*this);
        if (m_unattended)
            m_head->run([request = *m_unattended](Gang& gang) { gang.runUnattended(request); });
        else
            m_head->run([](Gang& gang) { gang.load(); });
    });
    if (!m_unattended)
        m_window.show();
}

std::string GangHost::deviceOf(int comNumber) const {
    return comNumber > 0 ? DevicePathForCom(*m_settings, comNumber) : std::string();
}

std::unique_ptr<GangHost::Line> GangHost::makeLine(std::string name, int comNumber,
                                                   std::size_t index) {
    auto line = std::make_unique<Line>();
    line->name = std::move(name);
    line->device = deviceOf(comNumber);
    line->comNumber = comNumber;
    line->closing = std::make_unique<std::atomic<bool>>(false);
    line->tile = std::make_shared<TileState>();
    line->tile->port = line->name;
    line->tile->device = line->device;

    // Each line gets its own copy of the platform, with exitProcess and makeRecorder replaced for
    // it.
    CorePlatform platform = m_platform;
    // A line that ends its unattended run tells the gang, which ends the
    // process once the last line has.
    platform.exitProcess = [this, index](int exitCode) {
        // Called from the line's thread. The line's end is queued to the gang with its index, so
        // the Gang can tell when the last line is done.
        postToGang([index, exitCode](Gang& gang) { gang.lineEnded(index, exitCode); });
    };
    // The lines open the shared archive one after the other: the first one
    // moves a damaged archive aside before the others open it.
    if (m_platform.makeRecorder)
        platform.makeRecorder = [this, make = m_platform.makeRecorder] {
            std::lock_guard opening(m_recorderOpening);
            return make();
        };

    // If there is no primary screen, the defaults stay. windowWidthTwips always keeps its default.
    ScreenInfo screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = {primary->size().width(), primary->size().height(), screen.windowWidthTwips};
    // Each line's dialogs end on its own closing flag but wait for the same shared m_dialogTurn as
    // the gang and the other lines.
    GuiDialogBridge::Route route;
    route.dialogs = m_dialogs.get();
    route.closing = line->closing.get();
    route.oneAtATime = &m_dialogTurn;
    route.lineName = line->name;
    // The publish callback runs on the line's thread. It therefore captures its own copies of the
    // tile slot, port and device rather than the Line itself, which the GUI thread may move or
    // destroy.
    const std::shared_ptr<TileState> slot = line->tile;
    const std::string port = line->name;
    const std::string device = line->device;
    line->thread = std::make_unique<StationThread>(
        m_config, platform, screen, route,
        [this, slot, port, device](const Station& station) {
            publishTile(slot, PresentTile(m_config, station.state(), port, device));
        },
        QString::fromStdString("line " + line->name));
    return line;
}

void GangHost::setLines(const std::vector<int>& comNumbers) {
    // No line changes once the host is closing or a close has been requested.
    if (m_closing || m_closeWaits >= 0)
        return;
    std::vector<std::unique_ptr<Line>> lines;
    // Lines are kept or made in the order of comNumbers. For example, with COM3 and COM5 running
    // and {5, 7} given, COM5 moves to index 0, COM7 is made at index 1, and COM3 ends. A kept line
    // leaves a null behind in m_lines, so a COM number listed twice finds nothing the second time
    // and gets a new line.
    for (int com : comNumbers) {
        auto kept = std::find_if(m_lines.begin(), m_lines.end(), [com](const auto& line) {
            return line && line->comNumber == com;
        });
        if (kept != m_lines.end()) {
            lines.push_back(std::move(*kept));
            continue;
        }
        lines.push_back(makeLine("COM" + std::to_string(com), com, lines.size()));
        StationThread& thread = *lines.back()->thread;
        // A new line loads its port first, then receives the current file and the Clear History
        // tick, in that order.
        thread.start([com](Station& station) { station.loadLine(com); });
        if (m_file)
            thread.post([file = m_file, lot = m_lot](Station& station) {
                station.useGangFile(*file, lot);
            });
        if (m_clearHistory)
            thread.post([](Station& station) { station.setClearHistory(true); });
    }
    // The lines no longer ticked end here; no run goes while lines change.
    // They end after the new lines are in place: the window is drawn while
    // this thread waits for theirs.
    std::vector<std::unique_ptr<Line>> gone = std::exchange(m_lines, std::move(lines));
    scheduleRender();
    // Entries moved into the new list are null here, hence the check.
    for (auto& line : gone)
        if (line)
            *line->closing = true;
    gone.clear();
}

void GangHost::useFile(const std::shared_ptr<const GangFile>& file, const LotRecords& lot) {
    // Remembered so that lines made later by setLines get the same file and lot.
    m_file = file;
    m_lot = lot;
    postToLines([file, lot](Station& station) { station.useGangFile(*file, lot); });
}

void GangHost::postToLines(const std::function<void(Station&)>& command) {
    // Once a close has been requested, no new command reaches the lines.
    if (m_closeWaits >= 0)
        return;
    for (const auto& line : m_lines)
        line->thread->post(command);
}

void GangHost::postToLine(std::size_t index, std::function<void(Station&)> command) {
    if (m_closeWaits < 0 && index < m_lines.size())
        m_lines[index]->thread->post(std::move(command));
}

void GangHost::postToGang(std::function<void(Gang&)> command) {
    if (!m_headThread)
        return;
    m_headThread->post([this, command = std::move(command)] {
        // Runs on the gang's thread, where m_head lives; a command that finds no Head is dropped.
        if (m_head)
            m_head->run(command);
    });
}

// The window closes once every line and the gang have done what they were
// doing (a run goes to its end); nothing new starts meanwhile.
void GangHost::requestClose() {
    if (m_closeWaits >= 0)
        return;
    // One wait for each line plus one for the gang; with three lines, four answers are needed.
    m_closeWaits = static_cast<int>(m_lines.size()) + 1;
    const auto oneDone = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Each countdown runs on the GUI thread. The answers are posted behind whatever
                // each thread already has queued, so the last answer means every earlier command
                // has ended.
                if (--m_closeWaits > 0)
                    return;
                Q_EMIT finished();
                m_window.allowClose();
                m_window.close();
            },
            Qt::QueuedConnection);
    };
    for (const auto& line : m_lines)
        line->thread->post([oneDone](Station&) { oneDone(); });
    m_headThread->post([oneDone] { oneDone(); });
}

GangWindowState GangHost::latestState() const {
    // Copied under the lock, so any thread may read it.
    std::lock_guard lock(m_stateMutex);
    return m_latest;
}

void GangHost::publishGang(const GangState& state) {
    {
        std::lock_guard lock(m_stateMutex);
        // Called on the gang's thread.
        m_gang = state;
    }
    scheduleRender();
}

void GangHost::publishTile(const std::shared_ptr<TileState>& slot, TileState state) {
    {
        std::lock_guard lock(m_stateMutex);
        // An unchanged tile costs no redraw.
        if (*slot == state)
            return; // nothing new to draw
        *slot = std::move(state);
    }
    scheduleRender();
}

// Folds many publishes into one draw. For example, if the gang and three lines publish before the
// GUI thread gets to run, a single showLatest draws all four.
void GangHost::scheduleRender() {
    std::lock_guard lock(m_stateMutex);
    if (m_renderPending)
        return;
    m_renderPending = true;
    QMetaObject::invokeMethod(this, &GangHost::showLatest, Qt::QueuedConnection);
}

void GangHost::showLatest() {
    // Nothing is drawn while the host is being destroyed.
    if (m_closing)
        return;
    GangWindowState state;
    {
        std::lock_guard lock(m_stateMutex);
        // The flag is cleared before the states are read, so a publish that arrives during this
        // draw queues one more.
        m_renderPending = false;
        // The tiles follow m_lines order, so tile i is line i.
        std::vector<TileState> tiles;
        for (const auto& line : m_lines)
            tiles.push_back(*line->tile);
        m_latest = PresentGangWindow(m_config, m_gang, std::move(tiles));
        state = m_latest;
    }
    // Drawn outside the lock, so the publishing threads never wait on painting.
    m_window.render(state);
}

} // namespace tavrinel
