/*
 * Drives a real gang window over a rack of four simulated boxes and saves three pictures of it.
 * Each line's thread gets its own virtual clock wrapped in a HoldingClock, and a polling timer
 * answers the file dialog and message boxes. Once every tile shows its box, the file is opened
 * through the menu and the idle window is saved. Then every line clock is set to hold partway into
 * its transfer, Program all is clicked, and the window is saved while all lines are held. After
 * release, the finished window is saved once every tile has ended.
 */
#include "tests/ui/gang_screenshots.h"

#include "paramfile/parameter_records.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "sim/sample_files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/simulated_rack.h"
#include "tests/ui/screenshot_tools.h"
#include "ui/gang_host.h"
#include "ui/gang_window.h"
#include "ui/tile_widget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tavrinel {

namespace {

namespace fs = std::filesystem;
using screenshots::HoldingClock;
using screenshots::Save;
using screenshots::WaitFor;

// Lines on COM1 to COM4; every wait also checks for this many tiles.
constexpr int kLines = 4;
// The line whose box is given a stuck address, the one expected to end Failed.
constexpr int kStuckLine = 3;

// The lines' clocks, each holding its line once the run has got so far.
class HeldLines {
public:
    // Called on each line's thread through makeClock, so the list is guarded by the mutex; the
    // station owns the returned clock while the raw pointer stays here.
    std::unique_ptr<Clock> clockFor(testing::VirtualClock& lineClock) {
        auto clock = std::make_unique<HoldingClock>(lineClock);
        std::lock_guard lock(m_mutex);
        m_clocks.push_back(clock.get());
        return clock;
    }
    // Each line is held a little further into its transfer than the one
    // before (the gang's own clock, made first, never pauses in a run).
    void holdInTheTransfer() {
        std::lock_guard lock(m_mutex);
        // Clock i holds after 4400 + i*300 ms. With the gang's clock first and four line clocks
        // after it, the lines hold at 4700, 5000, 5300 and 5600 ms.
        for (std::size_t i = 0; i < m_clocks.size(); ++i)
            m_clocks[i]->holdAfter(4400 + static_cast<std::int64_t>(i) * 300);
    }
    // Counts the clocks that report being held; the wait for kLines relies on the gang's clock
    // never holding.
    int held() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_clocks.begin(), m_clocks.end(),
                                              [](HoldingClock* clock) { return clock->held(); }));
    }
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        for (HoldingClock* clock : m_clocks)
            clock->release();
    }

private:
    std::mutex m_mutex;
    std::vector<HoldingClock*> m_clocks; // owned by the lines' stations
};

// Serial numbers run 123451 to 123454; only the box on kStuckLine gets the fault, at the address
// passed in.
std::map<int, sim::BoxModel> Rack(int stuckAddress) {
    std::map<int, sim::BoxModel> boxes;
    for (int com = 1; com <= kLines; ++com) {
        sim::BoxModel box;
        box.setType(BoxType::FenraSFenraB);
        box.setController({1, 29, 3});
        box.setSerialNumber(123450u + static_cast<std::uint32_t>(com));
        box.setOrderNumber(12345);
        boxes[com] = box;
    }
    sim::FaultSettings faults;
    faults.stuckAddresses = {stuckAddress};
    boxes[kStuckLine].setFaults(faults);
    return boxes;
}

// Looks the label up by object name on every call, so it reads the tile's current text.
QString TileText(TileWidget* tile, const char* name) {
    return tile->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// True only with exactly kLines tiles, each reading Success or Failed; Ready or any mid-run status
// counts as not ended.
bool EveryTileEnded(GangWindow& window) {
    const std::vector<TileWidget*> tiles = window.tiles();
    return tiles.size() == kLines && std::all_of(tiles.begin(), tiles.end(), [](TileWidget* tile) {
               const QString status = TileText(tile, "tileStatus");
               return status == QLatin1String("Success") || status == QLatin1String("Failed");
           });
}

} // namespace

// Gives up with false at the first wait that times out; saved collects whether all three pictures
// were written.
bool GangWindowPictures(const QString& directory) {
    const sim::SampleFile sample = sim::SampleFileFor(BoxType::FenraSFenraB);
    const ParameterRecordList records = ReadRecordList(sample.bytes);
    // The stuck address is the second record's, so that line's verify fails on data the file
    // really writes.
    testing::SimulatedRack rack(Rack(records.records.at(1).address));

    // A path that reads the same in every picture.
    const fs::path home = fs::temp_directory_path() / "tavrinel-screenshots" / "gang";
    // Stale content from an earlier run is removed first; Removed then deletes the directory on
    // every return path, including the early false returns.
    fs::remove_all(home);
    fs::create_directories(home);
    struct Removed {
        fs::path path;
        ~Removed() { fs::remove_all(path); }
    } removed{home};
    const std::string path = (home / sample.fileName).string();
    // The sample file on disk is what the file dialog answer below points at.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sample.bytes.data()),
               static_cast<std::streamsize>(sample.bytes.size()));

    HeldLines lines;
    CorePlatform platform;
    // COM n maps to /dev/ttyUSB(n-1), e.g. COM3 to /dev/ttyUSB2.
    platform.makeSettings = [] {
        auto settings = std::make_unique<testing::MemorySettings>();
        for (int com = 1; com <= kLines; ++com)
            settings->write("Ports", "COM" + std::to_string(com),
                            "/dev/ttyUSB" + std::to_string(com - 1));
        return settings;
    };
    // Called on the line's own thread, so clockOfThisThread gives that line's virtual clock, and
    // its port and clock share it.
    platform.makePort = [&rack](SettingsStore&) {
        return std::make_unique<testing::RackPort>(rack, rack.clockOfThisThread());
    };
    platform.makeClock = [&rack, &lines] { return lines.clockFor(rack.clockOfThisThread()); };
    platform.makeRecorder = [&home] {
        return std::make_unique<runrecords::StationRecorder>(runrecords::ArchivePath(home.string()),
                                                             nullptr);
    };
    platform.programDirectory = home.string();
    platform.loginName = "operator1";
    // A no-op, so nothing the host does can end the screenshot process.
    platform.exitProcess = [](int) {};

    StartupConfig config;
    config.productionMode = false;
    config.measureBoxValues = true;
    GangWindow window;
    // Two tiles wide for the idle picture; widened to four across before the run.
    window.resize(2 * (TileWidget::kWidth + 12) + 40, 760);
    window.show();
    auto host = std::make_unique<GangHost>(config, window, "", platform);
    host->start();

    // The operator's part: the file, and OK on a message box.
    auto* answer = new QTimer(&window);
    // Polls every 20 ms and answers only the widget that is the active modal at that moment.
    QObject::connect(answer, &QTimer::timeout, answer, [&path] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(path));
            static_cast<QDialog*>(files)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
        }
    });
    answer->start(20);

    // A tile's box type stays empty until its line has identified its box.
    const bool found = WaitFor([&window] {
        const std::vector<TileWidget*> tiles = window.tiles();
        return tiles.size() == kLines && std::all_of(tiles.begin(), tiles.end(), [](auto* tile) {
                   return !TileText(tile, "tileBoxType").isEmpty();
               });
    });
    if (!found) {
        std::fprintf(stderr, "the gang's lines did not find their boxes\n");
        return false;
    }
    // Opens a QFileDialog, which the polling timer fills in and accepts.
    window.findChild<QAction*>(QStringLiteral("mnuGangOpen"))->trigger();
    auto* programAll = window.findChild<QPushButton*>(QStringLiteral("cmdProgramAll"));
    // Every line's next tick has seen its box with the file: all read "Ready".
    const bool ready = WaitFor([&window] {
        const std::vector<TileWidget*> tiles = window.tiles();
        return std::all_of(tiles.begin(), tiles.end(), [](TileWidget* tile) {
            return TileText(tile, "tileStatus") == QLatin1String("Ready");
        });
    });
    if (!ready || !programAll->isEnabled())
        return false;
    bool saved = Save(window, directory, "gang-idle");

    // Four across, each line somewhere in its transfer.
    window.resize(kLines * (TileWidget::kWidth + 12) + 40, 560);
    // The holds must be set before the click, so each line stops once its clock passes its
    // threshold.
    lines.holdInTheTransfer();
    programAll->click();
    // All four line clocks must be held, so the picture shows every line mid-transfer.
    if (!WaitFor([&lines] { return lines.held() >= kLines; }))
        return false;
    WaitFor([] { return false; }, 300); // the window draws what the lines published
    saved = Save(window, directory, "gang-running") && saved;
    // Released only after saving, so the running picture keeps the held state.
    lines.releaseAll();

    // Until the next tick of each line has seen its box again.
    if (!WaitFor(
            [&window, programAll] { return EveryTileEnded(window) && programAll->isEnabled(); },
            30000))
        return false;
    WaitFor([] { return false; }, 300);
    saved = Save(window, directory, "gang-finished") && saved;
    // The host is reset while the window, the rack and the held lines are still alive.
    host.reset();
    return saved;
}

} // namespace tavrinel
