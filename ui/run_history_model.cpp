#include "ui/run_history_model.h"

#include <array>
#include <iterator>

#include <QBrush>
#include <QColor>

namespace tavrinel {

namespace {

struct Column {
    const char* title;
    QVariant (*text)(const RunRecord&);
};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Seconds(std::int64_t milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

const std::array<Column, 15> kColumns = {{
    {"Started", [](const RunRecord& r) -> QVariant { return Text(r.startedLocal); }},
    {"Station", [](const RunRecord& r) -> QVariant { return Text(r.station); }},
    {"Port", [](const RunRecord& r) -> QVariant { return Text(r.port); }},
    {"Operator", [](const RunRecord& r) -> QVariant { return Text(r.operatorLogin); }},
    {"Run",
     [](const RunRecord& r) -> QVariant {
         return Text(r.kind) + (r.unattended ? QStringLiteral(" (unattended)") : QString());
     }},
    {"Result", [](const RunRecord& r) -> QVariant { return Text(r.result); }},
    {"Result text", [](const RunRecord& r) -> QVariant { return Text(r.resultText); }},
    {"Serial number", [](const RunRecord& r) -> QVariant { return Text(r.serialNumber); }},
    {"Order number", [](const RunRecord& r) -> QVariant { return Text(r.orderNumber); }},
    {"Lot", [](const RunRecord& r) -> QVariant { return Text(r.lotNumber); }},
    {"Box", [](const RunRecord& r) -> QVariant { return Text(r.boxType); }},
    {"File", [](const RunRecord& r) -> QVariant { return Text(r.fileName); }},
    {"Cycle time (s)", [](const RunRecord& r) -> QVariant { return Seconds(r.durationMs); }},
    {"Retries", [](const RunRecord& r) -> QVariant { return QVariant::fromValue(r.retries); }},
    {"Comm. errors",
     [](const RunRecord& r) -> QVariant { return QVariant::fromValue(r.commErrors); }},
}};

} // namespace

void RunHistoryModel::show(runrecords::RunArchive& archive, const runrecords::RunFilter& filter) {
    beginResetModel();
    m_archive = &archive;
    m_filter = filter;
    m_total = archive.count(filter);
    m_runs = archive.runs(filter, kPageSize, 0).runs;
    endResetModel();
}

bool RunHistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_archive && static_cast<std::int64_t>(m_runs.size()) < m_total;
}

void RunHistoryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<RunRecord> page =
        m_archive->runs(m_filter, kPageSize, static_cast<int>(m_runs.size())).runs;
    if (page.empty()) {
        m_total = static_cast<std::int64_t>(m_runs.size()); // runs went away meanwhile
        return;
    }
    const int first = static_cast<int>(m_runs.size());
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
    if (role == Qt::DisplayRole)
        return kColumns[static_cast<std::size_t>(index.column())].text(run);
    if (role == Qt::ForegroundRole && !run.succeeded)
        return QBrush(QColor(Qt::red));
    if (role == Qt::ToolTipRole)
        return Text(run.filePath + (run.fileSha256.empty() ? "" : "\nSHA-256 " + run.fileSha256) +
                    "\nRun " + run.runId);
    return {};
}

QVariant RunHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return QString::fromLatin1(kColumns[static_cast<std::size_t>(section)].title);
}

} // namespace tavrinel
