#include "ui/core_host.h"

#include "app/station.h"
#include "platform/com_ports.h"
#include "platform/diagnosed_serial_port.h"
#include "platform/login_name.h"
#include "platform/program_directory.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/qt/system_clock.h"
#include "platform/stop_request.h"
#include "ui/gui_dialogs.h"
#include "ui/main_window.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tavrinel {

namespace {

// Nobody sees a window on Qt's offscreen platform, which a station without a
// display runs on.
bool NobodyCanAnswer() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Runs `call` on the GUI thread and waits for its result. Once the host is
// `closing`, the GUI thread is (or soon will be) waiting for this thread to
// end: the call is skipped and gives an empty result (Cancel), also when it
// was already on its way.
template <typename Call>
auto OnGuiThread(const std::atomic<bool>& closing, QObject* guiObject, Call&& call) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        if (closing)
            return;
        QMetaObject::invokeMethod(
            guiObject,
            [&] {
                if (!closing)
                    call();
            },
            Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        if (closing)
            return result;
        QMetaObject::invokeMethod(
            guiObject,
            [&] {
                if (!closing)
                    result = call();
            },
            Qt::BlockingQueuedConnection);
        return result;
    }
}

// Every command of the window goes to the station on the core thread.
void ConnectCommands(MainWindow& window, CoreHost& host) {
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
                         host.post([&window, left, top, minimised](Station& s) {
                             s.close(left, top, minimised);
                             QMetaObject::invokeMethod(&window, [&window] {
                                 window.allowClose();
                                 window.close();
                             });
                         });
                     });
}

} // namespace

// Everything that lives on the core thread: the platform of the station and
// the station itself.
class CoreWorker : public QObject,
                   private View,
                   private Operator,
                   private Prompts,
                   private FileChooser,
                   private HelpViewer,
                   private AboutBox,
                   private ProcessControl,
                   private PeriodicTimer {
public:
    CoreWorker(CoreHost& host, const StartupConfig& config, const ScreenInfo& screen)
        : m_host(host)
        , m_settings(host.m_platform.makeSettings())
        , m_port(host.m_platform.makePort(*m_settings))
        , m_clock(*this, host.m_platform.makeClock())
        , m_recorder(host.m_platform.makeRecorder ? host.m_platform.makeRecorder() : nullptr) {
        m_timer.setInterval(1000);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { run([](Station& s) { s.tick(); }); });
        const CorePlatform& platform = host.m_platform;
        Operator& person = *this;
        View& view = *this;
        PeriodicTimer& monitorTimer = *this;
        Prompts& prompts = *this;
        const Station::Environment environment{*m_port,
                                               m_clock,
                                               *m_settings,
                                               person,
                                               view,
                                               monitorTimer,
                                               prompts,
                                               *this,
                                               *this,
                                               *this,
                                               *this,
                                               platform.programDirectory,
                                               platform.loginName,
                                               screen,
                                               std::cerr,
                                               m_recorder.get()};
        m_station = std::make_unique<Station>(config, environment);
    }

    void run(const std::function<void(Station&)>& command) {
        command(*m_station);
        publish();
    }

    void publish() { m_host.publish(m_station->window()); }

private:
    QObject* gui() { return m_host.m_dialogs.get(); }
    GuiDialogs& dialogs() { return *m_host.m_dialogs; }
    template <typename Call>
    auto onGui(Call&& call) {
        return OnGuiThread(m_host.m_closing, gui(), std::forward<Call>(call));
    }
    // A dialog that asks for data ends at once as Cancel where nobody can
    // answer it, and once a signal asked the tool to stop.
    bool nobodyAnswers() const { return nobodyCanAnswer() || StopRequest::requested(); }

    // View
    void refresh() override { publish(); }

    // Operator
    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        publish();
        if (StopRequest::requested())
            return; // the window is about to close; nobody waits for this one
        onGui([&] { dialogs().showMessage(title, text, icon); });
    }
    void beep() override {
        onGui([&] { dialogs().beep(); });
    }

    // Prompts
    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        publish();
        if (nobodyAnswers())
            return std::nullopt;
        return onGui([&] { return dialogs().askUnlockPassword(shown); });
    }
    std::optional<std::string> askPassword() override {
        publish();
        if (nobodyAnswers())
            return std::nullopt;
        return onGui([&] { return dialogs().askPassword(); });
    }
    std::optional<ChangePasswordFields> askNewPassword() override {
        publish();
        if (nobodyAnswers())
            return std::nullopt;
        return onGui([&] { return dialogs().askNewPassword(); });
    }
    std::optional<LotFields> askLotData(const LotFields& shown) override {
        publish();
        if (nobodyAnswers())
            return std::nullopt;
        return onGui([&] { return dialogs().askLotData(shown); });
    }
    bool nobodyCanAnswer() const override { return m_host.m_platform.nobodyCanAnswer; }

    // FileChooser
    std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist) override {
        publish();
        if (nobodyAnswers())
            return {};
        return onGui([&] { return dialogs().askOpenFile(filter, filterIndex, mustExist); });
    }

    // HelpViewer
    void showContents(const std::string& helpFile) override {
        onGui([&] { dialogs().showHelp(helpFile); });
    }
    void quit() override {
        onGui([&] { dialogs().quitHelp(); });
    }

    // AboutBox
    void showAbout(const std::string& caption, const std::string& title,
                   const std::string& versionText) override {
        onGui([&] { dialogs().showAbout(caption, title, versionText); });
    }

    // ProcessControl: the unattended run ends here and nothing else runs but
    // closing the port. That releases the device's lock file, which an exit
    // with the port open leaves behind; stations starting together would
    // then both try to clear it away while probing each other's ports.
    void exitProcess(int exitCode) override {
        m_port->close();
        m_host.m_platform.exitProcess(exitCode);
    }

    // PeriodicTimer (CheckConnectionTimer); it fires only between commands.
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

    // The platform's clock; the window catches up before every wait, so the
    // state it draws is never older than one pause.
    class PublishingClock : public Clock {
    public:
        PublishingClock(CoreWorker& worker, std::unique_ptr<Clock> clock)
            : m_worker(worker)
            , m_clock(std::move(clock)) {}
        void sleep(int milliseconds) override {
            m_worker.publish();
            // Once a stop is requested the exchanges fail at once; the pauses
            // between them would only delay the end.
            if (!StopRequest::requested())
                m_clock->sleep(milliseconds);
        }
        std::int64_t monotonicMs() const override { return m_clock->monotonicMs(); }
        std::int64_t monotonicUs() const override { return m_clock->monotonicUs(); }
        DateTime now() const override { return m_clock->now(); }
        std::string shortDateText(const DateTime& when) const override {
            return m_clock->shortDateText(when);
        }
        std::string timeText(const DateTime& when) const override {
            return m_clock->timeText(when);
        }

    private:
        CoreWorker& m_worker;
        std::unique_ptr<Clock> m_clock;
    };

    CoreHost& m_host;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<SerialPort> m_port;
    PublishingClock m_clock;
    std::unique_ptr<RunRecorder> m_recorder;
    QTimer m_timer;
    std::unique_ptr<Station> m_station;
};

CorePlatform CorePlatform::real() {
    CorePlatform platform;
    platform.makeSettings = [] { return std::make_unique<QtSettingsStore>(); };
    platform.makePort = [](SettingsStore& settings) -> std::unique_ptr<SerialPort> {
        auto deviceForCom = [&settings](int com) { return DevicePathForCom(settings, com); };
        return std::make_unique<DiagnosedSerialPort>(std::make_unique<QtSerialPort>(deviceForCom),
                                                     deviceForCom);
    };
    platform.makeClock = [] { return std::make_unique<SystemClock>(); };
    platform.programDirectory = ProgramDirectory();
    platform.loginName = GetLoginName();
    platform.nobodyCanAnswer = NobodyCanAnswer();
    platform.exitProcess = [](int exitCode) {
        std::fflush(nullptr);
        _exit(exitCode);
    };
    return platform;
}

CoreHost::CoreHost(StartupConfig config, MainWindow& window, std::string commandLine,
                   CorePlatform platform)
    : m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_window(window)
    , m_commandLine(std::move(commandLine))
    , m_dialogs(std::make_unique<GuiDialogs>(&window)) {
    m_thread.setObjectName(QStringLiteral("core"));
    ConnectCommands(window, *this);
}

CoreHost::~CoreHost() {
    if (m_thread.isRunning()) {
        // The worker's port, timer and settings belong to the core thread,
        // which may still be in a command that waits for this thread (the
        // closing step quits the help window, a run shows a message). Such
        // calls now return at once, and this thread keeps taking them while
        // it waits, so neither thread waits for the other for ever.
        m_closing = true;
        QEventLoop waiting;
        QMetaObject::invokeMethod(
            m_context,
            [this, &waiting] {
                delete static_cast<CoreWorker*>(m_worker);
                m_worker = nullptr;
                QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        waiting.exec();
        m_thread.quit();
        m_thread.wait();
    }
    delete m_context;
}

void CoreHost::start() {
    ScreenInfo screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screen.widthPixels = primary->size().width();
        screen.heightPixels = primary->size().height();
    }
    screen.windowWidthTwips = MainWindow::kWidthTwips;
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context,
        [this, screen] {
            auto* worker = new CoreWorker(*this, m_config, screen);
            m_worker = worker;
            worker->run([this](Station& station) { station.load(m_commandLine); });
            Q_EMIT loaded();
        },
        Qt::QueuedConnection);
}

void CoreHost::post(std::function<void(Station&)> command) {
    QMetaObject::invokeMethod(
        m_context,
        [this, command = std::move(command)] {
            if (auto* worker = static_cast<CoreWorker*>(m_worker))
                worker->run(command);
        },
        Qt::QueuedConnection);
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
        m_renderPending = false;
    }
    m_window.render(state);
}

} // namespace tavrinel
