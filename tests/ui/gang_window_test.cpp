// The gang window on a rack of simulated boxes: the real window, the gang's
// thread and a thread per line, each line's box on the virtual clock of its
// own thread, so a whole Program and Verify of four boxes takes no real time.

#include "paramfile/parameter_records.h"
#include "sim/sample_files.h"
#include "sim/simulated_port.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/password_dialogs.h"
#include "ui/tile_widget.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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

// The boxes of a rack, one per COM port. Each line's thread has its own
// virtual clock; the box a line opens runs on that line's clock.
class SimulatedRack {
public:
    explicit SimulatedRack(std::map<int, sim::BoxModel> boxes)
        : m_boxes(std::move(boxes)) {}

    Clock& clockOfThisThread() {
        std::lock_guard lock(m_mutex);
        auto& clock = m_clocks[std::this_thread::get_id()];
        if (!clock)
            clock = std::make_unique<testing::VirtualClock>();
        return *clock;
    }

    // The simulated port of COM `com`, on the clock of the line that opens it.
    sim::SimulatedPort* portOf(int com, Clock& clock) {
        std::lock_guard lock(m_mutex);
        const auto box = m_boxes.find(com);
        if (box == m_boxes.end())
            return nullptr;
        auto& port = m_ports[com];
        if (!port)
            port = std::make_unique<sim::SimulatedPort>(clock, box->second);
        return port.get();
    }

    // The box as its line left it; read once the lines are done.
    const sim::BoxModel& box(int com) {
        std::lock_guard lock(m_mutex);
        return m_ports.at(com)->box();
    }

private:
    std::mutex m_mutex;
    std::map<int, sim::BoxModel> m_boxes;
    std::map<std::thread::id, std::unique_ptr<testing::VirtualClock>> m_clocks;
    std::map<int, std::unique_ptr<sim::SimulatedPort>> m_ports;
};

// One line's port: the rack's box on whichever COM port the line opens.
class RackPort : public SerialPort {
public:
    RackPort(SimulatedRack& rack, Clock& clock)
        : m_rack(rack)
        , m_clock(clock) {}

    bool open(int comNumber) override {
        m_port = m_rack.portOf(comNumber, m_clock);
        return m_port && m_port->open(comNumber);
    }
    void close() override {
        if (m_port)
            m_port->close();
    }
    bool isOpen() const override { return m_port && m_port->isOpen(); }
    PortPresence probe(int comNumber) override {
        return m_rack.portOf(comNumber, m_clock) ? PortPresence::Free : PortPresence::Missing;
    }
    bool write(const Bytes& frame) override { return m_port && m_port->write(frame); }
    bool takeReceived(Bytes& received) override { return m_port && m_port->takeReceived(received); }

private:
    SimulatedRack& m_rack;
    Clock& m_clock;
    sim::SimulatedPort* m_port = nullptr;
};

// A thread's clock as the station sees it.
class ClockOf : public Clock {
public:
    explicit ClockOf(Clock& clock)
        : m_clock(clock) {}
    void sleep(int milliseconds) override { m_clock.sleep(milliseconds); }
    std::int64_t monotonicMs() const override { return m_clock.monotonicMs(); }
    DateTime now() const override { return m_clock.now(); }
    std::string shortDateText(const DateTime& when) const override {
        return m_clock.shortDateText(when);
    }
    std::string timeText(const DateTime& when) const override { return m_clock.timeText(when); }

private:
    Clock& m_clock;
};

sim::BoxModel FenraSBox(std::uint32_t serialNumber) {
    sim::BoxModel box;
    box.setType(BoxType::FenraSFenraB);
    box.setController({3, 29, 1});
    box.setSerialNumber(serialNumber);
    return box;
}

// Calls `answer` with every modal dialog of type T that is open, from now
// until the returned timer is deleted.
template <typename T>
QTimer* AnswerDialogs(QObject* owner, std::function<void(T*)> answer) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
            answer(dialog);
    });
    timer->start(20);
    return timer;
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
        SimulatedRack rack(boxes);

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
            return std::make_unique<RackPort>(rack, rack.clockOfThisThread());
        };
        platform.makeClock = [&rack] {
            return std::make_unique<ClockOf>(rack.clockOfThisThread());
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
        QTimer* chooser = AnswerDialogs<QFileDialog>(&window, [&path](QFileDialog* dialog) {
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
        QTimer* unlock = AnswerDialogs<UnlockBoxDialog>(&window, [&](UnlockBoxDialog* dialog) {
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
                    .startsWith(QStringLiteral("PROGRAM + VERIFY FAILED at address ")));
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
