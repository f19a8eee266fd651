/*
 * Lets an operator browse, chart and export the archived runs, which are read from an archive the
 * window opens read-only and owns. Each filter widget restarts one single-shot timer. When it
 * fires, applyChangedFilter compares filter() with m_shown and calls reload only if they differ.
 * reload stores the filter in m_shown, resets the model, and then shows either the no-runs page or
 * the table with fitted columns, the newest run's details and redrawn charts. Charts and exports
 * read m_shown rather than the widgets, so they always describe what the table shows.
 */
#include "ui/run_history_window.h"

#include "app/run_recording.h"
#include "records/run_result_text.h"
#include "runrecords/run_statistics.h"
#include "ui/run_details.h"
#include "ui/run_history_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace tavrinel {

namespace {

// How many bins each cycle-time chart asks the archive for.
constexpr int kCycleTimeBins = 12;
// The yield chart draws a bar for every hour; more than two days of them
// would be too thin to read.
constexpr int kYieldHours = 48;
// Bars that leave room for their counts.
constexpr int kLabelledBars = 24;

const QColor kPassed(46, 160, 67);
const QColor kFailed(214, 39, 40);
const QColor kProgram(31, 119, 180);
const QColor kVerify(255, 127, 14);

// The result filter's entries beside the recorded results.
const char* const kAllResults = "All results";
const char* const kAnyFailure = "Failed (any reason)";
// Combo data for the any-failure entry. filter() tests for it before treating the data as a result
// name.
const QString kAnyFailureKey = QStringLiteral("*failed");

// "2026-12-13T04:31:07", as the archive's UTC times begin.
std::string UtcFilterText(const QDateTime& local) {
    // Converts to UTC and drops the zone, e.g. 14:00 local in UTC+2 gives "...T12:00:00".
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

// "3 017": thousands apart, with a space that keeps the number on one line.
QString Grouped(std::int64_t number) {
    // Groups the magnitude from the right, e.g. "3017" gets one separator after its first digit,
    // and "1234567" gets two, after digits 1 and 4. A minus is put back in front afterwards.
    QString digits = QString::number(number < 0 ? -number : number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x202F));
    return number < 0 ? QStringLiteral("-") + digits : digits;
}

QString RunsText(std::int64_t count) {
    // "1 run" but "0 runs" and "2 runs".
    return Grouped(count) + (count == 1 ? QStringLiteral(" run") : QStringLiteral(" runs"));
}

QChartView* ChartView(QChart* chart, const char* objectName) {
    auto* view = new QChartView(chart);
    view->setObjectName(QString::fromLatin1(objectName));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(240);
    return view;
}

// removeAllSeries deletes the series. removeAxis only detaches an axis, so each one is deleted
// here to avoid piling up across redraws.
void Clear(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// Counts from 0 on whole-number ticks, a bar of 1 up to the "1" line.
QValueAxis* CountAxis(int largest, const QString& title) {
    // The range runs from 0 to the helper's top, with one tick per entry it returns and integer
    // labels.
    const runrecords::WholeNumberAxis ticks = runrecords::WholeNumberAxisFor(largest);
    auto* axis = new QValueAxis;
    axis->setRange(0, ticks.top);
    axis->setTickCount(static_cast<int>(ticks.ticks().size()));
    axis->setMinorTickCount(0);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

// The archive's hour key gets ":00:00Z" appended and is parsed as UTC, e.g. a key ending in "T04"
// is 04:00 UTC.
QDateTime HourStart(const std::string& hourUtc) {
    return QDateTime::fromString(QString::fromStdString(hourUtc) + QStringLiteral(":00:00Z"),
                                 Qt::ISODate);
}

} // namespace

// Builds the widgets and connections, then calls reload so the window opens filled.
RunHistoryWindow::RunHistoryWindow(const std::string& archivePath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_archive(
          std::make_unique<runrecords::RunArchive>(archivePath, runrecords::RunArchive::ReadOnly{}))
    , m_model(new RunHistoryModel(this)) {
    setObjectName(QStringLiteral("frmRunHistory"));
    setWindowTitle(QStringLiteral("Run history"));
    // Closing only hides the window, so it keeps its archive and filters for the next time it is
    // shown.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* filters = new QHBoxLayout;
    m_sinceOn = new QCheckBox(QStringLiteral("From"), this);
    m_sinceOn->setObjectName(QStringLiteral("chkSince"));
    // The defaults are a week back and an hour ahead. They apply only once their box is ticked.
    m_since = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-7), this);
    m_since->setObjectName(QStringLiteral("dtSince"));
    m_since->setCalendarPopup(true);
    m_since->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_untilOn = new QCheckBox(QStringLiteral("until"), this);
    m_untilOn->setObjectName(QStringLiteral("chkUntil"));
    m_until = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(3600), this);
    m_until->setObjectName(QStringLiteral("dtUntil"));
    m_until->setCalendarPopup(true);
    m_until->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_lot = new QLineEdit(this);
    m_lot->setObjectName(QStringLiteral("txtLot"));
    m_lot->setPlaceholderText(QStringLiteral("Lot number"));
    m_serial = new QLineEdit(this);
    m_serial->setObjectName(QStringLiteral("txtSerial"));
    m_serial->setPlaceholderText(QStringLiteral("Box serial"));
    m_result = new QComboBox(this);
    m_result->setObjectName(QStringLiteral("cboResult"));
    // Empty data means no result filter.
    m_result->addItem(QString::fromLatin1(kAllResults), QString());
    m_result->addItem(QString::fromLatin1(kAnyFailure), kAnyFailureKey);
    // Each recorded result is shown in words but keeps its recorded name as the data that filter()
    // sends to the archive.
    for (const std::string& name : RecordedResultNames())
        m_result->addItem(QString::fromStdString(ResultNameWords(name)),
                          QString::fromStdString(name));
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("cmdRefresh"));
    refresh->setToolTip(QStringLiteral("Read the runs again, with the runs recorded since"));
    for (QWidget* widget : std::initializer_list<QWidget*>{m_sinceOn, m_since, m_untilOn, m_until,
                                                           m_lot, m_serial, m_result})
        filters->addWidget(widget);
    filters->addStretch(1);
    filters->addWidget(refresh);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblRuns"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Fixed row heights keep a table of a hundred thousand runs quick.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The font height plus 6 px, so the fixed rows still fit the text.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_details = new QTextBrowser(this);
    m_details->setObjectName(QStringLiteral("txtRunDetails"));
    m_details->setOpenLinks(false);
    // A path or a SHA-256 breaks where the pane ends.
    m_details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_details->setMinimumWidth(280);

    m_yieldChart = new QChart;
    m_programCycles = new QChart;
    m_verifyCycles = new QChart;
    for (QChart* chart : {m_yieldChart, m_programCycles, m_verifyCycles}) {
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->setMargins(QMargins(4, 4, 4, 4));
    }
    // Each kind of run its own chart: a Verify takes a fraction of a
    // Program's time, and on one axis each would squeeze the other.
    auto* charts = new QWidget(this);
    auto* chartsLayout = new QHBoxLayout(charts);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->addWidget(ChartView(m_yieldChart, "chartYield"), 4);
    m_programCyclesView = ChartView(m_programCycles, "chartProgramCycleTimes");
    m_verifyCyclesView = ChartView(m_verifyCycles, "chartVerifyCycleTimes");
    chartsLayout->addWidget(m_programCyclesView, 3);
    chartsLayout->addWidget(m_verifyCyclesView, 3);

    auto* runsAndCharts = new QSplitter(Qt::Vertical, this);
    runsAndCharts->addWidget(m_table);
    runsAndCharts->addWidget(charts);
    runsAndCharts->setStretchFactor(0, 3);
    runsAndCharts->setStretchFactor(1, 2);
    auto* content = new QSplitter(Qt::Horizontal, this);
    content->addWidget(runsAndCharts);
    content->addWidget(m_details);
    content->setStretchFactor(0, 1);
    content->setStretchFactor(1, 0);
    content->setSizes({860, 320});

    m_noRuns = new QLabel(this);
    m_noRuns->setObjectName(QStringLiteral("lblNoRuns"));
    m_noRuns->setAlignment(Qt::AlignCenter);
    m_noRuns->setWordWrap(true);
    QFont noRunsFont = m_noRuns->font();
    noRunsFont.setPointSizeF(noRunsFont.pointSizeF() * 1.8);
    m_noRuns->setFont(noRunsFont);
    m_noRuns->setForegroundRole(QPalette::PlaceholderText);
    // Page 0 holds the table, charts and details, and page 1 the no-runs message. reload picks
    // between them.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(content);
    m_pages->addWidget(m_noRuns);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("lblNotice"));
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_exportCsv = new QPushButton(QStringLiteral("Export &CSV..."), this);
    m_exportCsv->setObjectName(QStringLiteral("cmdExportCsv"));
    m_exportJsonLines = new QPushButton(QStringLiteral("Export &JSON Lines..."), this);
    m_exportJsonLines->setObjectName(QStringLiteral("cmdExportJsonLines"));
    auto* close = new QPushButton(QStringLiteral("C&lose"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count);
    buttons->addSpacing(16);
    buttons->addWidget(m_notice, 1);
    buttons->addWidget(m_exportCsv);
    buttons->addWidget(m_exportJsonLines);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(1200, 780);

    // Every filter the same way: a moment after its last change.
    m_filterChanged = new QTimer(this);
    m_filterChanged->setSingleShot(true);
    m_filterChanged->setInterval(kFilterDelayMs);
    connect(m_filterChanged, &QTimer::timeout, this, &RunHistoryWindow::applyChangedFilter);
    // Restarting instead of reloading collapses a burst of keystrokes into one reload,
    // kFilterDelayMs after the last one.
    const auto changed = [this] { m_filterChanged->start(); };
    connect(m_sinceOn, &QCheckBox::toggled, this, changed);
    connect(m_untilOn, &QCheckBox::toggled, this, changed);
    connect(m_since, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(m_until, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(m_lot, &QLineEdit::textChanged, this, changed);
    connect(m_serial, &QLineEdit::textChanged, this, changed);
    connect(m_result, &QComboBox::currentIndexChanged, this, changed);
    // Return applies the lot or serial at once, without waiting for the timer.
    connect(m_lot, &QLineEdit::returnPressed, this, &RunHistoryWindow::applyChangedFilter);
    connect(m_serial, &QLineEdit::returnPressed, this, &RunHistoryWindow::applyChangedFilter);
    // Refresh reloads even with an unchanged filter, which brings in runs recorded since.
    connect(refresh, &QPushButton::clicked, this, &RunHistoryWindow::reload);

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RunHistoryWindow::showDetails);
    // Pages fetched while scrolling can fill a hidden column or widen one, so every insert re-fits
    // the columns.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RunHistoryWindow::fitColumns);
    connect(m_exportCsv, &QPushButton::clicked, this,
            [this] { exportWithDialog(runrecords::ExportFormat::Csv); });
    connect(m_exportJsonLines, &QPushButton::clicked, this,
            [this] { exportWithDialog(runrecords::ExportFormat::JsonLines); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    reload();
}

RunHistoryWindow::~RunHistoryWindow() = default;

// An unticked date box leaves that bound unset. Lot and serial are trimmed, so blanks alone match
// like an empty field.
runrecords::RunFilter RunHistoryWindow::filter() const {
    runrecords::RunFilter filter;
    if (m_sinceOn->isChecked())
        filter.sinceUtc = UtcFilterText(m_since->dateTime());
    if (m_untilOn->isChecked())
        filter.untilUtc = UtcFilterText(m_until->dateTime());
    filter.lotNumber = m_lot->text().trimmed().toStdString();
    filter.serialNumber = m_serial->text().trimmed().toStdString();
    const QString result = m_result->currentData().toString();
    if (result == kAnyFailureKey)
        filter.succeeded = false;
    else if (!result.isEmpty())
        filter.result = result.toStdString();
    return filter;
}

void RunHistoryWindow::applyChangedFilter() {
    // Stopping the timer keeps a pending timeout from running this again after Return or an export
    // has already applied the change.
    m_filterChanged->stop();
    if (filter() != m_shown)
        reload();
}

void RunHistoryWindow::reload() {
    // A pending timer would only repeat this reload, since the filter read below already includes
    // its change.
    m_filterChanged->stop();
    m_shown = filter();
    m_model->show(*m_archive, m_shown);
    m_notice->clear();
    QString count = RunsText(m_model->total());
    // An archive error is shown beside the count, so a short list is not taken for a whole one.
    if (!m_archive->error().empty())
        count += QStringLiteral("  -  ") + QString::fromStdString(m_archive->error());
    m_count->setText(count);

    m_exportCsv->setEnabled(m_model->total() > 0);
    m_exportJsonLines->setEnabled(m_model->total() > 0);
    if (m_model->total() == 0) {
        // Counting with no filter tells an empty archive apart from a filter that rejects every
        // run.
        const bool noneAtAll = m_archive->count() == 0;
        QString hint = noneAtAll ? QStringLiteral("Every Program and Verify run of the station "
                                                  "is listed here once it has ended.")
                                 : QStringLiteral("Change or clear the filter to see more.");
        if (!m_archive->error().empty())
            hint = QString::fromStdString(m_archive->error());
        // The label's font is 1.8 times larger, so the hint is set back to the window's point size
        // and only the heading stays large.
        m_noRuns->setText(QStringLiteral("<p><b>%1</b></p><p style='font-size:%2pt'>%3</p>")
                              .arg(noneAtAll ? QStringLiteral("No runs")
                                             : QStringLiteral("No runs match the filter"))
                              .arg(font().pointSizeF())
                              .arg(hint.toHtmlEscaped()));
        m_pages->setCurrentWidget(m_noRuns);
        return;
    }
    m_pages->setCurrentIndex(0);
    fitColumns();
    // Selecting row 0 fires currentRowChanged, which fills the details pane.
    m_table->setCurrentIndex(m_model->index(0, 0)); // the newest run's details
    drawCharts();
}

// Each column as wide as what it shows (up to its widest), a column with
// nothing in it out of the way.
void RunHistoryWindow::fitColumns() {
    // Columns with no text in any loaded run are hidden. The others fit their contents up to their
    // cap.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const bool empty = !m_model->columnHasText(column);
        m_table->setColumnHidden(column, empty);
        if (empty)
            continue;
        m_table->resizeColumnToContents(column);
        const int widest = RunHistoryModel::widestColumn(column);
        if (widest > 0 && m_table->columnWidth(column) > widest)
            m_table->setColumnWidth(column, widest);
    }
}

void RunHistoryWindow::showDetails() {
    const QModelIndex current = m_table->currentIndex();
    // Shown when nothing is selected, e.g. after a reset.
    if (!current.isValid() || current.row() >= m_model->rowCount()) {
        m_details->setHtml(QStringLiteral("<p>Select a run to see everything recorded of it.</p>"));
        return;
    }
    m_details->setHtml(RunDetailsHtml(m_model->runs()[static_cast<std::size_t>(current.row())]));
}

void RunHistoryWindow::drawCharts() {
    drawYield();
    const bool program = drawCycleTimes(m_programCycles, "Program", kProgram);
    const bool verify = drawCycleTimes(m_verifyCycles, "Verify", kVerify);
    // A kind without runs takes no room; with neither, one chart says so.
    m_programCyclesView->setVisible(program || !verify);
    m_verifyCyclesView->setVisible(verify);
    if (!program && !verify)
        m_programCycles->setTitle(QStringLiteral("Cycle times: no run reached a box"));
}

// A bar for every hour: the boxes whose first Program run started in it,
// green those it passed, red those it failed.
void RunHistoryWindow::drawYield() {
    Clear(m_yieldChart);
    const std::vector<runrecords::HourlyYield> hours = m_archive->firstPassYieldPerHour(m_shown);
    if (hours.empty()) {
        m_yieldChart->setTitle(QStringLiteral("First-pass yield per hour: no Program runs"));
        m_yieldChart->legend()->hide();
        return;
    }
    // Keyed by the archive's hour text. Hours missing from the map become zero bars below.
    std::map<std::string, const runrecords::HourlyYield*> byHour;
    for (const runrecords::HourlyYield& hour : hours)
        byHour[hour.hourUtc] = &hour;
    const QDateTime last = HourStart(hours.back().hourUtc);
    QDateTime first = HourStart(hours.front().hourUtc);
    // Hours are counted inclusively, e.g. 00:00 to 02:00 is 3 bars. Beyond kYieldHours, first
    // moves to 47 hours before the last, leaving exactly 48 bars.
    const bool cut = first.secsTo(last) / 3600 + 1 > kYieldHours;
    if (cut)
        first = last.addSecs(-3600LL * (kYieldHours - 1));

    auto* passed = new QBarSet(QStringLiteral("passed"));
    passed->setColor(kPassed);
    auto* failed = new QBarSet(QStringLiteral("failed"));
    failed->setColor(kFailed);
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    int boxes = 0;
    int good = 0;
    int tallest = 0;
    int bar = 0;
    const int bars = static_cast<int>(first.secsTo(last) / 3600) + 1;
    // This gives about four labels, e.g. 48 bars label every 12th and 3 bars label each one.
    const int labelEvery = std::max(1, (bars + 3) / 4);
    QString day;
    for (QDateTime hour = first; hour <= last; hour = hour.addSecs(3600), ++bar) {
        const auto found =
            byHour.find(hour.toString(QStringLiteral("yyyy-MM-ddTHH")).toStdString());
        const int firstRuns = found == byHour.end() ? 0 : found->second->firstRuns;
        const int firstPassed = found == byHour.end() ? 0 : found->second->passed;
        *passed << firstPassed;
        *failed << firstRuns - firstPassed;
        boxes += firstRuns;
        good += firstPassed;
        tallest = std::max(tallest, firstRuns);
        if (bar % labelEvery == 0) {
            const QDateTime local = hour.toLocalTime();
            QString label = local.toString(QStringLiteral("HH:00"));
            // The date under the first hour of each day, which also keeps
            // every label its own.
            if (local.toString(QStringLiteral("dd.MM.")) != day) {
                day = local.toString(QStringLiteral("dd.MM."));
                label += QStringLiteral("<br>") + day;
            }
            // A label sits at its bar's index.
            axis->append(label, bar);
        }
    }
    // Half a unit on either side centres each bar on its index.
    axis->setRange(-0.5, bars - 0.5);

    auto* series = new QStackedBarSeries;
    series->append(passed);
    series->append(failed);
    series->setLabelsVisible(bars <= kLabelledBars);
    connect(series, &QStackedBarSeries::hovered, this,
            [first, passed, failed](bool on, int index, QBarSet*) {
                if (!on) {
                    QToolTip::hideText();
                    return;
                }
                const QDateTime start = first.addSecs(3600LL * index).toLocalTime();
                const int ok = static_cast<int>(passed->at(index));
                const int all = ok + static_cast<int>(failed->at(index));
                QToolTip::showText(
                    QCursor::pos(),
                    QStringLiteral("%1 - %2: %3 of %4 boxes passed their first Program run")
                        .arg(start.toString(QStringLiteral("dd.MM. HH:mm")),
                             start.addSecs(3600).toString(QStringLiteral("HH:mm")))
                        .arg(ok)
                        .arg(all));
            });
    m_yieldChart->addSeries(series);
    m_yieldChart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    QValueAxis* count = CountAxis(tallest, QStringLiteral("boxes"));
    m_yieldChart->addAxis(count, Qt::AlignLeft);
    series->attachAxis(count);
    m_yieldChart->legend()->show();
    // E.g. 45 of 50 boxes passing gives "90 % of 50 boxes".
    m_yieldChart->setTitle(
        QStringLiteral("First-pass yield per hour: %1 % of %2%3")
            .arg(qRound(100.0 * good / boxes))
            .arg(boxes == 1 ? QStringLiteral("1 box") : Grouped(boxes) + QStringLiteral(" boxes"))
            .arg(cut ? QStringLiteral(" (the last %1 hours)").arg(kYieldHours) : QString()));
}

// How many runs of a kind took how long.
bool RunHistoryWindow::drawCycleTimes(QChart* chart, const char* kind, const QColor& color) {
    Clear(chart);
    chart->legend()->hide();
    const std::vector<runrecords::CycleTimeBin> bins =
        m_archive->cycleTimes(m_shown, kCycleTimeBins, kind);
    // No bins means the kind has no runs under this filter. The caller then hides this chart.
    if (bins.empty())
        return false;
    auto* runs = new QBarSet(QString::fromLatin1(kind));
    runs->setColor(color);
    int tallest = 0;
    int total = 0;
    for (const runrecords::CycleTimeBin& bin : bins) {
        *runs << bin.runs;
        total += bin.runs;
        tallest = std::max(tallest, bin.runs);
    }
    chart->setTitle(
        QStringLiteral("Cycle times: %1 %2 runs").arg(Grouped(total), QString::fromLatin1(kind)));
    auto* series = new QBarSeries;
    series->setBarWidth(0.8);
    series->append(runs);
    chart->addSeries(series);

    // The seconds where bins meet, a few of them, each under its edge.
    const int count = static_cast<int>(bins.size());
    // Every bin is taken to be as wide as the first.
    const double width = bins.front().toSeconds - bins.front().fromSeconds;
    // This gives about five labels, e.g. 12 bins label every 3rd edge: 0, 3, 6, 9 and 12.
    const int labelEvery = std::max(1, (count + 4) / 5);
    const double apart = width * labelEvery;
    // Decimals follow the label spacing, e.g. labels 0.25 s apart get one decimal.
    const int decimals = apart >= 1.0 ? 0 : apart >= 0.1 ? 1 : apart >= 0.01 ? 2 : 3;
    auto* seconds = new QCategoryAxis;
    seconds->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Edge e sits at e - 0.5, between bars e-1 and e, and edge count marks the right end.
    for (int edge = 0; edge <= count; edge += labelEvery)
        seconds->append(QString::number(bins.front().fromSeconds + edge * width, 'f', decimals),
                        edge - 0.5);
    seconds->setRange(-0.5, count - 0.5);
    seconds->setTitleText(QStringLiteral("seconds"));
    chart->addAxis(seconds, Qt::AlignBottom);
    series->attachAxis(seconds);
    QValueAxis* runCount = CountAxis(tallest, QStringLiteral("runs"));
    chart->addAxis(runCount, Qt::AlignLeft);
    series->attachAxis(runCount);
    return true;
}

bool RunHistoryWindow::exportShown(const QString& path, runrecords::ExportFormat format) {
    // An export that lacks runs must not pass for a whole one.
    const runrecords::RunArchive::RunsRead read = m_archive->runs(m_shown);
    if (!read.complete()) {
        QMessageBox::critical(this, QStringLiteral("Run history"),
                              QString::fromStdString(read.error) +
                                  QStringLiteral("\nNothing was exported."));
        return false;
    }
    // Cleared so that a nonzero value afterwards comes from the open, write or close below.
    errno = 0;
    const std::vector<RunRecord>& runs = read.runs;
    // An existing file is overwritten.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    if (out)
        runrecords::WriteRuns(runs, format, out);
    out.close();
    // Checked after close so a failed final flush also counts as a failure.
    if (out) {
        m_notice->setText(QStringLiteral("Exported %1 to %2")
                              .arg(RunsText(static_cast<std::int64_t>(runs.size())), path));
        return true;
    }
    const int error = errno;
    m_notice->setText(QStringLiteral("Export to %1 failed").arg(path));
    QMessageBox::critical(this, QStringLiteral("Run history"),
                          error != 0 ? QStringLiteral("Cannot write %1: %2.")
                                           .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     : QStringLiteral("Cannot write %1.").arg(path));
    return false;
}

void RunHistoryWindow::exportWithDialog(runrecords::ExportFormat format) {
    // Applied first so the file holds exactly what the filter widgets say.
    applyChangedFilter(); // a change the table has not caught up with yet
    const bool csv = format == runrecords::ExportFormat::Csv;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export runs"), csv ? QStringLiteral("runs.csv") : "runs.jsonl",
        csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("JSON Lines (*.jsonl)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        exportShown(path, format);
}

} // namespace tavrinel
