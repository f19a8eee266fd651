// The gang window on a rack of simulated boxes: the real window, the gang's
// thread and a thread per line, each line's box on the virtual clock of its
// own thread, so a whole Program and Verify of four boxes takes no real time.

#include "paramfile/parameter_records.h"
#include "sim/sample_files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/simulated_rack.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/answer_dialogs.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/password_dialogs.h"
#include "ui/tile_widget.h"

#include <fstream>
#include <map>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace tavrinel {

namespace {

sim::BoxModel FenraSBox(std::uint32_t serialNumber) {
    sim::BoxModel box;
    box.setType(BoxType::FenraSFenraB);
    box.setController({3, 29, 1});
    box.setSerialNumber(serialNumber);
    return box;
}

QString TileText(TileWidget* tile, const char* name) {
    return tile->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

class GangWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four boxes on COM1 to COM4; the one on COM3 has an EEPROM cell that
    // takes no writes, the one on COM4 is locked. One file opened for the
    // gang, Program all: three tiles "Success", one "Failed", and each box
    // holds what its tile says. The locked box's dialog names its port.
    void programAllOnFourBoxes() {
        const sim::SampleFile sample = sim::SampleFileFor(BoxType::FenraSFenraB);
        const ParameterRecordList records = ReadRecordList(sample.bytes);
        QVERIFY(records.complete && records.records.size() > 2);
        const ParameterRecord stuck = records.records[1];

        std::map<int, sim::BoxModel> boxes;
        for (int com = 1; com <= 4; ++com)
            boxes[com] = FenraSBox(4700u + static_cast<std::uint32_t>(com));
        sim::FaultSettings faults;
        faults.stuckAddresses = {stuck.address};
        boxes[3].setFaults(faults);
        boxes[4].lock("secret7");
        testing::SimulatedRack rack(boxes);

        testing::TempDir home;
        const std::string path = home.file(sample.fileName);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.bytes.data()),
                   static_cast<std::streamsize>(sample.bytes.size()));

        CorePlatform platform;
        platform.makeSettings = [] {
            auto settings = std::make_unique<testing::MemorySettings>();
            for (int com = 1; com <= 4; ++com)
                settings->write("Ports", "COM" + std::to_string(com),
                                "/dev/rack-" + std::to_string(com));
            return settings;
        };
        platform.makePort = [&rack](SettingsStore&) {
            return std::make_unique<testing::RackPort>(rack, rack.clockOfThisThread());
        };
        platform.makeClock = [&rack] {
            return std::make_unique<testing::ClockOf>(rack.clockOfThisThread());
        };
        platform.programDirectory = home.path().string();
        platform.loginName = "operator1";
        platform.exitProcess = [](int) {};

        StartupConfig config;
        config.productionMode = false;
        config.measureBoxValues = true;
        GangWindow window;
        auto host = std::make_unique<GangHost>(config, window, "", platform);
        host->start();

        // A tile per mapped port, each finding its box.
        QTRY_COMPARE(window.tiles().size(), std::size_t{4});
        for (TileWidget* tile : window.tiles())
            QTRY_COMPARE_WITH_TIMEOUT(TileText(tile, "tileBoxType"),
                                      QStringLiteral("FenraS-FenraB"), 5000);
        QCOMPARE(TileText(window.tiles()[2], "tilePort"), QStringLiteral("COM3"));
        QCOMPARE(TileText(window.tiles()[2], "tileDevice"), QStringLiteral("/dev/rack-3"));

        // File > Open once, for every line.
        QTimer* chooser =
            testing::AnswerDialogs<QFileDialog>(&window, [&path](QFileDialog* dialog) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(QString::fromStdString(path));
                static_cast<QDialog*>(dialog)->accept();
            });
        window.findChild<QAction*>(QStringLiteral("mnuGangOpen"))->trigger();
        auto* programAll = window.findChild<QPushButton*>(QStringLiteral("cmdProgramAll"));
        QTRY_VERIFY_WITH_TIMEOUT(programAll->isEnabled(), 5000);
        delete chooser;
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblFile"))->text(),
                 QString::fromStdString(sample.fileName));

        QStringList unlockTitles;
        QTimer* unlock =
            testing::AnswerDialogs<UnlockBoxDialog>(&window, [&](UnlockBoxDialog* dialog) {
                unlockTitles << dialog->windowTitle();
                dialog->findChild<QLineEdit*>(QStringLiteral("tfPassword"))
                    ->setText(QStringLiteral("secret7"));
                dialog->accept();
            });
        QTest::mouseClick(programAll, Qt::LeftButton);

        const QStringList expected{QStringLiteral("Success"), QStringLiteral("Success"),
                                   QStringLiteral("Failed"), QStringLiteral("Success")};
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(TileText(window.tiles()[i], "tileStatus"), expected[i],
                                      10000);
        delete unlock;
        QCOMPARE(unlockTitles, QStringList{QStringLiteral("COM4: Unlock control box")});
        QVERIFY(TileText(window.tiles()[2], "tileDetail")
                    .startsWith(QStringLiteral("Verification failed at address ")));
        for (TileWidget* tile : window.tiles())
            QVERIFY(TileText(tile, "tileLastRun").startsWith(QStringLiteral("Last run ")));

        // Every line is done before the threads end; then the boxes are read.
        host.reset();
        for (int com = 1; com <= 4; ++com) {
            const sim::BoxModel& box = rack.box(com);
            bool holdsTheFile = true;
            for (const ParameterRecord& record : records.records)
                for (int i = 0; i < record.dataCount(); ++i)
                    holdsTheFile =
                        holdsTheFile && box.eepromByte(record.address + i) == record.data[i];
            QCOMPARE(holdsTheFile, com != 3);
        }
        QVERIFY(rack.box(3).eepromByte(stuck.address) != stuck.data[0]);
    }
};

} // namespace tavrinel

QTEST_MAIN(tavrinel::GangWindowTest)
#include "gang_window_test.moc"
