// SPDX-License-Identifier: GPL-3.0-or-later
// The job list as a Qt table model over the job core's list: one row per job, the columns "Check",
// "Source", "Length", "Subtitles", "Size", "Convert to" and "State". The check column carries the row's
// check box; what a row draws beyond its texts comes from the list's DrawRow: the state column shows the
// job's state (a failed one in red), and every cell of a row whose job failed, or whose source was found
// damaged, has the reason as its tooltip.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>

class TJobList;

class TJobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colCheck, colSource, colLength, colSubtitles, colSize, colConvertTo, colState, colCount };

    explicit TJobListModel(TJobList& list, QObject* parent = nullptr);
    TJobList& List() { return FList; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows were added or removed under the model: the views learn the new count.
    void Reload();
    // Every row is drawn again (progress, links, checks).
    void Repaint();
    // Column titles (translated with the window's header labels).
    void SetHeaders(const QStringList& titles);

signals:
    // A row's check box changed by the user.
    void CheckChanged(int row);

private:
    // The state column's texts and colours, and the tooltips of every column.
    QVariant StateData(int row, int column, int role) const;

    TJobList& FList;
    QStringList FHeaders;
    int FRows = 0;           // the rows the views know of
    uint64_t FRemovals = 0;  // the list's removals when the views last learnt of every row
};
