#include "ui/station_thread.h"

#include "app/station.h"
#include "platform/com_ports.h"
#include "platform/diagnosed_serial_port.h"
#include "platform/login_name.h"
#include "platform/program_directory.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/qt/system_clock.h"
#include "platform/stop_request.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace tavrinel {

namespace {

// Nobody sees a window on Qt's offscreen platform, which a station without a
// display runs on.
bool NobodyCanAnswer() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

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

CallThread::CallThread(const QString& name) {
    m_thread.setObjectName(name);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

void CallThread::finish(std::function<void()> last) {
    if (!m_thread.isRunning())
        return;
    QEventLoop waiting;
    QMetaObject::invokeMethod(
        m_context,
        [&last, &waiting] {
            if (last)
                last();
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    waiting.exec();
    m_thread.quit();
    m_thread.wait();
}

CallThread::~CallThread() {
    finish({});
    delete m_context;
}

void CallThread::post(std::function<void()> call) {
    QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
}

// Everything that lives on the station's thread: the platform of the station
// and the station itself.
class StationThread::Worker : private View, private ProcessControl, private PeriodicTimer {
public:
    Worker(StationThread& host)
        : m_host(host)
        , m_settings(host.m_platform.makeSettings())
        , m_port(*this, host.m_platform.makePort(*m_settings))
        , m_clock(*this, host.m_platform.makeClock())
        , m_recorder(host.m_platform.makeRecorder ? host.m_platform.makeRecorder() : nullptr)
        , m_dialogs(host.m_route, [this] { publish(); }) {
        m_timer.setInterval(1000);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { run([](Station& s) { s.tick(); }); });
        const CorePlatform& platform = host.m_platform;
        View& view = *this;
        PeriodicTimer& monitorTimer = *this;
        const Station::Environment environment{m_port,
                                               m_clock,
                                               *m_settings,
                                               m_dialogs,
                                               view,
                                               monitorTimer,
                                               m_dialogs,
                                               m_dialogs,
                                               m_dialogs,
                                               m_dialogs,
                                               *this,
                                               platform.programDirectory,
                                               platform.loginName,
                                               host.m_screen,
                                               std::cerr,
                                               m_recorder.get()};
        m_station = std::make_unique<Station>(host.m_config, environment);
    }

    void run(const std::function<void(Station&)>& command) {
        command(*m_station);
        publish();
    }

    void publish() {
        m_lastPublished = std::chrono::steady_clock::now();
        m_host.m_publish(*m_station);
    }

    // Between the fixed points where the station has the window catch up,
    // a long transfer with the fast link waits only for the box's replies;
    // the window still sees its progress a few times a second.
    void publishNowAndThen() {
        if (m_station && std::chrono::steady_clock::now() - m_lastPublished >= kPublishEvery)
            publish();
    }

private:
    // View
    void refresh() override { publish(); }

    // ProcessControl: the unattended run ends here and nothing else runs but
    // closing the port. That releases the device's lock file, which an exit
    // with the port open leaves behind; stations starting together would
    // then both try to clear it away while probing each other's ports.
    void exitProcess(int exitCode) override {
        m_port.close();
        m_host.m_platform.exitProcess(exitCode);
    }

    // PeriodicTimer (CheckConnectionTimer); it fires only between commands.
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

    // The platform's clock; the window catches up before every wait.
    class PublishingClock : public Clock {
    public:
        PublishingClock(Worker& worker, std::unique_ptr<Clock> clock)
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
        Worker& m_worker;
        std::unique_ptr<Clock> m_clock;
    };

    // The platform's port; the window catches up now and then while the
    // station waits for a reply.
    class PublishingPort : public SerialPort {
    public:
        PublishingPort(Worker& worker, std::unique_ptr<SerialPort> port)
            : m_worker(worker)
            , m_port(std::move(port)) {}
        bool open(int comNumber) override { return m_port->open(comNumber); }
        void close() override { m_port->close(); }
        bool isOpen() const override { return m_port->isOpen(); }
        PortPresence probe(int comNumber) override { return m_port->probe(comNumber); }
        bool write(const Bytes& frame) override { return m_port->write(frame); }
        bool takeReceived(Bytes& received) override { return m_port->takeReceived(received); }
        bool waitForReceived(int timeoutMs) override {
            m_worker.publishNowAndThen();
            return m_port->waitForReceived(timeoutMs);
        }
        void requestLowLatency() override { m_port->requestLowLatency(); }
        std::string latencyAdvice() const override { return m_port->latencyAdvice(); }
        std::string diagnose(int comNumber) override { return m_port->diagnose(comNumber); }

    private:
        Worker& m_worker;
        std::unique_ptr<SerialPort> m_port;
    };

    static constexpr std::chrono::milliseconds kPublishEvery{100};

    StationThread& m_host;
    std::unique_ptr<SettingsStore> m_settings;
    PublishingPort m_port;
    PublishingClock m_clock;
    std::unique_ptr<RunRecorder> m_recorder;
    GuiDialogBridge m_dialogs;
    QTimer m_timer;
    std::unique_ptr<Station> m_station;
    std::chrono::steady_clock::time_point m_lastPublished;
};

StationThread::StationThread(StartupConfig config, CorePlatform platform, ScreenInfo screen,
                             GuiDialogBridge::Route route, Publish publish, const QString& name)
    : m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_screen(screen)
    , m_route(std::move(route))
    , m_publish(std::move(publish))
    , m_thread(name) {
    m_route.nobodyCanAnswer = m_platform.nobodyCanAnswer;
}

StationThread::~StationThread() {
    // The worker's port, timer and settings belong to the station's thread,
    // which may still be in a command that waits for the GUI thread (a run
    // shows a message). With `closing` set such calls return at once.
    m_thread.finish([this] {
        delete m_worker;
        m_worker = nullptr;
    });
}

void StationThread::start(std::function<void(Station&)> load, std::function<void()> loaded) {
    m_thread.post([this, load = std::move(load), loaded = std::move(loaded)] {
        m_worker = new Worker(*this);
        m_worker->run(load ? load : [](Station&) {});
        if (loaded)
            loaded();
    });
}

void StationThread::post(std::function<void(Station&)> command) {
    m_thread.post([this, command = std::move(command)] {
        if (m_worker)
            m_worker->run(command);
    });
}

} // namespace tavrinel
