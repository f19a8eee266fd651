/*
 * Shows the archive's runs as a read-only Qt table that is filled a page at a time. show() resets
 * the model with the filter's total and its first page. The view then calls canFetchMore and
 * fetchMore, which ask the archive for the next page, starting at the number of runs already
 * loaded, and append those rows. Every column is one entry of kColumns, giving its title, cell
 * text, alignment and width cap. data, headerData, columnHasText and widestColumn all read that
 * table, so a column added there reaches all of them.
 */
#include "ui/run_history_model.h"

#include "records/run_result_text.h"

#include <array>
#include <iterator>

#include <QBrush>
#include <QColor>

namespace tavrinel {

namespace {

// One column's description: text builds the cell from a record, number right-aligns cell and
// header, and a nonzero widestPx both caps the width and gives the cell a tooltip in data().
struct Column {
    const char* title;
    QString (*text)(const RunRecord&);
    bool number;  // right-aligned
    int widestPx; // 0: as wide as its text
};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// One decimal, e.g. 12345 ms gives "12.3".
QString Seconds(std::int64_t milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

// The columns an operator reads first come first: when, how it ended, which
// box, why; the station's particulars at the end.
const std::array<Column, 15> kColumns = {{
    {"Started", [](const RunRecord& r) { return Text(r.startedLocal); }, false, 0},
    {"Result", [](const RunRecord& r) { return Text(RunResultWords(r)); }, false, 220},
    {"Serial number", [](const RunRecord& r) { return Text(r.serialNumber); }, true, 0},
    {"Reason", [](const RunRecord& r) { return Text(RunFailureText(r)); }, false, 360},
    {"Run",
     [](const RunRecord& r) {
         // The suffix appears only for unattended runs. Otherwise the cell is the kind alone.
         return Text(r.kind) + (r.unattended ? QStringLiteral(", unattended") : QString());
     },
     false, 0},
    {"Lot", [](const RunRecord& r) { return Text(r.lotNumber); }, true, 0},
    {"File", [](const RunRecord& r) { return Text(r.fileName); }, false, 240},
    {"Box", [](const RunRecord& r) { return Text(r.boxType); }, false, 0},
    {"Cycle time (s)", [](const RunRecord& r) { return Seconds(r.durationMs); }, true, 0},
    {"Retries", [](const RunRecord& r) { return QString::number(r.retries); }, true, 0},
    {"Comm. errors", [](const RunRecord& r) { return QString::number(r.commErrors); }, true, 0},
    {"Operator", [](const RunRecord& r) { return Text(r.operatorLogin); }, false, 0},
    {"Order number", [](const RunRecord& r) { return Text(r.orderNumber); }, true, 0},
    {"Station", [](const RunRecord& r) { return Text(r.station); }, false, 0},
    {"Port", [](const RunRecord& r) { return Text(r.port); }, false, 0},
}};

// Does no range check. columnHasText, widestColumn and headerData check first, and data relies on
// the view's valid indexes.
const Column& ColumnAt(int column) {
    return kColumns[static_cast<std::size_t>(column)];
}

} // namespace

// The reset brackets everything so views drop the old rows at once. The archive is kept by pointer
// for fetchMore, so it must outlive the model. m_runs starts with at most kPageSize runs.
void RunHistoryModel::show(runrecords::RunArchive& archive, const runrecords::RunFilter& filter) {
    beginResetModel();
    m_archive = &archive;
    m_filter = filter;
    m_total = archive.count(filter);
    m_runs = archive.runs(filter, kPageSize, 0).runs;
    endResetModel();
}

// Looks only at the runs loaded so far, so a column empty in the first page may fill later. The
// window re-fits the columns on rowsInserted for that reason.
bool RunHistoryModel::columnHasText(int column) const {
    if (column < 0 || column >= columnCount())
        return false;
    for (const RunRecord& run : m_runs)
        if (!ColumnAt(column).text(run).isEmpty())
            return true;
    return false;
}

int RunHistoryModel::widestColumn(int column) {
    return column < 0 || column >= static_cast<int>(kColumns.size()) ? 0
                                                                     : ColumnAt(column).widestPx;
}

// True only for the root, only after show(), and only while fewer runs are loaded than the
// filter's total.
bool RunHistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_archive && static_cast<std::int64_t>(m_runs.size()) < m_total;
}

void RunHistoryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<RunRecord> page =
        m_archive->runs(m_filter, kPageSize, static_cast<int>(m_runs.size())).runs;
    // Shrinking the total to what is loaded makes canFetchMore false, so the view stops asking.
    if (page.empty()) {
        m_total = static_cast<std::int64_t>(m_runs.size()); // runs went away meanwhile
        return;
    }
    const int first = static_cast<int>(m_runs.size());
    // E.g. with 500 loaded and a page of 500, rows 500 to 999 are inserted.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    m_runs.insert(m_runs.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    endInsertRows();
}

int RunHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_runs.size());
}

int RunHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

QVariant RunHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RunRecord& run = m_runs[static_cast<std::size_t>(index.row())];
    const Column& column = ColumnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column.text(run);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (column.number ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
        // Failed runs are red in every column. Passed runs keep the view's colour.
        return run.succeeded ? QVariant() : QBrush(QColor(200, 0, 0));
    case Qt::ToolTipRole: {
        // The whole text of a column that may be cut, and where the file was.
        QString tip = column.widestPx > 0 ? column.text(run) : QString();
        if (!run.filePath.empty())
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + Text(run.filePath);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default:
        return {};
    }
}

QVariant RunHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections inside the column table have a header. Anything else gets an empty
    // QVariant.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnAt(section).title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (ColumnAt(section).number ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

} // namespace tavrinel
