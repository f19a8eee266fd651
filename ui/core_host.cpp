/*
 * Bridges the main window and a Station run by a StationThread: each window signal becomes a
 * closure posted to the station, and the station's window state comes back through publish.
 * Publish merges changes into one queued showLatest, which renders on this object's thread.
 * Commands posted before start are dropped because no station exists yet. The m_closing flag,
 * shared through the dialog route, lets the destructor release a station command that waits on
 * this thread.
 */
#include "ui/core_host.h"

#include "app/station.h"
#include "ui/gui_dialogs.h"
#include "ui/main_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrinel {

namespace {

// Every command of the window goes to the station on its thread.
void ConnectCommands(MainWindow& window, CoreHost& host) {
    // forward turns a station command into an argument-free slot that posts a copy of it; signals
    // that carry a value are wired by hand so the value is captured into the posted closure.
    auto forward = [&host](auto command) { return [&host, command] { host.post(command); }; };
    QObject::connect(&window, &MainWindow::programRequested, &host,
                     forward([](Station& s) { s.program(); }));
    QObject::connect(&window, &MainWindow::verifyRequested, &host,
                     forward([](Station& s) { s.verify(); }));
    QObject::connect(&window, &MainWindow::fileNewRequested, &host,
                     forward([](Station& s) { s.fileNew(); }));
    QObject::connect(&window, &MainWindow::fileOpenRequested, &host,
                     forward([](Station& s) { s.fileOpen(); }));
    QObject::connect(&window, &MainWindow::recentFileRequested, &host,
                     [&host](int i) { host.post([i](Station& s) { s.openRecentFile(i); }); });
    QObject::connect(&window, &MainWindow::changePasswordRequested, &host,
                     forward([](Station& s) { s.changePassword(); }));
    QObject::connect(&window, &MainWindow::activated, &host,
                     forward([](Station& s) { s.activate(); }));
    QObject::connect(&window, &MainWindow::interfaceSelected, &host,
                     [&host](int i) { host.post([i](Station& s) { s.SelectInterface(i); }); });
    QObject::connect(&window, &MainWindow::optionSelected, &host,
                     [&host](int i) { host.post([i](Station& s) { s.selectOption(i); }); });
    QObject::connect(&window, &MainWindow::helpRequested, &host,
                     forward([](Station& s) { s.help(); }));
    QObject::connect(&window, &MainWindow::aboutRequested, &host,
                     forward([](Station& s) { s.about(); }));
    QObject::connect(&window, &MainWindow::checkCompatibilityClicked, &host, [&host](bool on) {
        host.post([on](Station& s) { s.checkCompatibilityClicked(on); });
    });
    QObject::connect(&window, &MainWindow::clearHistoryToggled, &host,
                     [&host](bool on) { host.post([on](Station& s) { s.setClearHistory(on); }); });
    QObject::connect(&window, &MainWindow::closeRequested, &host,
                     [&host, &window](int left, int top, bool minimised) {
                         // The station's closing step runs first, and only after it is the window
                         // told to close, with allowClose coming before close.
                         host.post([&window, left, top, minimised](Station& s) {
                             s.close(left, top, minimised);
                             // With the window as its context, this lambda runs on the window's
                             // thread rather than the station's.
                             QMetaObject::invokeMethod(&window, [&window] {
                                 window.allowClose();
                                 window.close();
                             });
                         });
                     });
}

} // namespace

CoreHost::CoreHost(StartupConfig config, MainWindow& window, std::string commandLine,
                   CorePlatform platform)
    : m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_window(window)
    , m_commandLine(std::move(commandLine))
    , m_dialogs(std::make_unique<GuiDialogs>(&window)) {
    ConnectCommands(window, *this);
}

CoreHost::~CoreHost() {
    // The station's thread may still be in a command that waits for this
    // thread (the closing step quits the help window, a run shows a
    // message). Such calls now return at once.
    m_closing = true;
    // The flag is set before the reset so that a command still blocked on this thread can return
    // while the station is torn down.
    m_station.reset();
}

void CoreHost::start() {
    // Without a primary screen, the pixel size stays at ScreenInfo's defaults.
    ScreenInfo screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screen.widthPixels = primary->size().width();
        screen.heightPixels = primary->size().height();
    }
    screen.windowWidthTwips = MainWindow::kWidthTwips;
    // The route holds pointers to this host's dialogs and closing flag, so the station must not
    // outlive the host.
    GuiDialogBridge::Route route;
    route.dialogs = m_dialogs.get();
    route.closing = &m_closing;
    m_station = std::make_unique<StationThread>(
        m_config, m_platform, screen, route,
        [this](const Station& station) { publish(station.window()); }, QStringLiteral("core"));
    m_station->start([this](Station& station) { station.load(m_commandLine); },
                     [this] { Q_EMIT loaded(); });
}

void CoreHost::post(std::function<void(Station&)> command) {
    // Before start the station is null, and the command is dropped silently.
    if (m_station)
        m_station->post(std::move(command));
}

MainWindowState CoreHost::latestState() const {
    std::lock_guard lock(m_stateMutex);
    return m_latest;
}

void CoreHost::publish(const MainWindowState& state) {
    std::lock_guard lock(m_stateMutex);
    if (state == m_latest)
        return; // nothing new to draw
    m_latest = state;
    // A render that is already queued will read m_latest, so three publishes before the event loop
    // runs give one showLatest that draws the third state.
    if (m_renderPending)
        return;
    m_renderPending = true;
    QMetaObject::invokeMethod(this, &CoreHost::showLatest, Qt::QueuedConnection);
}

void CoreHost::showLatest() {
    MainWindowState state;
    {
        std::lock_guard lock(m_stateMutex);
        state = m_latest;
        // The flag is cleared under the lock, so any later publish queues a new render; drawing
        // happens outside the lock and does not hold up the publisher.
        m_renderPending = false;
    }
    m_window.render(state);
}

} // namespace tavrinel
