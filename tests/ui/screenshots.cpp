// Renders the tool's windows offscreen to PNG files, as an operator sees
// them: the real windows, the main window driven by the simulated box on the
// virtual clock, the run history on an archive of a made-up shift.
//
//   tavrinel_screenshots DIRECTORY
//
// Each picture is one function below, listed in kPictures; a new window gets
// its own function and its line there.
#include "app/station.h"
#include "config/startup_config.h"
#include "paramfile/parameter_records.h"
#include "platform/program_directory.h"
#include "programming/verify_exclusions.h"
#include "runrecords/forwarder.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "sim/sample_files.h"
#include "sim/simulated_port.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"
#include "tests/ui/gang_screenshots.h"
#include "tests/ui/screenshot_tools.h"
#include "ui/core_host.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/run_history_model.h"
#include "ui/run_history_window.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>

namespace tavrinel {
namespace {

namespace fs = std::filesystem;
using screenshots::HoldingClock;
using screenshots::Save;
using screenshots::WaitFor;

// The main window on the demo's box: a FenraS-FenraB box on COM1 with its
// production data, the sample .rvd file in the recent-file list.
class DemoStation {
public:
    explicit DemoStation(const fs::path& home)
        : m_home(home) {
        sim::BoxModel box;
        box.setType(BoxType::FenraSFenraB);
        box.setController({1, 29, 3});
        box.setSerialNumber(123456);
        box.setOrderNumber(12345);
        box.setTestValues({52, 48, 51, 50, 49});

        const sim::SampleFile sample = sim::SampleFileFor(BoxType::FenraSFenraB);
        m_samplePath = (home / sample.fileName).string();
        std::ofstream(m_samplePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.bytes.data()),
                   static_cast<std::streamsize>(sample.bytes.size()));
        m_firstAddress = firstComparedAddress(sample.bytes);

        CorePlatform platform;
        platform.makeSettings = [this] {
            auto settings = std::make_unique<testing::MemorySettings>();
            settings->write("Settings", "MRU1", m_samplePath);
            settings->write("Settings", "COM", "1");
            return settings;
        };
        platform.makePort = [this, box](SettingsStore&) {
            auto port = std::make_unique<sim::SimulatedPort>(m_virtualClock, box);
            m_port = port.get();
            return port;
        };
        platform.makeClock = [this] { return std::make_unique<testing::ClockOf>(m_clock); };
        platform.makeRecorder = [this] {
            return std::make_unique<runrecords::StationRecorder>(
                runrecords::ArchivePath(m_home.string()), nullptr);
        };
        platform.programDirectory = home.string();
        platform.loginName = "operator1";
        platform.exitProcess = [](int) {};
        StartupConfig config;
        config.productionMode = false;
        config.measureBoxValues = true;
        m_host = std::make_unique<CoreHost>(config, m_window, "", std::move(platform));
        QObject::connect(m_host.get(), &CoreHost::loaded, m_host.get(),
                         [this] { m_loaded = true; });
        // The run's message boxes are answered as an operator would.
        auto* answer = new QTimer(&m_window);
        QObject::connect(answer, &QTimer::timeout, answer, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        answer->start(50);
        m_host->start();
    }

    MainWindow& window() { return m_window; }
    HoldingClock& clock() { return m_clock; }

    bool loaded() {
        return WaitFor([this] { return m_loaded.load(); });
    }
    // Waits for the box, then opens the sample from the recent-file list, as
    // the operator does once the status bar names the box.
    bool openSample() {
        auto* boxType = m_window.findChild<QLabel*>("sbPanel2");
        if (!WaitFor([boxType] { return !boxType->text().isEmpty(); }))
            return false;
        m_host->post([](Station& station) { station.openRecentFile(0); });
        return WaitFor([this] { return program()->isEnabled(); });
    }
    QPushButton* program() { return m_window.findChild<QPushButton*>("cmdProgram"); }
    QString status() { return m_window.findChild<QLabel*>("lblStatus")->text(); }

    // The box acknowledges the writes to the sample's first compared
    // address but keeps the byte it had: the next verification fails there.
    void breakTheBox() {
        const int address = m_firstAddress;
        m_host->post([this, address](Station&) {
            sim::FaultSettings faults;
            faults.stuckAddresses = {address};
            m_port->box().setFaults(faults);
        });
    }

private:
    static int firstComparedAddress(const std::vector<std::uint8_t>& bytes) {
        for (const ParameterRecord& record : ReadRecordList(bytes).records)
            if (record.dataCount() > 0 && CheckOfAddress(record.address, BoxFamily::Fenra, false,
                                                         ParameterImage{}) == RecordCheck::Compared)
                return record.address;
        return 100;
    }

    fs::path m_home;
    std::string m_samplePath;
    int m_firstAddress = 100;
    testing::VirtualClock m_virtualClock; // the core thread's, once it runs
    HoldingClock m_clock{m_virtualClock};
    sim::SimulatedPort* m_port = nullptr; // made and used on the core thread
    MainWindow m_window;
    std::unique_ptr<CoreHost> m_host;
    std::atomic<bool> m_loaded{false};
};

// The status bar while the plant database does not answer: the station's
// runs wait, and the field's tooltip says why.
bool PlantDatabasePictures(DemoStation& station, const fs::path& home, const QString& directory) {
    runrecords::Forwarder forwarder(runrecords::ArchivePath(home.string()),
                                    "host=127.0.0.1 port=9 dbname=plant_runs user=ostra "
                                    "connect_timeout=2");
    (void)forwarder.forwardOnce();
    const runrecords::Forwarder::Status status = forwarder.status();
    MainWindow& window = station.window();
    // What the station's own timer shows each second.
    window.showRunRecords(QString::fromStdString(runrecords::Forwarder::statusLine(status)),
                          QString::fromStdString(runrecords::Forwarder::statusDetails(status)));
    bool saved = Save(window, directory, "main-window-plant-database");
    auto* field = window.findChild<QLabel*>("sbRunRecords");
    QToolTip::showText(field->mapToGlobal(QPoint(4, 4)), field->toolTip(), field);
    WaitFor([] { return false; }, 300);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            saved = Save(*widget, directory, "status-bar-plant-database-tooltip") && saved;
    QToolTip::hideText();
    return saved;
}

bool MainWindowPictures(const QString& directory) {
    // A path that reads the same in every picture.
    const fs::path home = fs::temp_directory_path() / "tavrinel-screenshots" / "station";
    fs::remove_all(home.parent_path());
    fs::create_directories(home);
    struct Removed {
        fs::path path;
        ~Removed() { fs::remove_all(path); }
    } removed{home.parent_path()};
    DemoStation station(home);
    if (!station.loaded() || !station.openSample()) {
        std::fprintf(stderr, "the main window did not find the simulated box\n");
        return false;
    }
    MainWindow& window = station.window();
    bool saved = Save(window, directory, "main-window-idle");

    // Into the transfer: the EEPROM reset and the box's restart lie behind.
    station.clock().holdAfter(5000); // half of the sample's transfer
    station.program()->click();
    if (!WaitFor([&station] { return station.clock().held(); }))
        return false;
    WaitFor([] { return false; }, 300); // the window draws what the core published
    saved = Save(window, directory, "main-window-running") && saved;
    station.clock().release();

    // The box restarts and the monitor finds it again.
    if (!WaitFor([&station] {
            return station.status() == QLatin1String("Success") && station.program()->isEnabled();
        }))
        return false;
    saved = Save(window, directory, "main-window-success") && saved;

    station.breakTheBox();
    if (!WaitFor([&station] { return station.program()->isEnabled(); }))
        return false;
    station.program()->click();
    if (!WaitFor([&station] {
            return station.status() == QLatin1String("Failed") && station.program()->isEnabled();
        }))
        return false;
    saved = Save(window, directory, "main-window-failed") && saved;
    return PlantDatabasePictures(station, home, directory) && saved;
}

std::string RunId(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "5f0c2a9e-1b7d-4c1e-9a3f-%012d", n);
    return id;
}

// One Program + Verify of the morning shift: box `serial` at `hour`:`minute`,
// its verification failing when `failed`.
RunRecord ShiftRun(int index, int serial, int hour, int minute, bool failed) {
    RunRecord run;
    run.runId = RunId(index);
    run.station = "line3-pc2";
    run.port = "COM1";
    run.device = "/dev/ttyUSB0";
    run.operatorLogin = "mkowalski";
    char local[32];
    char utc[32];
    std::snprintf(local, sizeof local, "2026-12-14 %02d:%02d:%02d", hour, minute, 11);
    std::snprintf(utc, sizeof utc, "2026-12-14T%02d:%02d:11Z", hour - 1, minute);
    run.startedLocal = local;
    run.startedUtc = utc;
    run.endedUtc = utc;
    run.durationMs = 61000 + (serial * 37 % 5000) - (failed ? 900 : 0);
    run.filePath = "/srv/params/sample-fenras.rvd";
    run.fileName = "sample-fenras.rvd";
    run.fileSha256 = "9b1c4e0f3a7d2b58c6e1f04a9d3b7c2e5f8a1d6b4c9e0f3a2d7b5c8e1f4a6d9b";
    run.checksumXor = 112;
    run.checksumSum = 190;
    run.boxFamily = "Fenra";
    run.boxType = "FenraS-FenraB";
    run.controllerVersion = "1.29.3";
    run.serialNumber = std::to_string(serial);
    run.orderNumber = "12345";
    run.kind = "Program";
    run.runOption = "Program";
    run.verificationRan = true;
    run.retries = serial % 11 == 0 ? 2 : 0;
    run.commErrors = run.retries;
    run.succeeded = !failed;
    run.result = run.succeeded ? "Success" : "VerifyFailed";
    run.resultText = run.succeeded ? "PROGRAM + VERIFY SUCCESSFUL" : "PROGRAM + VERIFY FAILED";
    if (failed) {
        run.verifyAddress = 0x3C8 - 2 * (serial % 40);
        run.verifyExpected = "12 34";
        run.verifyRead = "12 FF";
    }
    return run;
}

// `programmed` brought back from the line and verified only, at the end of `hour`.
RunRecord VerifiedAgain(const RunRecord& programmed, int index, int hour) {
    RunRecord verify = programmed;
    verify.runId = RunId(index);
    verify.kind = "Verify";
    verify.runOption = "Verify";
    verify.durationMs = 27400 + hour * 90;
    verify.succeeded = true;
    verify.result = "Success";
    verify.resultText = "VERIFY SUCCESSFUL";
    verify.verifyAddress.reset();
    verify.verifyExpected.clear();
    verify.verifyRead.clear();
    verify.startedLocal.replace(14, 2, "57");
    verify.startedUtc.replace(14, 2, "57");
    return verify;
}

// A morning shift on one station: boxes programmed and verified, a few
// failing the first time and passing the second.
std::vector<RunRecord> MorningShift() {
    std::vector<RunRecord> runs;
    int serial = 204100;
    for (int hour = 6; hour < 12; ++hour) {
        for (int slot = 0; slot < 7 - (hour % 3); ++slot) {
            const int minute = 3 + slot * 8;
            const bool fails = (serial % 9 == 4) || (hour == 9 && slot < 2);
            for (int attempt = 0; attempt < (fails ? 2 : 1); ++attempt)
                runs.push_back(ShiftRun(static_cast<int>(runs.size()), serial, hour,
                                        minute + attempt * 3, fails && attempt == 0));
            ++serial;
        }
        runs.push_back(VerifiedAgain(runs.back(), static_cast<int>(runs.size()), hour));
    }
    // An unattended run that found no box.
    RunRecord early = runs.front();
    early.runId = RunId(static_cast<int>(runs.size()));
    early.unattended = true;
    early.startedLocal = "2026-12-14 11:58:40";
    early.startedUtc = "2026-12-14T10:58:40Z";
    early.durationMs = 3100;
    early.boxFamily.clear();
    early.boxType.clear();
    early.controllerVersion.clear();
    early.serialNumber.clear();
    early.orderNumber.clear();
    early.verificationRan = false;
    early.succeeded = false;
    early.result = "NoConnection";
    early.resultText = "No connection";
    early.verifyAddress.reset();
    runs.push_back(early);
    return runs;
}

bool RunHistoryPictures(const QString& directory) {
    testing::TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    if (!runrecords::RunArchive(path).recordAll(MorningShift()).kept)
        return false;
    RunHistoryWindow history(path);
    // The filter's times at the shift (unticked, they filter nothing), so
    // that the picture does not change with the day it is taken.
    history.findChild<QDateTimeEdit*>("dtSince")->setDateTime(
        QDateTime(QDate(2026, 12, 14), QTime(6, 0)));
    history.findChild<QDateTimeEdit*>("dtUntil")->setDateTime(
        QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    history.show();
    // The newest failed run, selected as an operator would to see why.
    auto* table = history.findChild<QTableView*>("tblRuns");
    const std::vector<RunRecord>& runs = history.model().runs();
    for (std::size_t row = 0; row < runs.size(); ++row)
        if (!runs[row].succeeded && runs[row].verifyAddress) {
            table->selectRow(static_cast<int>(row));
            break;
        }
    WaitFor([] { return false; }, 300);
    // What the window says after an export.
    const fs::path exported = fs::temp_directory_path() / "tavrinel-screenshots" / "runs.csv";
    fs::create_directories(exported.parent_path());
    history.exportShown(QString::fromStdString(exported.string()), runrecords::ExportFormat::Csv);
    fs::remove_all(exported.parent_path());
    bool saved = Save(history, directory, "run-history");
    history.findChild<QLineEdit*>("txtLot")->setText(QStringLiteral("4711"));
    WaitFor([] { return false; }, 2 * RunHistoryWindow::kFilterDelayMs);
    saved = Save(history, directory, "run-history-no-match") && saved;

    testing::TempDir empty;
    RunHistoryWindow none(runrecords::ArchivePath(empty.path().string()));
    none.findChild<QDateTimeEdit*>("dtSince")->setDateTime(
        QDateTime(QDate(2026, 12, 14), QTime(6, 0)));
    none.findChild<QDateTimeEdit*>("dtUntil")->setDateTime(
        QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    none.show();
    WaitFor([] { return false; }, 300);
    return Save(none, directory, "run-history-empty") && saved;
}

// The help as Help shows it: its start, and its part on the run history.
bool HelpPictures(const QString& directory) {
    HelpWindow help;
    const QString file =
        QString::fromStdString(InDirectory(ExecutableDirectory(), "TAVRINELOSTRA.HLP"));
    if (!help.showContents(file))
        return false;
    WaitFor([] { return false; }, 200);
    bool saved = Save(help, directory, "help");
    help.findChild<QTextBrowser*>()->scrollToAnchor(QStringLiteral("history"));
    WaitFor([] { return false; }, 200);
    return Save(help, directory, "help-run-history") && saved;
}

struct Picture {
    const char* what;
    bool (*render)(const QString& directory);
};

constexpr Picture kPictures[] = {
    {"main window: idle, running, Success, Failed", &MainWindowPictures},
    {"gang window: idle, running, finished", &GangWindowPictures},
    {"run history: with runs and empty", &RunHistoryPictures},
    {"help", &HelpPictures},
};

} // namespace
} // namespace tavrinel

int main(int argc, char** argv) {
    // The made-up shift's local times are those of a plant in Central Europe.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The offscreen platform's remarks (size hints it ignores) are no news.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication application(argc, argv);
    const QString directory =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    QDir().mkpath(directory);
    // The verify log of the failed run goes to the working directory.
    tavrinel::testing::TempDir work;
    std::filesystem::current_path(work.path());
    int failed = 0;
    for (const tavrinel::Picture& picture : tavrinel::kPictures) {
        if (!picture.render(directory)) {
            std::fprintf(stderr, "tavrinel_screenshots: %s failed\n", picture.what);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
