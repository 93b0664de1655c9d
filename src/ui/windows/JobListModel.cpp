// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/JobListModel.h"

#include "jobs/JobList.h"

#include <QColor>
#include <QFont>

// The check column has an empty title. The titles follow TColumn order, and SetHeaders later
// replaces the entries from index 1 on.
TJobListModel::TJobListModel(TJobList& list, QObject* parent)
    : QAbstractTableModel(parent), FList(list),
      FHeaders({QString(), QStringLiteral("Source"), QStringLiteral("Length"), QStringLiteral("Subtitles"),
                QStringLiteral("Estimate Size"), QStringLiteral("Convert to..."), QStringLiteral("State")})
{}

// Reports FRows, not the list's count. The views learn of new rows only through Reload, while
// data() separately guards against rows the list no longer has. The table is flat: any valid
// parent has no children.
int TJobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TJobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FList.Count())
        return {};
    const TJobRow& row = FList.Row(index.row());
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == colCheck)
        return row.Checked ? Qt::Checked : Qt::Unchecked;
    // The subtitle link tells which file is attached.
    if (role == Qt::ToolTipRole && column == colSubtitles && !row.Job->SubtitleFile.empty())
        return QString::fromStdString(row.Job->SubtitleFile);
    // Every tooltip not handled above, and every role of the state column, comes from StateData.
    if (column == colState || role == Qt::ToolTipRole)
        return StateData(index.row(), column, role);
    if (role == Qt::DisplayRole) {
        // Sub-items: source name, length, "", size, convert to.
        size_t sub = static_cast<size_t>(column - 1);
        if (column == colCheck || column == colSubtitles || sub >= row.SubItems.size())
            return {};
        return QString::fromStdString(row.SubItems[sub]);
    }
    if (role == Qt::TextAlignmentRole) {
        if (column == colLength)
            return int(Qt::AlignCenter);
        if (column == colSize)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

// Asks the list for the row's drawing view on every call, so each role and column computes it
// afresh.
QVariant TJobListModel::StateData(int row, int column, int role) const
{
    const TRowView v = FList.DrawRow(row);
    const QString tip = QString::fromStdString(v.StateTip);
    const TOneFile& job = FList.GetOneFile(row);
    switch (role) {
    case Qt::DisplayRole:
        return column == colState ? QString::fromStdString(v.StateText) : QVariant();
    case Qt::ToolTipRole:
        // The source column's tooltip always starts with the file name; the state tip, when there
        // is one, follows after a blank line.
        if (column == colSource)
            return tip.isEmpty() ? QString::fromStdString(job.FileName)
                                 : QString::fromStdString(job.FileName) + QStringLiteral("\n\n") + tip;
        return tip.isEmpty() ? QVariant() : tip;
    case Qt::ForegroundRole:
        // The failed colour is tested first, so a failed job is shown red even if it also carries
        // a notice.
        if (job.State == TJobState::Failed)
            return QColor(0xB0, 0x00, 0x20);
        if (job.State == TJobState::Interrupted || !job.Notice.empty())
            return QColor(0xA0, 0x50, 0x00);
        return {};
    case Qt::FontRole:
        if (job.State == TJobState::Failed || job.State == TJobState::Interrupted) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Accepts only check-state changes in the check column. dataChanged is emitted before
// CheckChanged, so the view has redrawn the box by the time listeners react.
bool TJobListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != colCheck || role != Qt::CheckStateRole || index.row() >= FList.Count())
        return false;
    // Only Qt::Checked counts as checked; a partially checked value is stored as unchecked.
    FList.Row(index.row()).Checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit CheckChanged(index.row());
    return true;
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const
{
    // No cell is editable; only the check column can be toggled.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colCheck)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FHeaders.size())
        return {};
    return FHeaders[section];
}

// Incremental inserts are valid only if nothing was removed since the last full reset. Example:
// the views know 3 rows, the list has 5 and its removal count is unchanged, so rows 3 and 4 are
// inserted. Any removal in between, even one followed by additions, forces a full reset.
void TJobListModel::Reload()
{
    const int rows = FList.Count();
    // Rows only added at the end since the views last looked: they learn of the new ones alone, and
    // what they show of the others (selection, scrolling) stays.
    if (FList.Removals() == FRemovals && rows > FRows) {
        beginInsertRows({}, FRows, rows - 1);
        FRows = rows;
        endInsertRows();
        return;
    }
    beginResetModel();
    FRows = rows;
    FRemovals = FList.Removals();
    endResetModel();
}

// A change in row count goes through Reload. Otherwise every cell is marked changed so the views
// repaint it, and an empty list emits nothing.
void TJobListModel::Repaint()
{
    if (FRows != FList.Count())
        Reload();
    else if (FRows > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, colCount - 1));
}

// titles[i] goes to column i + 1, so the check column's empty title is never replaced. Titles
// beyond the last column are ignored.
void TJobListModel::SetHeaders(const QStringList& titles)
{
    for (int i = 0; i < titles.size() && i + 1 < FHeaders.size(); ++i)
        FHeaders[i + 1] = titles[i];
    emit headerDataChanged(Qt::Horizontal, 0, colCount - 1);
}
