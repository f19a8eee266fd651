#include "ui/core_host.h"

#include "app/station.h"
#include "platform/com_ports.h"
#include "platform/diagnosed_serial_port.h"
#include "platform/login_name.h"
#include "platform/program_directory.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/qt/system_clock.h"
#include "ui/gui_dialogs.h"
#include "ui/main_window.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tavrinel {

namespace {

// Runs `call` on the GUI thread and waits for its result.
template <typename Call>
auto OnGuiThread(QObject* guiObject, Call&& call) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(guiObject, std::forward<Call>(call),
                                  Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            guiObject, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Every command of the window goes to the station on the core thread.
void ConnectCommands(MainWindow& window, CoreHost& host) {
    auto forward = [&host](auto command) { return [&host, command] { host.post(command); }; };
    QObject::connect(&window, &MainWindow::programRequested, &host,
                     forward([](Station& s) { s.Program(); }));
    QObject::connect(&window, &MainWindow::verifyRequested, &host,
                     forward([](Station& s) { s.Verify(); }));
    QObject::connect(&window, &MainWindow::fileNewRequested, &host,
                     forward([](Station& s) { s.FileNew(); }));
    QObject::connect(&window, &MainWindow::fileOpenRequested, &host,
                     forward([](Station& s) { s.FileOpen(); }));
    QObject::connect(&window, &MainWindow::recentFileRequested, &host,
                     [&host](int i) { host.post([i](Station& s) { s.OpenRecentFile(i); }); });
    QObject::connect(&window, &MainWindow::changePasswordRequested, &host,
                     forward([](Station& s) { s.ChangePassword(); }));
    QObject::connect(&window, &MainWindow::activated, &host,
                     forward([](Station& s) { s.Activate(); }));
    QObject::connect(&window, &MainWindow::interfaceSelected, &host,
                     [&host](int i) { host.post([i](Station& s) { s.SelectInterface(i); }); });
    QObject::connect(&window, &MainWindow::optionSelected, &host,
                     [&host](int i) { host.post([i](Station& s) { s.SelectOption(i); }); });
    QObject::connect(&window, &MainWindow::helpRequested, &host,
                     forward([](Station& s) { s.Help(); }));
    QObject::connect(&window, &MainWindow::aboutRequested, &host,
                     forward([](Station& s) { s.About(); }));
    QObject::connect(&window, &MainWindow::checkCompatibilityClicked, &host, [&host](bool on) {
        host.post([on](Station& s) { s.CheckCompatibilityClicked(on); });
    });
    QObject::connect(&window, &MainWindow::clearHistoryToggled, &host,
                     [&host](bool on) { host.post([on](Station& s) { s.SetClearHistory(on); }); });
    QObject::connect(&window, &MainWindow::closeRequested, &host,
                     [&host, &window](int left, int top, bool minimised) {
                         host.post([&window, left, top, minimised](Station& s) {
                             s.Close(left, top, minimised);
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
        , m_clock(*this, host.m_platform.makeClock()) {
        m_timer.setInterval(1000);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { run([](Station& s) { s.Tick(); }); });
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
                                               std::cerr};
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

    // View
    void refresh() override { publish(); }
    void processEvents() override { publish(); }

    // Operator
    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        publish();
        OnGuiThread(gui(), [&] { dialogs().showMessage(title, text, icon); });
    }
    void beep() override {
        OnGuiThread(gui(), [&] { dialogs().beep(); });
    }

    // Prompts
    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        publish();
        return OnGuiThread(gui(), [&] { return dialogs().askUnlockPassword(shown); });
    }
    std::optional<std::string> askPassword() override {
        publish();
        return OnGuiThread(gui(), [&] { return dialogs().askPassword(); });
    }
    std::optional<ChangePasswordFields> askNewPassword() override {
        publish();
        return OnGuiThread(gui(), [&] { return dialogs().askNewPassword(); });
    }
    std::optional<LotFields> askLotData(const LotFields& shown) override {
        publish();
        return OnGuiThread(gui(), [&] { return dialogs().askLotData(shown); });
    }

    // FileChooser
    std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist) override {
        publish();
        return OnGuiThread(gui(),
                           [&] { return dialogs().askOpenFile(filter, filterIndex, mustExist); });
    }

    // HelpViewer
    void showContents(const std::string& helpFile) override {
        // The installed program keeps its help under /usr/share, not in its
        // program directory.
        const std::string file = ExistingOrInstalledCopy(helpFile);
        OnGuiThread(gui(), [&] { dialogs().showHelp(file); });
    }
    void quit() override {
        OnGuiThread(gui(), [&] { dialogs().quitHelp(); });
    }

    // AboutBox
    void showAbout(const std::string& caption, const std::string& title,
                   const std::string& versionText) override {
        OnGuiThread(gui(), [&] { dialogs().showAbout(caption, title, versionText); });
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
            m_clock->sleep(milliseconds);
        }
        std::int64_t monotonicMs() const override { return m_clock->monotonicMs(); }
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
    QTimer m_timer;
    std::unique_ptr<Station> m_station;
};

CorePlatform CorePlatform::Real() {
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
    platform.exitProcess = [](int exitCode) {
        std::fflush(nullptr);
        _exit(exitCode);
    };
    return platform;
}

CoreHost::CoreHost(const StartupConfig& config, MainWindow& window, std::string commandLine,
                   CorePlatform platform)
    : m_config(config)
    , m_platform(std::move(platform))
    , m_window(window)
    , m_commandLine(std::move(commandLine))
    , m_dialogs(std::make_unique<GuiDialogs>(&window)) {
    m_thread.setObjectName(QStringLiteral("core"));
    ConnectCommands(window, *this);
}

CoreHost::~CoreHost() {
    if (m_thread.isRunning()) {
        // The worker's port, timer and settings belong to the core thread.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete static_cast<CoreWorker*>(m_worker);
                m_worker = nullptr;
            },
            Qt::BlockingQueuedConnection);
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
            worker->run([this](Station& station) { station.Load(m_commandLine); });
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
