#include "ui/run_history_window.h"

#include "app/run_recording.h"
#include "ui/run_history_model.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace tavrinel {

namespace {

constexpr int kCycleTimeBins = 12;
const char* const kAllResults = "All results";
const char* const kSucceeded = "Succeeded";
const char* const kFailed = "Failed";

// "2026-12-13T04:31:07", as the archive's UTC times begin.
std::string UtcFilterText(const QDateTime& local) {
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

QChartView* ChartView(QChart* chart, const char* objectName) {
    auto* view = new QChartView(chart);
    view->setObjectName(QString::fromLatin1(objectName));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

} // namespace

RunHistoryWindow::RunHistoryWindow(const std::string& archivePath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_archive(
          std::make_unique<runrecords::RunArchive>(archivePath, runrecords::RunArchive::ReadOnly{}))
    , m_model(new RunHistoryModel(this)) {
    setObjectName(QStringLiteral("frmRunHistory"));
    setWindowTitle(QStringLiteral("Run history"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* filters = new QHBoxLayout;
    m_sinceOn = new QCheckBox(QStringLiteral("From"), this);
    m_sinceOn->setObjectName(QStringLiteral("chkSince"));
    m_since = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-7), this);
    m_since->setObjectName(QStringLiteral("dtSince"));
    m_since->setCalendarPopup(true);
    m_untilOn = new QCheckBox(QStringLiteral("until"), this);
    m_untilOn->setObjectName(QStringLiteral("chkUntil"));
    m_until = new QDateTimeEdit(QDateTime::currentDateTime().addSecs(3600), this);
    m_until->setObjectName(QStringLiteral("dtUntil"));
    m_until->setCalendarPopup(true);
    m_lot = new QLineEdit(this);
    m_lot->setObjectName(QStringLiteral("txtLot"));
    m_lot->setPlaceholderText(QStringLiteral("Lot number"));
    m_serial = new QLineEdit(this);
    m_serial->setObjectName(QStringLiteral("txtSerial"));
    m_serial->setPlaceholderText(QStringLiteral("Box serial"));
    m_result = new QComboBox(this);
    m_result->setObjectName(QStringLiteral("cboResult"));
    m_result->addItems({QString::fromLatin1(kAllResults), QString::fromLatin1(kSucceeded),
                        QString::fromLatin1(kFailed)});
    for (const std::string& name : RecordedResultNames())
        m_result->addItem(QString::fromStdString(name));
    auto* show = new QPushButton(QStringLiteral("&Show"), this);
    show->setObjectName(QStringLiteral("cmdShow"));
    show->setDefault(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_sinceOn, m_since, m_untilOn, m_until,
                                                           m_lot, m_serial, m_result, show})
        filters->addWidget(widget);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblRuns"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Fixed row heights keep a table of a hundred thousand runs quick.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setDefaultSectionSize(110);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 150); // the local start time, whole

    m_yieldChart = new QChart;
    m_yieldChart->setTitle(QStringLiteral("First-pass yield per hour (%)"));
    m_yieldChart->legend()->hide();
    m_cycleChart = new QChart;
    m_cycleChart->setTitle(QStringLiteral("Cycle times (runs per duration)"));
    m_cycleChart->legend()->hide();
    auto* charts = new QWidget(this);
    auto* chartsLayout = new QHBoxLayout(charts);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->addWidget(ChartView(m_yieldChart, "chartYield"));
    chartsLayout->addWidget(ChartView(m_cycleChart, "chartCycleTimes"));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(charts);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    auto* exportCsv = new QPushButton(QStringLiteral("Export &CSV..."), this);
    exportCsv->setObjectName(QStringLiteral("cmdExportCsv"));
    auto* exportJson = new QPushButton(QStringLiteral("Export &JSON Lines..."), this);
    exportJson->setObjectName(QStringLiteral("cmdExportJsonLines"));
    auto* close = new QPushButton(QStringLiteral("C&lose"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(exportCsv);
    buttons->addWidget(exportJson);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1100, 750);

    connect(show, &QPushButton::clicked, this, &RunHistoryWindow::reload);
    connect(m_lot, &QLineEdit::returnPressed, this, &RunHistoryWindow::reload);
    connect(m_serial, &QLineEdit::returnPressed, this, &RunHistoryWindow::reload);
    connect(m_result, &QComboBox::currentIndexChanged, this, &RunHistoryWindow::reload);
    connect(m_sinceOn, &QCheckBox::toggled, this, &RunHistoryWindow::reload);
    connect(m_untilOn, &QCheckBox::toggled, this, &RunHistoryWindow::reload);
    connect(exportCsv, &QPushButton::clicked, this,
            [this] { exportWithDialog(runrecords::ExportFormat::Csv); });
    connect(exportJson, &QPushButton::clicked, this,
            [this] { exportWithDialog(runrecords::ExportFormat::JsonLines); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    reload();
}

RunHistoryWindow::~RunHistoryWindow() = default;

runrecords::RunFilter RunHistoryWindow::filter() const {
    runrecords::RunFilter filter;
    if (m_sinceOn->isChecked())
        filter.sinceUtc = UtcFilterText(m_since->dateTime());
    if (m_untilOn->isChecked())
        filter.untilUtc = UtcFilterText(m_until->dateTime());
    filter.lotNumber = m_lot->text().trimmed().toStdString();
    filter.serialNumber = m_serial->text().trimmed().toStdString();
    const QString result = m_result->currentText();
    if (result == QLatin1String(kSucceeded))
        filter.succeeded = true;
    else if (result == QLatin1String(kFailed))
        filter.succeeded = false;
    else if (result != QLatin1String(kAllResults))
        filter.result = result.toStdString();
    return filter;
}

void RunHistoryWindow::reload() {
    m_shown = filter();
    m_model->show(*m_archive, m_shown);
    QString count = QStringLiteral("%1 runs").arg(m_model->total());
    if (!m_archive->error().empty())
        count += QStringLiteral("  -  ") + QString::fromStdString(m_archive->error());
    m_count->setText(count);
    drawCharts();
}

void RunHistoryWindow::drawCharts() {
    m_yieldChart->removeAllSeries();
    for (QAbstractAxis* axis : m_yieldChart->axes())
        m_yieldChart->removeAxis(axis);
    auto* yield = new QLineSeries;
    for (const runrecords::HourlyYield& hour : m_archive->firstPassYieldPerHour(m_shown)) {
        QDateTime start = QDateTime::fromString(
            QString::fromStdString(hour.hourUtc) + QStringLiteral(":00:00Z"), Qt::ISODate);
        yield->append(static_cast<qreal>(start.toMSecsSinceEpoch()), hour.percent());
    }
    yield->setPointsVisible(yield->count() < 200);
    m_yieldChart->addSeries(yield);
    auto* hours = new QDateTimeAxis;
    hours->setFormat(QStringLiteral("dd.MM. HH:mm"));
    m_yieldChart->addAxis(hours, Qt::AlignBottom);
    yield->attachAxis(hours);
    auto* percent = new QValueAxis;
    percent->setRange(0, 100);
    m_yieldChart->addAxis(percent, Qt::AlignLeft);
    yield->attachAxis(percent);

    m_cycleChart->removeAllSeries();
    for (QAbstractAxis* axis : m_cycleChart->axes())
        m_cycleChart->removeAxis(axis);
    auto* counts = new QBarSet(QStringLiteral("Runs"));
    QStringList bins;
    for (const runrecords::CycleTimeBin& bin : m_archive->cycleTimes(m_shown, kCycleTimeBins)) {
        *counts << bin.runs;
        bins << QString::number(bin.fromSeconds, 'f', 1);
    }
    auto* histogram = new QBarSeries;
    histogram->append(counts);
    m_cycleChart->addSeries(histogram);
    auto* seconds = new QBarCategoryAxis;
    seconds->append(bins);
    seconds->setTitleText(QStringLiteral("cycle time from (s)"));
    seconds->setLabelsAngle(-90); // upright numbers fit the narrow bars
    m_cycleChart->addAxis(seconds, Qt::AlignBottom);
    histogram->attachAxis(seconds);
    auto* number = new QValueAxis;
    number->setLabelFormat(QStringLiteral("%d"));
    m_cycleChart->addAxis(number, Qt::AlignLeft);
    histogram->attachAxis(number);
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
    errno = 0;
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    if (out)
        runrecords::WriteRuns(read.runs, format, out);
    out.close();
    if (out)
        return true;
    const int error = errno;
    QMessageBox::critical(this, QStringLiteral("Run history"),
                          error != 0 ? QStringLiteral("Cannot write %1: %2.")
                                           .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     : QStringLiteral("Cannot write %1.").arg(path));
    return false;
}

void RunHistoryWindow::exportWithDialog(runrecords::ExportFormat format) {
    const bool csv = format == runrecords::ExportFormat::Csv;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export runs"), csv ? QStringLiteral("runs.csv") : "runs.jsonl",
        csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("JSON Lines (*.jsonl)"));
    if (!path.isEmpty())
        exportShown(path, format);
}

} // namespace tavrinel
