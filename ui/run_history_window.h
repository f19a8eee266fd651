#pragma once

#include "runrecords/run_archive.h"
#include "runrecords/run_export.h"
#include "runrecords/run_filter.h"

#include <memory>
#include <string>

#include <QWidget>

class QChart;
class QColor;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTextBrowser;
class QTimer;

namespace tavrinel {

class RunHistoryModel;

// The "Run history" window: the runs of the station's archive, newest
// first, filtered by time range, lot, result and box serial; everything
// recorded of the selected run beside them; the first-pass yield per hour
// and the cycle times as charts; what it shows exported as CSV or JSON
// Lines. It only reads, so production mode offers it too.
//
// Every filter applies on its own a moment after it changes (Enter in a
// text field at once); Refresh reads the archive again.
class RunHistoryWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFilterDelayMs = 300;

    explicit RunHistoryWindow(const std::string& archivePath, QWidget* parent = nullptr);
    ~RunHistoryWindow() override;

    // Reads the runs the filter fields let through and draws them.
    void reload();
    runrecords::RunFilter filter() const;
    const RunHistoryModel& model() const { return *m_model; }

    // Writes every run the shown filter lets through to `path`, and says so
    // in the window's status line; false, with a message box, when the file
    // cannot be written.
    bool exportShown(const QString& path, runrecords::ExportFormat format);

private:
    void applyChangedFilter();
    void exportWithDialog(runrecords::ExportFormat format);
    void fitColumns();
    void showDetails();
    void drawCharts();
    void drawYield();
    // The cycle times of one kind of run in its chart; false when there
    // were none.
    bool drawCycleTimes(QChart* chart, const char* kind, const QColor& color);

    std::unique_ptr<runrecords::RunArchive> m_archive;
    runrecords::RunFilter m_shown; // the filter of what the table shows
    RunHistoryModel* m_model = nullptr;
    QTimer* m_filterChanged = nullptr;
    QStackedWidget* m_pages = nullptr; // the runs, or the words that there are none
    QLabel* m_noRuns = nullptr;
    QTableView* m_table = nullptr;
    QTextBrowser* m_details = nullptr;
    QCheckBox* m_sinceOn = nullptr;
    QDateTimeEdit* m_since = nullptr;
    QCheckBox* m_untilOn = nullptr;
    QDateTimeEdit* m_until = nullptr;
    QLineEdit* m_lot = nullptr;
    QLineEdit* m_serial = nullptr;
    QComboBox* m_result = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_notice = nullptr; // what the last export did
    QPushButton* m_exportCsv = nullptr;
    QPushButton* m_exportJsonLines = nullptr;
    QChart* m_yieldChart = nullptr;
    QChart* m_programCycles = nullptr;
    QChart* m_verifyCycles = nullptr;
    QWidget* m_programCyclesView = nullptr;
    QWidget* m_verifyCyclesView = nullptr;
};

} // namespace tavrinel
