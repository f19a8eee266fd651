#pragma once

#include "runrecords/run_archive.h"
#include "runrecords/run_export.h"
#include "runrecords/run_filter.h"

#include <memory>
#include <string>

#include <QWidget>

class QChart;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace tavrinel {

class RunHistoryModel;

// The "Run history" window: the runs of the station's archive, newest
// first, filtered by time range, lot, result and box serial; the first-pass
// yield per hour and the cycle times as charts; what it shows exported as
// CSV or JSON Lines. It only reads, so production mode offers it too.
class RunHistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit RunHistoryWindow(const std::string& archivePath, QWidget* parent = nullptr);
    ~RunHistoryWindow() override;

    // Reads the runs the filter fields let through and draws them.
    void reload();
    runrecords::RunFilter filter() const;
    const RunHistoryModel& model() const { return *m_model; }

    // Writes every run the shown filter lets through to `path`; false, with
    // a message box, when the file cannot be written.
    bool exportShown(const QString& path, runrecords::ExportFormat format);

private:
    void exportWithDialog(runrecords::ExportFormat format);
    void drawCharts();

    std::unique_ptr<runrecords::RunArchive> m_archive;
    runrecords::RunFilter m_shown; // the filter of what the table shows
    RunHistoryModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QCheckBox* m_sinceOn = nullptr;
    QDateTimeEdit* m_since = nullptr;
    QCheckBox* m_untilOn = nullptr;
    QDateTimeEdit* m_until = nullptr;
    QLineEdit* m_lot = nullptr;
    QLineEdit* m_serial = nullptr;
    QComboBox* m_result = nullptr;
    QLabel* m_count = nullptr;
    QChart* m_yieldChart = nullptr;
    QChart* m_cycleChart = nullptr;
};

} // namespace tavrinel
