// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/JobListModel.h"

#include "jobs/JobList.h"

TJobListModel::TJobListModel(TJobList& list, QObject* parent)
    : QAbstractTableModel(parent), FList(list),
      FHeaders({QString(), QStringLiteral("Source"), QStringLiteral("Length"), QStringLiteral("Subtitles"),
                QStringLiteral("Estimate Size"), QStringLiteral("Convert to...")})
{}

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
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // Sub-items: source name, length, "", size, convert to.
        size_t sub = static_cast<size_t>(column - 1);
        if (column == colCheck || column == colSubtitles || sub >= row.SubItems.size())
            return role == Qt::ToolTipRole && column == colSource ? QString::fromStdString(row.Job->FileName)
                                                                  : QVariant();
        if (role == Qt::ToolTipRole)
            return column == colSource ? QString::fromStdString(row.Job->FileName) : QVariant();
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

bool TJobListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != colCheck || role != Qt::CheckStateRole || index.row() >= FList.Count())
        return false;
    FList.Row(index.row()).Checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit CheckChanged(index.row());
    return true;
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const
{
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

void TJobListModel::Reload()
{
    beginResetModel();
    FRows = FList.Count();
    endResetModel();
}

void TJobListModel::Repaint()
{
    if (FRows != FList.Count())
        Reload();
    else if (FRows > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, colCount - 1));
}

void TJobListModel::SetHeaders(const QStringList& titles)
{
    for (int i = 0; i < titles.size() && i + 1 < FHeaders.size(); ++i)
        FHeaders[i + 1] = titles[i];
    emit headerDataChanged(Qt::Horizontal, 0, colCount - 1);
}
