#include "ui/application.h"

#include "app/command_line.h"
#include "app/state/startup_config.h"
#include "app/state/version.h"
#include "app/station.h"
#include "platform/program_directory.h"
#include "ui/core_host.h"
#include "ui/main_window.h"
#include "ui/splash_window.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>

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
                 kApplicationTitle);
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

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

// Every command of the window goes to the station on the core thread.
void ConnectCommands(MainWindow& window, CoreHost& host) {
    auto forward = [&host](auto command) { return [&host, command] { host.post(command); }; };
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

int RunApplication(int argc, char** argv) {
    ChoosePlatformWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(VersionText()));

    const StartupConfig config = LoadVersionSettings(ProgramDirectory());

    SplashWindow splash;
    if (config.appType != 2)
        ShowFor(splash, 1000);

    MainWindow window;
    CoreHost host(config, window, JoinCommandLine(Arguments(argc, argv)));
    ConnectCommands(window, host);
    QObject::connect(&host, &CoreHost::loaded, &splash, &QWidget::close);
    host.start();
    return application.exec();
}

} // namespace tavrinel
