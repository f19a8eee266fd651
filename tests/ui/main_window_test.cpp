/*
 * Drives the real MainWindow and its CoreHost core thread under Qt Test, with settings held in
 * memory, either a scripted port or the box simulator, and a virtual clock. Each test slot builds
 * a Station or SimulatedStation. Its constructor starts the host, and the slot then waits in
 * waitLoaded for the host's loaded signal before it touches the window. Widgets are found by their
 * object names, and dialogs the window opens are answered from timers made by AnswerDialogs. The
 * tests cover menus, buttons, status-bar panels and tooltips, a whole program run with its message
 * boxes, non-ASCII file names, and closing the window while a run holds it.
 */
#include "access/password_file.h"
#include "config/startup_config.h"
#include "domain/known_boxes.h"
#include "link/frame.h"
#include "sim/simulated_port.h"
#include "tests/support/memory_settings.h"
#include "tests/support/parameter_file_builder.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"
#include "tests/ui/answer_dialogs.h"
#include "ui/core_host.h"
#include "ui/main_window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

namespace tavrinel {

// The real window and core thread on test doubles: settings in memory, a
// scripted box on the port and the virtual clock.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Builds a CorePlatform whose factories the host calls to make its settings, port and clock,
    // then starts the host. If box is given, it answers each request written to the scripted port,
    // and setUpPort adjusts the port before the host gets it. Members are destroyed in reverse
    // order, so host goes before the window it was given and before home, its program directory.
    struct Station {
        explicit Station(const StartupConfig& config = {},
                         const std::function<Bytes(const Bytes&)>& box = {},
                         const std::function<void(testing::ScriptedPort&)>& setUpPort = {}) {
            CorePlatform platform;
            platform.makeSettings = [] { return std::make_unique<testing::MemorySettings>(); };
            platform.makePort = [box, setUpPort](SettingsStore&) {
                auto port = std::make_unique<testing::ScriptedPort>();
                if (box)
                    port->setResponder(box);
                if (setUpPort)
                    setUpPort(*port);
                return port;
            };
            platform.makeClock = [] { return std::make_unique<testing::VirtualClock>(); };
            platform.programDirectory = home.path().string();
            platform.loginName = "operator1";
            // exitProcess does nothing, so a core that asks to end the process leaves the test
            // runner running.
            platform.exitProcess = [](int) {};
            // A password file, so production mode does not ask for the first password.
            WritePasswordFile(home.file("Settings.ini"), "secret1", RandomFillerPicker(1));
            host = std::make_unique<CoreHost>(config, window, "", std::move(platform));
            // loaded is cleared before the connection is made, so only a loaded signal that
            // follows start() can set it.
            loaded = false;
            QObject::connect(host.get(), &CoreHost::loaded, host.get(), [this] { loaded = true; });
            host->start();
        }
        // Polls loaded for up to 5000 ms while processing events; false means the host did not
        // finish loading in that time, and callers wrap the call in QVERIFY.
        bool waitLoaded() {
            return QTest::qWaitFor([this] { return loaded.load(); }, 5000);
        }

        testing::TempDir home;
        MainWindow window;
        std::unique_ptr<CoreHost> host;
        std::atomic<bool> loaded{false};
    };

    // The real window on the box simulator: the simulated port and the core's
    // clock share one virtual clock, so a whole run takes no real time.
    struct SimulatedStation {
        // Unlike Station it writes no password file, and every test here builds it with normal(),
        // a non-production config. The port factory and the clock factory both capture this, so
        // the SimulatedPort and the ClockOf wrapper refer to the one clock member.
        explicit SimulatedStation(const StartupConfig& config, const sim::BoxModel& box) {
            CorePlatform platform;
            platform.makeSettings = [] { return std::make_unique<testing::MemorySettings>(); };
            platform.makePort = [this, box](SettingsStore&) {
                return std::make_unique<sim::SimulatedPort>(clock, box);
            };
            platform.makeClock = [this] { return std::make_unique<testing::ClockOf>(clock); };
            platform.programDirectory = home.path().string();
            platform.loginName = "operator1";
            platform.exitProcess = [](int) {};
            host = std::make_unique<CoreHost>(config, window, "", std::move(platform));
            QObject::connect(host.get(), &CoreHost::loaded, host.get(), [this] { loaded = true; });
            host->start();
        }
        bool waitLoaded() {
            return QTest::qWaitFor([this] { return loaded.load(); }, 5000);
        }

        testing::TempDir home;
        // clock is declared before window and host, so the host and its core thread are destroyed
        // before the clock they use.
        testing::VirtualClock clock; // used on the core thread only
        MainWindow window;
        std::unique_ptr<CoreHost> host;
        std::atomic<bool> loaded{false};
    };

    // Lists the File menu's visible actions in menu order as their texts, with each separator
    // written as "-", to compare with the data rows; it expects a menu named mnuFile to exist.
    static QStringList visibleFileMenu(MainWindow& window) {
        QStringList items;
        auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuFile"));
        for (QAction* action : menu->actions()) {
            if (!action->isVisible())
                continue;
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return items;
    }

    // Opens `path` as the operator does: File > Open, the path typed into the
    // dialog's file name field, Open. (selectFile() leaves that field alone
    // while it has the focus.) Then waits until the box may be programmed.
    static void openThroughTheDialog(SimulatedStation& station, const std::string& path) {
        // The answering timer is set up before trigger(), so it is already running by the time the
        // window opens the file dialog.
        QTimer* chooser =
            testing::AnswerDialogs<QFileDialog>(&station.window, [path](QFileDialog* dialog) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // A failing QVERIFY in the lambda returns only from the lambda; the failure stays
                // recorded, and callers see it through QTest::currentTestFailed().
                QVERIFY(name);
                name->setText(QString::fromStdString(path));
                static_cast<QDialog*>(dialog)->accept(); // what the Open button does
            });
        station.window.findChild<QAction*>(QStringLiteral("mnuFileOpen"))->trigger();
        auto* fileLabel = station.window.findChild<QLabel*>(QStringLiteral("lblFile"));
        // The label is expected to show only the last path component: for "/tmp/x/box.rvd",
        // section('/', -1) gives "box.rvd".
        const QString name = QString::fromStdString(path).section(QLatin1Char('/'), -1);
        QTRY_COMPARE_WITH_TIMEOUT(fileLabel->text(), name, 5000);
        // chooser is deleted only once the file is shown, so it lives for as long as the dialog
        // may still be open.
        delete chooser;
        // The monitor finds the box on its next tick.
        auto* program = station.window.findChild<QPushButton*>(QStringLiteral("cmdProgram"));
        QTRY_VERIFY_WITH_TIMEOUT(program->isEnabled(), 5000);
    }

    // Non-production mode with box values measured; tests that need production mode change
    // productionMode on the returned copy.
    static StartupConfig normal() {
        StartupConfig config;
        config.productionMode = false;
        config.measureBoxValues = true;
        return config;
    }

private Q_SLOTS:
    // Version 1 is the normal row and version 0 the production row; only the production row adds
    // Change password, between its own pair of separators.
    void fileMenuWithoutRecentFiles_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("items");
        QTest::addRow("normal") << 1
                                << QStringList{QStringLiteral("O&pen"),
                                               QStringLiteral("Run &history"),
                                               QStringLiteral("&Gang programming"),
                                               QStringLiteral("-"), QStringLiteral("E&xit")};
        QTest::addRow("production") << 0 << QStringList{QStringLiteral("O&pen"),
                                                        QStringLiteral("Run &history"),
                                                        QStringLiteral("&Gang programming"),
                                                        QStringLiteral("-"),
                                                        QStringLiteral("Ch&ange password"),
                                                        QStringLiteral("-"),
                                                        QStringLiteral("E&xit")};
    }

    void fileMenuWithoutRecentFiles() {
        QFETCH(int, version);
        QFETCH(QStringList, items);
        StartupConfig config = normal();
        // Only productionMode differs between the rows; measureBoxValues stays on from normal().
        config.productionMode = version == 0;
        Station station(config);
        QVERIFY(station.waitLoaded());
        // The window becomes visible a moment after loading, so the menu is read only once
        // isVisible() turns true.
        QTRY_VERIFY(station.window.isVisible());
        QCOMPARE(visibleFileMenu(station.window), items);
    }

    void optionSwitchesTheButton() {
        Station station(normal());
        QVERIFY(station.waitLoaded());
        auto* program = station.window.findChild<QPushButton*>(QStringLiteral("cmdProgram"));
        auto* verify = station.window.findChild<QPushButton*>(QStringLiteral("cmdVerify"));
        QTRY_VERIFY(program->isVisible());
        QVERIFY(!verify->isVisible());
        // Option 1 puts Verify in Program's place; the checks after it also require option 0 to be
        // unticked once option 1 is ticked.
        station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet1"))->trigger();
        QTRY_VERIFY(verify->isVisible());
        QVERIFY(!program->isVisible());
        QVERIFY(station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet1"))->isChecked());
        QVERIFY(!station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet0"))->isChecked());
    }

    void statusBarShowsABoxThatAppears() {
        // A FenraS-FenraB box, controller 1.29, that answers every read with zeros.
        auto box = [](const Bytes& request) -> Bytes {
            // Every answer starts with the box type's code. A read request is answered by echoing
            // bytes 1 and 2 of the request, followed by two zero bytes for kRead2 or one zero byte
            // for kRead1.
            const std::uint8_t code = AnswerCodeOf(BoxType::FenraSFenraB);
            if (request == frames::kIdentification)
                return MakeFrame({code, 0x80, 0x00, 29, 1});
            if (request[0] == command::kRead2)
                return MakeFrame({code, request[1], request[2], 0, 0});
            if (request[0] == command::kRead1)
                return MakeFrame({code, request[1], request[2], 0});
            // Any other request gets an empty answer.
            return {};
        };
        Station station(normal(), box);
        QVERIFY(station.waitLoaded());
        auto* connection = station.window.findChild<QLabel*>(QStringLiteral("sbPanel1"));
        auto* boxType = station.window.findChild<QLabel*>(QStringLiteral("sbPanel2"));
        auto* port = station.window.findChild<QLabel*>(QStringLiteral("sbPanel3"));
        // The window draws the loaded state a moment after the load step ends.
        QTRY_COMPARE(port->text(), QStringLiteral("COM1"));
        QTRY_COMPARE_WITH_TIMEOUT(connection->text(), QStringLiteral("Controllerversion 1.29"),
                                  5000);
        QCOMPARE(boxType->text(), QStringLiteral("FenraS-FenraB"));
        // A label named picGrün must exist once the box is connected; fromUtf8 keeps the non-ASCII
        // object name intact.
        QVERIFY(station.window.findChild<QLabel*>(QString::fromUtf8("picGrün")));
        auto* version = station.window.findChild<QLabel*>(QStringLiteral("lblControllerversion"));
        // The controller version's text colour must be RGB 0, 128, 0.
        QCOMPARE(version->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    // Checks lblLabel0 to lblLabel6 against the captions in order, label i against captions[i]; a
    // missing label fails before its text is compared.
    void productionFrameCaptionsAreTheFormsOwn() {
        Station station(normal(), {});
        QVERIFY(station.waitLoaded());
        const QStringList captions = {QStringLiteral("Vout:"),
                                      QStringLiteral("Temp:"),
                                      QStringLiteral("VDC"),
                                      QString::fromUtf8("\u00B0C"),
                                      QStringLiteral("Order number:"),
                                      QStringLiteral("Serial number:"),
                                      QStringLiteral("Motor Current Testvalues:")};
        for (int i = 0; i < captions.size(); ++i) {
            auto* label = station.window.findChild<QLabel*>(QStringLiteral("lblLabel%1").arg(i));
            QVERIFY(label);
            QCOMPARE(label->text(), captions[i]);
        }
    }

    void statusBarTooltipSaysWhyThePortDoesNotOpen() {
        Station station(normal(), {}, [](testing::ScriptedPort& port) {
            port.setAvailablePorts({99}); // nothing opens; the window ends on COM14
            port.setDiagnosis("busy, held by PID 812 (minicom)");
        });
        QVERIFY(station.waitLoaded());
        const QString cause = QStringLiteral("COM14: busy, held by PID 812 (minicom)");
        // The cause is the last port tried followed by the port's diagnosis, and it is set on the
        // status bar as a whole.
        QTRY_COMPARE(station.window.statusBar()->toolTip(), cause);
        // The panels have none of their own: hovering the port's panel shows it.
        auto* port = station.window.findChild<QLabel*>(QStringLiteral("sbPanel3"));
        // The panel has no tooltip of its own, so the ToolTip help event sent to it goes on to its
        // parent status bar, whose tooltip QToolTip then shows.
        QVERIFY(port->toolTip().isEmpty());
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), port->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(port, &hover);
        QTRY_COMPARE(QToolTip::text(), cause);
    }

    void programOnTheSimulatedBox() {
        sim::BoxModel box;
        box.setType(BoxType::FenraSFenraB);
        box.setController({3, 29, 1});
        SimulatedStation station(normal(), box);
        QVERIFY(station.waitLoaded());

        // Two-byte records up to the info block; the eight at 880 to 894 make
        // the verification show its "0" message box in the middle of the run.
        testing::ParameterFileBuilder file;
        // Addresses 10, 12, … 966 give 479 records, each holding the low and then the high byte of
        // its own address.
        for (int address = 10; address < 968; address += 2)
            file.record(address, {LowByte(address), HighByte(address)});
        const std::string path = file.endRecord().writeTo(station.home.file("box.rvd"));
        openThroughTheDialog(station, path);
        // A failure inside the helper returns only from the helper, so the test stops here.
        if (QTest::currentTestFailed())
            return;
        auto* program = station.window.findChild<QPushButton*>(QStringLiteral("cmdProgram"));

        // What the window shows while a message box of the run is open.
        struct Seen {
            bool menuOrToolbarEnabled;
            bool programEnabled;
            QString message;
        };
        std::vector<Seen> seen;
        const auto menuEnabled = [&station](const char* name) {
            return station.window.findChild<QMenu*>(QString::fromLatin1(name))->isEnabled();
        };
        QTimer* messages =
            testing::AnswerDialogs<QMessageBox>(&station.window, [&](QMessageBox* message) {
                // menuOrToolbarEnabled is true if any of the four menus or the toolbar is enabled.
                seen.push_back({menuEnabled("mnuFile") || menuEnabled("mnuInterface") ||
                                    menuEnabled("mnuOptions") || menuEnabled("mnuHelp") ||
                                    station.window.findChild<QToolBar*>(QStringLiteral("Toolbar1"))
                                        ->isEnabled(),
                                program->isEnabled(), message->text()});
                message->accept();
            });
        auto* status = station.window.findChild<QLabel*>(QStringLiteral("lblStatus"));
        auto* progress = station.window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        QTest::mouseClick(program, Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Success"), 10000);
        // Success is drawn in RGB 32, 192, 32, and the progress bar ends at 100.
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(32, 192, 32));
        QCOMPARE(progress->value(), 100);
        delete messages;
        QCOMPARE(seen.size(), std::size_t{8});
        for (const Seen& shown : seen) {
            QCOMPARE(shown.message, QStringLiteral("0"));
            QVERIFY(!shown.menuOrToolbarEnabled);
            QVERIFY(!shown.programEnabled);
        }
        // After the run, the File menu and the toolbar are enabled again.
        QVERIFY(station.window.findChild<QMenu*>(QStringLiteral("mnuFile"))->isEnabled());
        QVERIFY(station.window.findChild<QToolBar*>(QStringLiteral("Toolbar1"))->isEnabled());
    }

    // A file whose name is not English: the window shows its name, folder and
    // caption as the file dialog showed them.
    void aFileNameInAnyLanguageReadsAsItIs() {
        sim::BoxModel box;
        box.setType(BoxType::FenraSFenraB);
        box.setController({3, 29, 1});
        SimulatedStation station(normal(), box);
        QVERIFY(station.waitLoaded());
        // The folder and file names are UTF-8 strings; openThroughTheDialog types them into the
        // dialog through QString::fromStdString.
        const std::string folder = station.home.file("Prüflinge");
        std::filesystem::create_directory(folder);
        testing::ParameterFileBuilder file;
        file.record(10, {1, 2});
        const std::string path = file.endRecord().writeTo(folder + "/Über Ωmega.rvd");
        openThroughTheDialog(station, path);
        if (QTest::currentTestFailed())
            return;
        // lblPath only has to contain the folder's name, and the window title the file name with
        // its extension.
        QVERIFY(station.window.findChild<QLabel*>(QStringLiteral("lblPath"))
                    ->text()
                    .contains(QStringLiteral("Prüflinge")));
        QVERIFY(station.window.windowTitle().contains(QStringLiteral("Über Ωmega.rvd")));
    }

    // The operator clicks X twice while a run holds the window. The closing
    // step runs once, after the run; the window closes; and the core thread
    // ends with the host, as when the application's last window closed,
    // without either thread waiting for the other for ever.
    void closingTwiceDuringARunEndsTheProcess() {
        sim::BoxModel box;
        box.setType(BoxType::FenraSFenraB);
        box.setController({3, 29, 1});
        auto station = std::make_unique<SimulatedStation>(normal(), box);
        QVERIFY(station->waitLoaded());
        // The window is shown so that close() has something to hide; the filter below acts on the
        // Hide event.
        station->window.show();
        testing::ParameterFileBuilder file;
        for (int address = 10; address < 200; address += 2)
            file.record(address, {LowByte(address), HighByte(address)});
        openThroughTheDialog(*station, file.endRecord().writeTo(station->home.file("box.rvd")));
        if (QTest::currentTestFailed())
            return;

        // What the application does once its last window closed: it ends the
        // host at once, whatever the core thread is doing meanwhile.
        std::atomic<bool> ended{false};
        // On the first Hide event, end is taken out by std::exchange and then called, so later
        // Hide events call nothing; returning false lets the window handle the event as usual.
        struct EndHostWhenHidden : QObject {
            std::function<void()> end;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Hide && end)
                    std::exchange(end, nullptr)();
                return false;
            }
        } endHost;
        // Runs on the GUI thread inside the Hide event. host.reset() ends the core thread, and
        // ended tells both the QTRY below and the watchdog that the reset returned.
        endHost.end = [&] {
            QThread::msleep(200); // the core thread goes on meanwhile
            station->host.reset();
            ended = true;
        };
        station->window.installEventFilter(&endHost);
        // A hang here is the fault itself: the test run ends with a word.
        struct Watchdog {
            // Polls every 100 ms for up to 300 rounds, about 30 s, which is longer than the 20000
            // ms QTRY below. A late close is therefore reported by QTRY, and only a GUI thread
            // that never returns is ended by _Exit(1).
            explicit Watchdog(const std::atomic<bool>& done)
                : thread([this, &done] {
                    for (int i = 0; i < 300 && !done && !leaving; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (!done && !leaving) {
                        std::fputs("closing twice hangs\n", stderr);
                        std::_Exit(1);
                    }
                }) {}
            // leaving stops the polling early when the test ends before ended is set, so join()
            // does not wait out the full 30 s.
            ~Watchdog() {
                leaving = true;
                thread.join();
            }
            // leaving is declared before thread, so it is initialised before the thread starts
            // reading it.
            std::atomic<bool> leaving{false};
            std::thread thread;
        } watchdog(ended);

        QTest::mouseClick(station->window.findChild<QPushButton*>(QStringLiteral("cmdProgram")),
                          Qt::LeftButton);
        station->window.close();
        station->window.close();
        QVERIFY2(station->window.isVisible(), "the run goes on");

        // ended turns true only after host.reset() has returned, that is after the run finished,
        // the closing step ran and the window hid.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        auto* status = station->window.findChild<QLabel*>(QStringLiteral("lblStatus"));
        // The status label still shows the run's Success after the host is gone.
        QCOMPARE(status->text(), QStringLiteral("Success"));
    }
};

} // namespace tavrinel

// Creates the QApplication and runs each private slot of MainWindowTest; the _data slot feeds its
// test twice, once per row.
QTEST_MAIN(tavrinel::MainWindowTest)
#include "main_window_test.moc"
