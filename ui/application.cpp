#include "ui/application.h"

#include "app/command_line.h"
#include "app/port_check.h"
#include "app/station.h"
#include "app/usage.h"
#include "config/startup_config.h"
#include "config/version.h"
#include "platform/program_directory.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/stop_request.h"
#include "runrecords/connection_text.h"
#include "runrecords/export_command.h"
#include "runrecords/forwarder.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "ui/core_host.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/main_window.h"
#include "ui/run_history_window.h"
#include "ui/splash_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace tavrinel {

namespace {

// Without a display the tool still runs, on Qt's offscreen platform, so that
// a line controller on a headless station can drive it.
void ChoosePlatformWithoutDisplay() {
    const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (platformChosen || haveDisplay)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr, "%s: no display found, running on Qt's offscreen platform.\n",
                 kProgramName);
}

// A line controller logs the standard error of an unattended run, so it holds
// the tool's own lines only. Qt's remarks about the platform (size hints the
// offscreen platform ignores, the runtime directory) are dropped; what stops
// Qt itself is still told, in the tool's form.
void OnlyQtFailures(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    QString oneLine = message;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", kProgramName, oneLine.toLocal8Bit().constData());
}

// Keeps the splash window painted while the start-up pause runs.
void ShowFor(QWidget& window, int milliseconds) {
    window.show();
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents,
                                    static_cast<int>(milliseconds - elapsed.elapsed()));
}

// A signal ends a running Program at its next safe point (the station takes
// the stop request there) and then closes the window as its close button
// does. A dialog that is open then is cancelled; no new one opens.
void CloseOnStopRequest(QWidget& window) {
    if (StopRequest::wakeDescriptor() < 0)
        return;
    auto* notifier =
        new QSocketNotifier(StopRequest::wakeDescriptor(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        notifier->setEnabled(false);
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        window.close();
    });
}

// Every run is recorded in the program directory's archive; with a plant
// database the forwarder sends the records on in the background.
struct RunRecords {
    std::string archivePath;
    std::unique_ptr<runrecords::Forwarder> forwarder; // none without a plant database
};

// The forwarder's problems go to standard error in an unattended run; the
// window shows them in its status bar.
RunRecords StartRunRecords(const StartupConfig& config, bool unattended) {
    RunRecords records{runrecords::ArchivePath(ProgramDirectory()), nullptr};
    if (config.runDatabase.empty())
        return records;
    std::function<void(const std::string&)> report;
    if (unattended)
        report = [](const std::string& problem) {
            if (!problem.empty())
                std::fprintf(stderr, "%s: %s\n", kProgramName, problem.c_str());
        };
    records.forwarder = std::make_unique<runrecords::Forwarder>(
        records.archivePath, config.runDatabase, std::move(report));
    records.forwarder->start();
    return records;
}

// An unattended run ends the process right after its record. Before that the
// record gets a short chance to reach the plant, so that the last box of a
// shift does not wait for the station's next run; a plant that does not
// answer holds the line controller up this long and no longer.
constexpr auto kForwardingBeforeTheEnd = std::chrono::seconds(2);

void ForwardBeforeTheEnd(runrecords::Forwarder& forwarder) {
    // A signal asks for a quick end: the record goes at the next start.
    const auto limit =
        StopRequest::requested() ? std::chrono::milliseconds(0) : kForwardingBeforeTheEnd;
    if (!forwarder.forwardWithin(limit))
        std::fprintf(stderr,
                     "%s: The run is kept in the station's run records (%s) and forwarded to the "
                     "run database later.\n",
                     kProgramName, runrecords::kArchiveFileName);
}

// What the status bar says of the run records each second: the runs that wait
// for the plant database, and in the tooltip why it does not take them.
template <typename Window>
void ShowRunRecordStatus(Window& window, const runrecords::Forwarder& forwarder) {
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, &forwarder] {
        const runrecords::Forwarder::Status status = forwarder.status();
        window.showRunRecords(QString::fromStdString(runrecords::Forwarder::statusLine(status)),
                              QString::fromStdString(runrecords::Forwarder::statusDetails(status)));
    });
    timer->start(1000);
}

// File > Run history: one window, raised again when it is open.
template <typename Window>
void OpenRunHistoryOnRequest(Window& window, const std::string& archivePath) {
    auto history = std::make_shared<QPointer<RunHistoryWindow>>();
    QObject::connect(&window, &Window::runHistoryRequested, &window,
                     [&window, archivePath, history] {
                         if (!*history) {
                             *history = new RunHistoryWindow(archivePath, &window);
                             (*history)->setAttribute(Qt::WA_DeleteOnClose);
                         } else {
                             (*history)->reload();
                         }
                         (*history)->show();
                         (*history)->raise();
                         (*history)->activateWindow();
                     });
}

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

constexpr const char* kGangSwitch = "--gang";

// The gang window in place of the main window: File > Gang programming. The
// window's station lets go of its port meanwhile (the gang may have a line
// on it) and takes it back when the gang window closes.
void OpenGangOnRequest(MainWindow& window, CoreHost& host, const StartupConfig& config,
                       const CorePlatform& platform, const std::string& archivePath) {
    QObject::connect(&window, &MainWindow::gangRequested, &window, [&, archivePath] {
        host.post([](Station& station) { station.standAside(); });
        auto* gangWindow = new GangWindow;
        OpenRunHistoryOnRequest(*gangWindow, archivePath);
        auto* gang = new GangHost(config, *gangWindow, "", platform);
        QObject::connect(gang, &GangHost::finished, &window, [&, gang, gangWindow] {
            // Shown before the gang window closes, so the application does
            // not take the closing for its last window's.
            window.show();
            host.post([](Station& station) { station.takeLineBack(); });
            QTimer::singleShot(0, &window, [gang, gangWindow] {
                delete gang;
                delete gangWindow;
            });
        });
        window.hide();
        gang->start();
    });
}

} // namespace

int RunApplication(int argc, char** argv) {
    // Answered before Qt starts, so they work on any terminal, display or not.
    if (const std::optional<std::string> information =
            InformationRequested(Arguments(argc, argv))) {
        std::fputs(information->c_str(), stdout);
        return 0;
    }
    if (const auto exportRequest = runrecords::ReadExportRequest(Arguments(argc, argv))) {
        if (const auto* problem = std::get_if<std::string>(&*exportRequest)) {
            std::cerr << kProgramName << ": --export-runs: " << *problem << std::endl;
            return 1;
        }
        return runrecords::ExportRuns(std::get<runrecords::ExportRequest>(*exportRequest),
                                      ProgramDirectory(), std::cout, std::cerr);
    }
    if (CheckPortsRequested(Arguments(argc, argv))) {
        const QtSettingsStore settings; // QSettings needs no application object
        return CheckPorts(settings, settings.fileName(), std::cout);
    }
    StopRequest::installSignalHandlers();
    std::vector<std::string> arguments = Arguments(argc, argv);
    const bool gang = !arguments.empty() && arguments.front() == kGangSwitch;
    if (gang)
        arguments.erase(arguments.begin());
    const std::string commandLine = JoinCommandLine(arguments);
    if (!commandLine.empty())
        qInstallMessageHandler(OnlyQtFailures);
    ChoosePlatformWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(VersionText()));

    const StartupConfig config = LoadVersionSettings(ProgramDirectory());

    SplashWindow splash;
    if (!config.automaticVariant())
        ShowFor(splash, 1000);

    RunRecords records = StartRunRecords(config, !commandLine.empty());
    CorePlatform platform = CorePlatform::real();
    if (records.forwarder)
        platform.exitProcess = [forwarder = records.forwarder.get(),
                                endProcess = platform.exitProcess](int exitCode) {
            ForwardBeforeTheEnd(*forwarder);
            endProcess(exitCode);
        };
    platform.makeRecorder = [archivePath = records.archivePath,
                             forwarder = records.forwarder.get()] {
        return std::make_unique<runrecords::StationRecorder>(archivePath, forwarder);
    };

    if (gang) {
        GangWindow window;
        OpenRunHistoryOnRequest(window, records.archivePath);
        if (records.forwarder)
            ShowRunRecordStatus(window, *records.forwarder);
        GangHost host(config, window, commandLine, std::move(platform));
        splash.close();
        CloseOnStopRequest(window);
        host.start();
        return QApplication::exec();
    }

    MainWindow window;
    OpenRunHistoryOnRequest(window, records.archivePath);
    if (records.forwarder)
        ShowRunRecordStatus(window, *records.forwarder);
    CoreHost host(config, window, commandLine, platform);
    QObject::connect(&host, &CoreHost::loaded, &splash, &QWidget::close);
    OpenGangOnRequest(window, host, config, platform, records.archivePath);
    CloseOnStopRequest(window);
    host.start();
    return QApplication::exec();
}

} // namespace tavrinel
