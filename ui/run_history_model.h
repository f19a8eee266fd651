#pragma once

#include "records/run_record.h"
#include "runrecords/run_archive.h"
#include "runrecords/run_filter.h"

#include <vector>

#include <QAbstractTableModel>

namespace tavrinel {

// The runs of the history window as table rows, newest first. Read-only.
// The runs come from the archive a page at a time, as the table scrolls to
// them, so a history of any length opens at once. Results read as the
// operator was told them, a failed run says why.
class RunHistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kPageSize = 500;

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the runs the filter lets through, from the first page on.
    void show(runrecords::RunArchive& archive, const runrecords::RunFilter& filter);
    // The runs loaded so far, and how many the filter lets through.
    const std::vector<RunRecord>& runs() const { return m_runs; }
    std::int64_t total() const { return m_total; }
    // Whether any run loaded so far has something in the column.
    bool columnHasText(int column) const;
    // The widest a column may get; its text is cut there (the tooltip and
    // the details hold it whole).
    static int widestColumn(int column);

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    runrecords::RunArchive* m_archive = nullptr;
    runrecords::RunFilter m_filter;
    std::int64_t m_total = 0;
    std::vector<RunRecord> m_runs;
};

} // namespace tavrinel
