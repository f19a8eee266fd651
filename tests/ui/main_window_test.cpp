#include "access/password_file.h"
#include "app/state/startup_config.h"
#include "link/frame.h"
#include "tests/support/memory_settings.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"
#include "ui/core_host.h"
#include "ui/main_window.h"

#include <atomic>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace tavrinel {

// The real window and core thread on test doubles: settings in memory, a
// scripted box on the port and the virtual clock.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    struct Station {
        explicit Station(StartupConfig config = {}, std::function<Bytes(const Bytes&)> box = {}) {
            CorePlatform platform;
            platform.makeSettings = [] { return std::make_unique<testing::MemorySettings>(); };
            platform.makePort = [box](SettingsStore&) {
                auto port = std::make_unique<testing::ScriptedPort>();
                if (box)
                    port->setResponder(box);
                return port;
            };
            platform.makeClock = [] { return std::make_unique<testing::VirtualClock>(); };
            platform.programDirectory = home.path().string();
            platform.loginName = "operator1";
            platform.exitProcess = [](int) {};
            // A password file, so production mode does not ask for the first password.
            WritePasswordFile(home.file("Settings.ini"), "secret1", RandomFillerPicker(1));
            host = std::make_unique<CoreHost>(config, window, "", std::move(platform));
            loaded = false;
            QObject::connect(host.get(), &CoreHost::loaded, [this] { loaded = true; });
            host->start();
        }
        bool waitLoaded() {
            return QTest::qWaitFor([this] { return loaded.load(); }, 5000);
        }

        testing::TempDir home;
        MainWindow window;
        std::unique_ptr<CoreHost> host;
        std::atomic<bool> loaded{false};
    };

    static QStringList VisibleFileMenu(MainWindow& window) {
        QStringList items;
        auto* menu = window.findChild<QMenu*>(QStringLiteral("mnuFile"));
        for (QAction* action : menu->actions()) {
            if (!action->isVisible())
                continue;
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return items;
    }

    static StartupConfig Normal() {
        StartupConfig config;
        config.version = 1;
        config.tempmessen = 1;
        return config;
    }

private Q_SLOTS:
    void fileMenuWithoutRecentFiles_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("items");
        QTest::addRow("normal") << 1
                                << QStringList{QStringLiteral("O&pen"), QStringLiteral("-"),
                                               QStringLiteral("E&xit")};
        QTest::addRow("production") << 0
                                    << QStringList{QStringLiteral("O&pen"), QStringLiteral("-"),
                                                   QStringLiteral("Ch&ange password"),
                                                   QStringLiteral("-"), QStringLiteral("E&xit")};
    }

    void fileMenuWithoutRecentFiles() {
        QFETCH(int, version);
        QFETCH(QStringList, items);
        StartupConfig config = Normal();
        config.version = static_cast<std::uint8_t>(version);
        Station station(config);
        QVERIFY(station.waitLoaded());
        QTRY_VERIFY(station.window.isVisible());
        QCOMPARE(VisibleFileMenu(station.window), items);
    }

    void optionSwitchesTheButton() {
        Station station(Normal());
        QVERIFY(station.waitLoaded());
        auto* program = station.window.findChild<QPushButton*>(QStringLiteral("cmdProgram"));
        auto* verify = station.window.findChild<QPushButton*>(QStringLiteral("cmdVerify"));
        QTRY_VERIFY(program->isVisible());
        QVERIFY(!verify->isVisible());
        station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet1"))->trigger();
        QTRY_VERIFY(verify->isVisible());
        QVERIFY(!program->isVisible());
        QVERIFY(station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet1"))->isChecked());
        QVERIFY(!station.window.findChild<QAction*>(QStringLiteral("mnuOptionSet0"))->isChecked());
    }

    void statusBarShowsABoxThatAppears() {
        // A FenraS-FenraB box, controller 1.29, that answers every read with zeros.
        auto box = [](const Bytes& request) -> Bytes {
            const std::uint8_t code = answer::kFenraSFenraB;
            if (request == frames::kIdentification)
                return MakeFrame({code, 0x80, 0x00, 29, 1});
            if (request[0] == command::kRead2)
                return MakeFrame({code, request[1], request[2], 0, 0});
            if (request[0] == command::kRead1)
                return MakeFrame({code, request[1], request[2], 0});
            return {};
        };
        Station station(Normal(), box);
        QVERIFY(station.waitLoaded());
        auto* connection = station.window.findChild<QLabel*>(QStringLiteral("sbPanel1"));
        auto* boxType = station.window.findChild<QLabel*>(QStringLiteral("sbPanel2"));
        auto* port = station.window.findChild<QLabel*>(QStringLiteral("sbPanel3"));
        QCOMPARE(port->text(), QStringLiteral("COM1"));
        QTRY_COMPARE_WITH_TIMEOUT(connection->text(), QStringLiteral("Controllerversion 1.29"),
                                  5000);
        QCOMPARE(boxType->text(), QStringLiteral("FenraS-FenraB"));
        QVERIFY(station.window.findChild<QLabel*>(QString::fromUtf8("picGrün")));
        auto* version = station.window.findChild<QLabel*>(QStringLiteral("lblControllerversion"));
        QCOMPARE(version->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }
};

} // namespace tavrinel

QTEST_MAIN(tavrinel::MainWindowTest)
#include "main_window_test.moc"
