// The run history window on a real archive of a few hundred runs, offscreen:
// newest first, the filters, the charts and an export of what it shows.
#include "runrecords/run_archive.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/temp_dir.h"
#include "ui/run_history_model.h"
#include "ui/run_history_window.h"

#include <set>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTest>

namespace tavrinel {

// Every slot shares one archive of kRuns sample runs, which initTestCase writes into m_home. Each
// slot opens its own RunHistoryWindow on that archive, and slots that need a different archive
// make their own TempDir.
class RunHistoryWindowTest : public QObject {
    Q_OBJECT

private:
    static constexpr int kRuns = 300;

    // Counts the occurrences of end in text, resuming the search one past each hit; "a\r\nb\r\n"
    // searched for "\r\n" gives 2.
    static int lines(const std::string& text, const std::string& end) {
        int lines = 0;
        for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1))
            ++lines;
        return lines;
    }

    testing::TempDir m_home;
    std::string m_archive;

private Q_SLOTS:
    // Runs once, before the first test; SampleRun(0) to SampleRun(299) are recorded one by one,
    // and each must be kept.
    void initTestCase() {
        m_archive = runrecords::ArchivePath(m_home.path().string());
        runrecords::RunArchive archive(m_archive);
        for (int n = 0; n < kRuns; ++n)
            QVERIFY(archive.record(testing::SampleRun(n)).kept);
    }

    void showsEveryRunNewestFirst() {
        RunHistoryWindow window(m_archive);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::vector<RunRecord>& runs = window.model().runs();
        QCOMPARE(window.model().rowCount(), kRuns);
        // startedUtc is compared as text, which orders these fixed-width ISO timestamps the same
        // way as their times.
        for (std::size_t i = 1; i < runs.size(); ++i)
            QVERIFY(runs[i - 1].startedUtc >= runs[i].startedUtc);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblCount"))->text(),
                 QStringLiteral("300 runs"));
        // The table shows the newest run's start in the station's local time.
        QCOMPARE(window.model().data(window.model().index(0, 0)).toString(),
                 QString::fromStdString(runs[0].startedLocal));
    }

    void filtersByLotResultAndSerial() {
        RunHistoryWindow window(m_archive);
        window.show();
        auto* lot = window.findChild<QLineEdit*>(QStringLiteral("txtLot"));
        lot->setText(QStringLiteral("4711"));
        // Return applies the lot filter at once, so rowCount is read without waiting.
        QTest::keyClick(lot, Qt::Key_Return);
        QCOMPARE(window.model().rowCount(), kRuns / 2);

        // A choice applies a moment after it is made, as every filter does.
        auto* result = window.findChild<QComboBox*>(QStringLiteral("cboResult"));
        result->setCurrentText(QStringLiteral("Failed (any reason)"));
        int failedInLot = 0;
        // The condition holds for n divisible by four: 75 of the 300 runs.
        for (int n = 0; n < kRuns; ++n)
            failedInLot += n % 2 == 0 && n % 4 == 0 ? 1 : 0; // lot 4711 and failed
        QTRY_COMPARE(window.model().rowCount(), failedInLot);
        for (const RunRecord& run : window.model().runs())
            QVERIFY(!run.succeeded && run.lotNumber == "4711");

        // With the lot cleared and All results chosen, only the serial filter remains, so exactly
        // one run, run-123, must match.
        lot->clear();
        result->setCurrentText(QStringLiteral("All results"));
        auto* serial = window.findChild<QLineEdit*>(QStringLiteral("txtSerial"));
        serial->setText(QStringLiteral("100123"));
        QTest::keyClick(serial, Qt::Key_Return);
        QCOMPARE(window.model().rowCount(), 1);
        QCOMPARE(window.model().runs()[0].runId, std::string("run-123"));
    }

    void filtersByTimeRange() {
        RunHistoryWindow window(m_archive);
        window.show();
        // The samples start from 00:.. to 09:.. UTC, thirty runs an hour.
        window.findChild<QDateTimeEdit*>(QStringLiteral("dtSince"))
            ->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(5, 0), Qt::UTC).toLocalTime());
        window.findChild<QDateTimeEdit*>(QStringLiteral("dtUntil"))
            ->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(7, 0), Qt::UTC).toLocalTime());
        // The edits take local time, so the UTC bounds are converted first. Ticking Since alone
        // keeps 05:00 onward: five hours of thirty runs, 150 rows. Ticking Until at 07:00 leaves
        // two hours, 60 rows.
        window.findChild<QCheckBox*>(QStringLiteral("chkSince"))->setChecked(true);
        QTRY_COMPARE(window.model().rowCount(), kRuns / 2);
        window.findChild<QCheckBox*>(QStringLiteral("chkUntil"))->setChecked(true);
        QTRY_COMPARE(window.model().rowCount(), kRuns / 5);
        for (const RunRecord& run : window.model().runs())
            QVERIFY(run.startedUtc >= "2026-12-13T05" && run.startedUtc < "2026-12-13T07");
    }

    void chartsTheYieldPerHourAndTheCycleTimes() {
        RunHistoryWindow window(m_archive);
        window.show();
        auto* yield = window.findChild<QChartView*>(QStringLiteral("chartYield"));
        QVERIFY(yield);
        QCOMPARE(yield->chart()->series().size(), 1);
        // The yield chart holds one stacked series with a passed set and a failed set, and each
        // set has one bar per hour.
        auto* bars = qobject_cast<QStackedBarSeries*>(yield->chart()->series().front());
        QVERIFY(bars);
        QCOMPARE(bars->count(), 2);                     // passed and failed
        QCOMPARE(bars->barSets().front()->count(), 10); // the samples start in ten hours
        auto* cycles = window.findChild<QChartView*>(QStringLiteral("chartProgramCycleTimes"));
        QVERIFY(cycles);
        QCOMPARE(cycles->chart()->series().size(), 1);
    }

    void loadsALongHistoryAPageAtATime() {
        testing::TempDir home;
        // A separate archive of 1200 runs, so the shared one stays at kRuns.
        const std::string path = runrecords::ArchivePath(home.path().string());
        std::vector<RunRecord> runs;
        for (int n = 0; n < 1200; ++n)
            runs.push_back(testing::SampleRun(n));
        QVERIFY(runrecords::RunArchive(path).recordAll(runs).kept);

        RunHistoryWindow window(path);
        QCOMPARE(window.model().total(), 1200);
        QCOMPARE(window.model().rowCount(), RunHistoryModel::kPageSize);
        QAbstractItemModel* table =
            window.findChild<QTableView*>(QStringLiteral("tblRuns"))->model();
        // The table view's model is paged through fetchMore until canFetchMore is false; the set
        // of runId values then shows that no page repeats a run or skips one.
        while (table->canFetchMore({}))
            table->fetchMore({});
        QCOMPARE(window.model().rowCount(), 1200);
        std::set<std::string> ids;
        for (const RunRecord& run : window.model().runs())
            ids.insert(run.runId);
        QCOMPARE(ids.size(), std::size_t{1200}); // every run once
    }

    void exportsWhatItShows() {
        RunHistoryWindow window(m_archive);
        auto* lot = window.findChild<QLineEdit*>(QStringLiteral("txtLot"));
        lot->setText(QStringLiteral("4712"));
        QTest::keyClick(lot, Qt::Key_Return);
        const int shown = window.model().rowCount();
        // The export writes only the rows that pass the lot filter: 150 for 4712, with no CSV
        // field holding 4711.
        QCOMPARE(shown, kRuns / 2);

        const QString csv = QString::fromStdString(m_home.file("shown.csv"));
        QVERIFY(window.exportShown(csv, runrecords::ExportFormat::Csv));
        const std::string csvText = testing::ReadFileBytes(csv.toStdString());
        // A line per run and the header; the product name holds one line break of its own.
        QCOMPARE(lines(csvText, "\r\n"), shown + 1);
        QVERIFY(csvText.find(",4711,") == std::string::npos);

        const QString jsonl = QString::fromStdString(m_home.file("shown.jsonl"));
        QVERIFY(window.exportShown(jsonl, runrecords::ExportFormat::JsonLines));
        const std::string jsonText = testing::ReadFileBytes(jsonl.toStdString());
        QCOMPARE(lines(jsonText, "\n"), shown);
        // rfind at position 0 checks that the file starts with the run_id key.
        QVERIFY(jsonText.rfind("{\"run_id\":\"run-", 0) == 0);
    }

    // A file name a spreadsheet would run as a formula is plain text in the
    // window's CSV file too; JSON Lines keep it as it is.
    void exportsNoFormulaToASpreadsheet() {
        testing::TempDir home;
        const std::string path = runrecords::ArchivePath(home.path().string());
        RunRecord run = testing::SampleRun(1);
        run.fileName = "=cmd|' -C calc'!A0";
        QVERIFY(runrecords::RunArchive(path).record(run).kept);
        RunHistoryWindow window(path);
        QCOMPARE(window.model().rowCount(), 1);

        const QString csv = QString::fromStdString(home.file("runs.csv"));
        QVERIFY(window.exportShown(csv, runrecords::ExportFormat::Csv));
        const std::string csvText = testing::ReadFileBytes(csv.toStdString());
        // In CSV the name must start with an apostrophe, so no field starts with =cmd; in JSON
        // Lines the name stays unchanged.
        QVERIFY(csvText.find(",'=cmd|' -C calc'!A0,") != std::string::npos);
        QVERIFY(csvText.find(",=cmd") == std::string::npos);

        const QString jsonl = QString::fromStdString(home.file("runs.jsonl"));
        QVERIFY(window.exportShown(jsonl, runrecords::ExportFormat::JsonLines));
        QVERIFY(testing::ReadFileBytes(jsonl.toStdString())
                    .find(R"("file_name":"=cmd|' -C calc'!A0")") != std::string::npos);
    }
};

} // namespace tavrinel

// Creates the application and runs the slots in order, initTestCase first.
QTEST_MAIN(tavrinel::RunHistoryWindowTest)
#include "run_history_window_test.moc"
